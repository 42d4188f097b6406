#include "tools/helmet/HelmetTargetHandler.h"

#include "core/commands/CommandEvents.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "tools/DeepCopyPolyData.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetTargetChain.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/shellfeatures/ShellCutJob.h"

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace fendral::tools::helmet {

namespace {

// What the target step's request asks of the chain. The page's shape sliders weigh the
// spectral target: the symmetry share, the head-ratio weight (cephalic index steering) and the
// local smoothing (damping of fine detail).
HelmetTargetSettings targetSettings(const ui::HelmetTargetApplyRequestedEvent& request)
{
    HelmetTargetSettings settings;
    settings.targetCvaiPct = request.targetCvaiPct;
    settings.currentCvaiPct = request.currentCvai;
    settings.targetCiPct = request.targetCiPct;
    settings.shellOffsetMm = request.shellOffsetMm;
    settings.symmetry = request.sym;
    settings.ciStrength = request.ratio;
    settings.highHarmonicDamping = request.local;
    settings.live = request.live;
    return settings;
}

// Replaces the working mesh by the target and back; announces each run.
class CommitTargetCommand : public core::ICommand {
public:
    CommitTargetCommand(HelmetPipelineDeps deps, vtkSmartPointer<vtkPolyData> target, vtkSmartPointer<vtkPolyData> scan)
        : deps_(deps)
        , target_(std::move(target))
        , scan_(std::move(scan))
    { }

    void execute() override { install(target_, true); }
    void undo() override { install(scan_, false); }
    std::string name() const override { return "HelmetTargetCommitCommand"; }

private:
    void install(vtkPolyData* surface, bool committed)
    {
        if (mesh::Mesh* working = findWorkingMesh(deps_.meshModule)) {
            restoreWorkingSurface(*working, surface, deps_.view, deps_.bus);
        }
        session::DesignSession::instance().setTargetCommitted(committed);
        if (deps_.bus) {
            deps_.bus->publish(HelmetTargetCommittedEvent{committed});
            deps_.bus->publish(HelmetDesignStatusChangedEvent{});
        }
    }

    HelmetPipelineDeps deps_;
    vtkSmartPointer<vtkPolyData> target_;
    vtkSmartPointer<vtkPolyData> scan_;
};

} // namespace

HelmetTargetHandler::HelmetTargetHandler(HelmetPipelineDeps deps)
    : deps_(deps)
{ }

HelmetTargetHandler::~HelmetTargetHandler()
{
    alive_->store(false);
    waitForTarget();
}

void HelmetTargetHandler::waitForTarget()
{
    if (task_.valid()) {
        task_.wait();
    }
}

template <typename Event> void HelmetTargetHandler::publish(Event event)
{
    if (deps_.bus) {
        deps_.bus->publish(event);
    }
}

void HelmetTargetHandler::subscribeToEvents()
{
    if (subscribed_ || !deps_.bus) {
        return;
    }
    subscribed_ = true;
    subscriptions_.add(deps_.bus, deps_.bus->subscribe<ui::HelmetTargetApplyRequestedEvent>(
                                      [this](ui::HelmetTargetApplyRequestedEvent& e) { requestTarget(e); },
                                      core::SubscriptionLifetime::Workspace));
    subscriptions_.add(deps_.bus, deps_.bus->subscribe<ui::HelmetClearanceMapToggledEvent>(
                                      [this](ui::HelmetClearanceMapToggledEvent& e) { showClearanceMap(e.on); },
                                      core::SubscriptionLifetime::Workspace));
    subscriptions_.add(deps_.bus, deps_.bus->subscribe<ui::HelmetTargetCommitRequestedEvent>(
                                      [this](ui::HelmetTargetCommitRequestedEvent&) { commitTarget(); },
                                      core::SubscriptionLifetime::Workspace));
}

void HelmetTargetHandler::requestTarget(const ui::HelmetTargetApplyRequestedEvent& request)
{
    const std::uint64_t serial = ++latestSerial_;
    if (hold_.isHeld()) {
        pending_ = std::make_pair(request, serial);
        return;
    }
    start(request, serial);
}

void HelmetTargetHandler::start(const ui::HelmetTargetApplyRequestedEvent& request, std::uint64_t serial)
{
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!working || !working->polyData || working->polyData->GetNumberOfPoints() == 0 || !deps_.commands ||
        !deps_.dispatcher) {
        publishFailure("hel_err_target_no_scan");
        return;
    }
    hold_ = core::CommandManager::AsyncJobHold::tryAcquire(*deps_.commands);
    if (!hold_) {
        publish(core::HistoryMutationRejectedEvent{"beginHold", "hsd_target"});
        publishFailure("hel_err_history_busy");
        return;
    }
    if (!request.live) {
        publish(core::BackgroundTaskStartedEvent{core::Lang::s("hsd_target_running").toStdString()});
    }
    auto scan = std::make_shared<vtkSmartPointer<vtkPolyData>>(deepCopyPolyData(working->polyData));
    auto source = std::make_shared<shellfeatures::CutSourceStamp>();
    source->take(working->polyData);
    auto outcome = std::make_shared<HelmetTargetOutcome>();
    waitForTarget();
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    task_ = std::async(std::launch::async, [this, alive, dispatcher, scan, source, outcome, request, serial]() {
        bool computed = true;
        try {
            *outcome = generateHelmetTarget(scan->Get(), targetSettings(request));
        } catch (const std::exception&) {
            computed = false;
        }
        dispatcher->post([this, alive, scan, source, outcome, request, serial, computed]() {
            if (!alive->load()) {
                return;
            }
            hold_.release();
            ++computed_;
            if (!request.live) {
                publish(core::BackgroundTaskFinishedEvent{computed && outcome->target});
            }
            if (pending_) {
                // A newer request waits: this answer is stale.
                const auto next = *pending_;
                pending_.reset();
                start(next.first, next.second);
                return;
            }
            if (serial != latestSerial_) {
                return;
            }
            session::DesignSession& design = session::DesignSession::instance();
            mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
            if (!working || !source->matches(working->polyData)) {
                publishFailure("hel_err_scan_changed");
                return;
            }
            if (!computed || !outcome->target) {
                for (const std::string& line : outcome->log) {
                    design.appendLog(line);
                }
                publishFailure(computed ? "hel_err_target_failed" : "hel_err_step_failed");
                return;
            }
            mesh::MeshHandler* meshes = deps_.meshModule->meshHandler();
            if (mesh::Mesh* old = meshes->getMesh(kTargetMeshName)) {
                if (deps_.view && old->actor) {
                    deps_.view->removeProp(old->actor);
                }
            }
            meshes->setMesh(kTargetMeshName, mesh::Mesh(outcome->target));
            if (mesh::Mesh* shown = meshes->getMesh(kTargetMeshName); shown && deps_.view) {
                shown->actor->GetProperty()->SetColor(0.35, 0.6, 0.95);
                shown->actor->GetProperty()->SetOpacity(0.45);
                // Where the target keeps the scan's surface it is drawn in front of it, so its
                // colours do not fight with the scan's in patches.
                vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
                shown->mapper->SetRelativeCoincidentTopologyPolygonOffsetParameters(-10.0, -10.0);
                deps_.view->addProp(shown->actor);
                deps_.view->render();
            }
            session::setHelmetTargetSurface(*scan);
            design.setTargetResult(true, outcome->confidence, outcome->watertight, outcome->strategy);
            for (const std::string& line : outcome->log) {
                design.appendLog(line);
            }
            TargetShapeGeneratedEvent generated;
            generated.success = true;
            generated.strategy = outcome->strategy;
            generated.cvaiBeforePct = outcome->cvaiBefore;
            generated.cvaiAfterPct = outcome->cvaiAfter;
            generated.growthAllowanceMm = outcome->growthMm;
            generated.clearanceLegend = outcome->target->GetPointData()->GetArray(kTargetGrowthArray) != nullptr;
            generated.pressureLegendMm = outcome->pressureMm;
            generated.gapLegendMm = outcome->gapMm;
            showClearanceMap(clearanceMap_);
            publish(generated);
            publish(HelmetDesignStatusChangedEvent{});
        });
    });
}

void HelmetTargetHandler::publishFailure(const char* reasonKey)
{
    TargetShapeGeneratedEvent failed;
    failed.failureReasonKey = reasonKey;
    publish(failed);
}

void HelmetTargetHandler::showClearanceMap(bool on)
{
    clearanceMap_ = on;
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* target = meshes ? meshes->getMesh(kTargetMeshName) : nullptr;
    if (!target || !target->mapper) {
        return;
    }
    vtkDataArray* growth = target->polyData->GetPointData()->GetArray(kTargetGrowthArray);
    if (!on || !growth) {
        target->mapper->ScalarVisibilityOff();
    } else {
        // Red where the target would press into the scan, white at contact, blue where it
        // leaves room; the range is the legend's.
        double range[2];
        growth->GetRange(range);
        const double reach = std::max({std::abs(range[0]), std::abs(range[1]), 1.0});
        vtkNew<vtkLookupTable> colours;
        colours->SetTableRange(-reach, reach);
        colours->SetHueRange(0.0, 0.667);
        colours->SetSaturationRange(1.0, 1.0);
        colours->SetNanColor(0.8, 0.8, 0.8, 1.0);
        colours->Build();
        target->mapper->SetLookupTable(colours);
        target->mapper->SetScalarModeToUsePointFieldData();
        target->mapper->SelectColorArray(kTargetGrowthArray);
        target->mapper->SetColorModeToMapScalars();
        target->mapper->SetScalarRange(-reach, reach);
        target->mapper->UseLookupTableScalarRangeOn();
        target->mapper->ScalarVisibilityOn();
    }
    target->mapper->Modified();
    if (deps_.view) {
        deps_.view->render();
    }
}

bool HelmetTargetHandler::commitTarget()
{
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* target = meshes ? meshes->getMesh(kTargetMeshName) : nullptr;
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!target || !target->polyData || !working || !working->polyData || !deps_.commands) {
        publish(HelmetTargetCommittedEvent{false});
        return false;
    }
    auto command = std::make_unique<CommitTargetCommand>(deps_, deepCopyPolyData(target->polyData),
                                                         deepCopyPolyData(working->polyData));
    if (!deps_.commands->executeCommand(std::move(command))) {
        publish(HelmetTargetCommittedEvent{false});
        return false;
    }
    if (deps_.view && target->actor) {
        deps_.view->removeProp(target->actor);
        deps_.view->render();
    }
    return true;
}

} // namespace fendral::tools::helmet
