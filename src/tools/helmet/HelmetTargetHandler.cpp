#include "tools/helmet/HelmetTargetHandler.h"

#include "core/commands/CommandEvents.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "core/tools/ToolEvents.h"
#include "geometry/head/CranialIndices.h"
#include "geometry/head/HeadSliceGeometry.h"
#include "geometry/head/MaxCircumferenceScan.h"
#include "geometry/head/SliceAsymmetry.h"
#include "geometry/helmet/GrowthShell.h"
#include "geometry/helmet/HelmetRelief.h"
#include "geometry/helmet/HelmetTargetChain.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "geometry/shellfeatures/HoleRegions.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/geom/TriangleSoup.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/head/PlacedHeadLandmarks.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetSceneMeshes.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/shellfeatures/ShellCutJob.h"
#include "ui/UiEvents.h"
#include "ui/panels/ClearanceRamp.h"
#include "viewport/InputEvents.h"

#include <vtkActor.h>
#include <vtkIdList.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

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
    settings.currentCiPct = request.currentCi;
    if (request.shellOffsetMm >= 0.0) {
        settings.shellOffsetMm = request.shellOffsetMm;
    }
    settings.symmetry = request.sym;
    settings.ciStrength = request.ratio;
    settings.highHarmonicDamping = request.local;
    settings.live = request.live;
    return settings;
}

// A request sent before the cranial page measured the scan carries no figures for it; the
// chain then reads the scan the page's way (its widest slice), so the target's CVAI share and
// CI step are on the scale of the figures it is reported in.
void takeScanFiguresWhereMissing(HelmetTargetSettings& settings, const vtkSmartPointer<vtkPolyData>& scan)
{
    if (settings.currentCvaiPct > 0.0 && settings.currentCiPct > 0.0) {
        return;
    }
    const geometry::head::SliceAsymmetryResult measured =
        geometry::head::computeSliceAsymmetryPercent(scan, geometry::head::headSliceMeasurer());
    if (!measured.valid) {
        return;
    }
    if (!(settings.currentCvaiPct > 0.0)) {
        settings.currentCvaiPct = measured.asymmetryPercent;
    }
    if (!(settings.currentCiPct > 0.0)) {
        settings.currentCiPct = measured.ratioPercent;
    }
}

constexpr int bumpHintMs = 4000;

// A result this far above the target CVAI asked for (percentage points) is reported short.
constexpr double kShortOfTargetMarginPct = 0.5;

// The scan points of the cells each drawn loop encloses, ascending, one list per loop; a loop
// that does not separate the surface gives none.
std::vector<std::vector<vtkIdType>> bumpPointIds(vtkPolyData* scan, const std::vector<shellfeatures::RegionLoop>& loops)
{
    std::vector<std::vector<vtkIdType>> regions;
    vtkNew<vtkIdList> cellPoints;
    for (const shellfeatures::RegionLoop& loop : loops) {
        std::set<vtkIdType> ids;
        for (const vtkIdType cell : shellfeatures::regionCellSet(scan, loop)) {
            scan->GetCellPoints(cell, cellPoints);
            for (vtkIdType k = 0; k < cellPoints->GetNumberOfIds(); ++k) {
                ids.insert(cellPoints->GetId(k));
            }
        }
        if (!ids.empty()) {
            regions.emplace_back(ids.begin(), ids.end());
        }
    }
    return regions;
}

// Replaces the working mesh by the target and back; announces each run.
class CommitTargetCommand : public core::ICommand {
public:
    CommitTargetCommand(HelmetPipelineDeps deps, vtkSmartPointer<vtkPolyData> target, vtkSmartPointer<vtkPolyData> scan)
        : deps_(deps)
        , target_(std::move(target))
        , scan_(std::move(scan))
    { }

    // The committed target is the working mesh: the layer it was made from is set aside, so
    // the steps that prefer that layer (crop, trim lines) work on the committed surface. Undo
    // gives the layer back.
    void execute() override
    {
        install(target_, true);
        mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
        if (mesh::Mesh* layer = meshes ? meshes->getMesh(kTargetMeshName) : nullptr) {
            layer_ = std::make_shared<mesh::Mesh>(*layer);
            meshes->removeMesh(kTargetMeshName);
        }
    }
    void undo() override
    {
        mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
        if (meshes && layer_) {
            meshes->setMesh(kTargetMeshName, *layer_);
            layer_.reset();
        }
        install(scan_, false);
    }
    std::string name() const override { return "HelmetTargetCommitCommand"; }

private:
    void install(vtkPolyData* surface, bool committed)
    {
        if (mesh::Mesh* working = findWorkingMesh(deps_.meshModule)) {
            restoreWorkingSurface(*working, surface, deps_.view, deps_.bus);
        }
        deps_.design->setTargetCommitted(committed);
        if (deps_.bus) {
            deps_.bus->publish(HelmetTargetCommittedEvent{committed});
            deps_.bus->publish(HelmetDesignStatusChangedEvent{});
        }
    }

    HelmetPipelineDeps deps_;
    vtkSmartPointer<vtkPolyData> target_;
    vtkSmartPointer<vtkPolyData> scan_;
    std::shared_ptr<mesh::Mesh> layer_;
};

// The cranial measures of the scan and of the target made from it, for the design report.
struct AssessedHeads {
    geometry::head::CranialDeformityAssessment scan; // on its widest slice, as every report reads it
    geometry::head::CranialDeformityAssessment target;
    geometry::head::CranialDeformityAssessment scanOnTargetSlice; // only when the target's slice lies higher
};

} // namespace

HelmetTargetHandler::HelmetTargetHandler(HelmetPipelineDeps deps)
    : deps_(deps)
    , bumps_(MarkerLoopRegionsDeps{deps_.bus, deps_.meshModule, deps_.view, deps_.commands, deps_.renderer,
                                   deps_.setGrabbedMarker},
             MarkerLoopRegionsOwner{"hel_bump_hint_closed", "hel_bump_hint_added", "hel_bump_hint_updated",
                                    "hel_bump_hint_enable_mode",
                                    [this](int count, int editing) {
                                        core::publishOn(deps_.bus, HsdBumpRegionListChangedEvent{count, editing});
                                    },
                                    [this](bool closed, bool editing) {
                                        core::publishOn(deps_.bus, HsdBumpRegionLoopStateChangedEvent{closed, editing});
                                    },
                                    [this]() { bumpRegionsEdited(); }, true})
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
    subscriptions_.listen<ui::HelmetVolumeProfileRequestedEvent>(
        deps_.bus, [this](ui::HelmetVolumeProfileRequestedEvent& e) { volumeProfiles_.request(e); });
    // The zones paint their colours over the target's relief and take them off again when
    // they are undone: the relief map then shows again as its switch says.
    subscriptions_.listen<HelmetZonesAppliedEvent>(deps_.bus, [this](HelmetZonesAppliedEvent& e) {
        if (e.undo) {
            showClearanceMap(clearanceMap_);
        }
    });
    // The target belongs to the scan and the patient it was made for: a newly loaded scan, or
    // a design started afresh for another patient, takes it out of the mesh model and the view,
    // so the next design's view, picking and cross sections see only its own.
    subscriptions_.listen<mesh::DefaultMeshLoadedEvent>(deps_.bus,
                                                        [this](mesh::DefaultMeshLoadedEvent&) { removeTarget(); });
    subscriptions_.listen<HelmetDesignStatusChangedEvent>(deps_.bus, [this](HelmetDesignStatusChangedEvent&) {
        if (!targetOwner_) {
            return;
        }
        const session::DesignSnapshot design = deps_.design->snapshot();
        if (design.ownerPatientId != targetOwner_->first || design.ownerScanSerial != targetOwner_->second) {
            removeTarget();
        }
    });
    subscribeToBumpRegions();
}

void HelmetTargetHandler::removeTarget()
{
    targetOwner_.reset();
    removeSceneMeshes(deps_.meshModule, deps_.view, {kTargetMeshName});
}

void HelmetTargetHandler::subscribeToBumpRegions()
{
    subscriptions_.listen<ui::HsdBumpRegionActivateRequestedEvent>(deps_.bus, [this](auto&) {
        bumps_.clearAsStep();
        bumps_.setMode(true);
        core::publishOn(deps_.bus, core::ActiveToolChangedEvent{core::ToolHsdBumpRegion});
        core::publishOn(deps_.bus,
                        ui::OverlayHintRequestedEvent{core::Lang::s("hel_bump_hint_draw").toStdString(), bumpHintMs});
        if (deps_.view) {
            deps_.view->render();
        }
    });
    subscriptions_.listen<ui::HsdBumpRegionDeactivateRequestedEvent>(deps_.bus, [this](auto&) { bumps_.exitMode(); });
    subscriptions_.listen<ui::HsdBumpRegionFinishRequestedEvent>(deps_.bus, [this](auto&) { bumps_.finish(); });
    subscriptions_.listen<ui::HsdBumpRegionEditRequestedEvent>(deps_.bus, [this](auto& e) { bumps_.edit(e.index); });
    subscriptions_.listen<ui::HsdBumpRegionDeleteRequestedEvent>(deps_.bus,
                                                                 [this](auto& e) { bumps_.remove(e.index); });
    subscriptions_.listen<ui::HsdBumpRegionClearRequestedEvent>(deps_.bus, [this](auto&) { bumps_.clearAsStep(); });
    subscriptions_.listen<viewport::HsdBumpRegionClickedEvent>(
        deps_.bus, [this](auto& e) { bumps_.onClicked(e.x, e.y, e.renderer); });
    subscriptions_.listen<viewport::HsdBumpRegionGrabProbeEvent>(
        deps_.bus, [this](auto& e) { bumps_.onGrabProbe(e.x, e.y, e.renderer); });
    subscriptions_.listen<viewport::HsdBumpRegionHoverEvent>(
        deps_.bus, [this](auto& e) { bumps_.updateClosingPreview(e.x, e.y, e.renderer); });
    subscriptions_.listen<viewport::HsdBumpRegionMarkerDragEvent>(
        deps_.bus, [this](auto& e) { bumps_.dragMarker(e.index, e.x, e.y); });
    subscriptions_.listen<viewport::HsdBumpRegionMarkerDragEndEvent>(
        deps_.bus, [this](auto& e) { bumps_.releaseMarker(e.index); });
    subscriptions_.listen<viewport::HsdBumpRegionCloseRequestedEvent>(deps_.bus, [this](auto&) { bumps_.closeLoop(); });
    // Leaving the step or taking another tool removes the loops and their markers, which the
    // other tools share.
    subscriptions_.listen<mesh::workspaceStepChangedEvent>(deps_.bus, [this](auto&) {
        if (bumps_.anything()) {
            bumps_.exitMode();
            bumps_.clear();
        }
    });
    subscriptions_.listen<core::ActiveToolChangedEvent>(deps_.bus, [this](core::ActiveToolChangedEvent& e) {
        if (bumps_.mode() && e.toolId != core::ToolHsdBumpRegion && e.toolId != core::ToolNone) {
            bumps_.setMode(false);
            bumps_.clear();
        }
    });
}

void HelmetTargetHandler::bumpRegionsEdited()
{
    // The shown target follows the regions: the last request runs again with them, after the
    // history step that changed them has ended.
    if (!deps_.dispatcher) {
        return;
    }
    deps_.dispatcher->post(shellfeatures::whileAlive(alive_, [this]() {
        mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
        if (lastRequest_ && meshes && meshes->getMesh(kTargetMeshName)) {
            requestTarget(*lastRequest_);
        }
    }));
}

void HelmetTargetHandler::requestTarget(const ui::HelmetTargetApplyRequestedEvent& request)
{
    lastRequest_ = request;
    const std::uint64_t serial = ++latestSerial_;
    if (hold_.isHeld()) {
        pending_ = std::make_pair(request, serial);
        return;
    }
    start(request, serial);
}

namespace {

// The target built from the kept scan copy for the request: the scan's oriented normals made
// once (kept in `oriented` for the later requests), the request's settings with the scan's
// figures where it gives none and the bump regions, and the chain's answer.
void buildTarget(const vtkSmartPointer<vtkPolyData>& scan, vtkSmartPointer<vtkPolyData>& oriented,
                 const std::vector<shellfeatures::RegionLoop>& loops,
                 const ui::HelmetTargetApplyRequestedEvent& request, HelmetTargetOutcome& outcome)
{
    if (!oriented) {
        oriented = computeOrientedNormals(scan);
    }
    HelmetTargetSettings settings = targetSettings(request);
    takeScanFiguresWhereMissing(settings, scan);
    settings.orientedScan = oriented;
    settings.bumpRegions = bumpPointIds(scan, loops);
    outcome = generateHelmetTarget(scan, settings);
}

// The scan's figures are those of its widest slice, the slice every report and screen reads
// it at. The target is measured on that slice too: its own widest slice lies higher once the
// flat side grew there, and would compare another slice. The grown target's open rim can lie
// higher than the scan's (where the fold relaxation smoothed its wandering neck); a slice
// crossing it measures the straight bridge drawn over the opening, so the target is then
// measured on the scan's widest slice above the rim, and the scan on that slice as well, so
// its change compares one slice.
void assessScanAndTarget(const vtkSmartPointer<vtkPolyData>& scan, vtkPolyData* target,
                         const geometry::head::EarLandmarks& ears, AssessedHeads& assessed)
{
    const geometry::head::MaxCircumferenceScanResult widest = geometry::head::scanMaxCircumferenceCached(scan);
    if (!widest.found) {
        return;
    }
    assessed.scan = geometry::head::assessSlice(widest.slice, ears);
    const double targetRimTop = geometry::head::openRimTopZ(mesh::triangleSoupOf(target));
    geometry::head::MaxCircumferenceScanResult compared = widest;
    if (widest.slice.cutZ <= targetRimTop) {
        compared = geometry::head::scanMaxCircumference(scan, targetRimTop);
        if (compared.found)
            assessed.scanOnTargetSlice = geometry::head::assessSlice(compared.slice, ears);
    }
    if (compared.found)
        assessed.target = geometry::head::assessOnSliceOf(target, compared.slice, ears);
}

// The target put in the mesh model in place of an earlier one and drawn translucent over the
// scan in the view.
void showTargetMesh(mesh::MeshHandler* meshes, mesh::ISceneView* view, vtkPolyData* target)
{
    if (mesh::Mesh* old = meshes->getMesh(kTargetMeshName)) {
        if (view && old->actor) {
            view->removeProp(old->actor);
        }
    }
    meshes->setMesh(kTargetMeshName, mesh::Mesh(target));
    if (mesh::Mesh* shown = meshes->getMesh(kTargetMeshName); shown && view) {
        shown->actor->GetProperty()->SetColor(0.35, 0.6, 0.95);
        shown->actor->GetProperty()->SetOpacity(0.45);
        // Where the target keeps the scan's surface it is drawn in front of it, so its
        // colours do not fight with the scan's in patches.
        vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
        shown->mapper->SetRelativeCoincidentTopologyPolygonOffsetParameters(-10.0, -10.0);
        view->addProp(shown->actor);
        view->render();
    }
}

// The generated target's event: its strategy, the CVAI before and after, the growth allowance,
// whether it stays short of the asked CVAI, and the clearance legends.
TargetShapeGeneratedEvent targetGeneratedEvent(const HelmetTargetOutcome& outcome, const AssessedHeads& assessed,
                                               const ui::HelmetTargetApplyRequestedEvent& request)
{
    TargetShapeGeneratedEvent generated;
    generated.success = true;
    generated.strategy = outcome.strategy;
    // The head measure's CVAI (the scan's widest slice, diagonals 30 degrees off the AP
    // axis), the figure the cranial page shows for the scan, and the built target's on
    // that slice; the strategies' own profile figures only where that measure found no
    // slice.
    generated.cvaiBeforePct = assessed.scan.valid ? assessed.scan.cvai : outcome.cvaiBefore;
    generated.cvaiAfterPct = assessed.target.valid ? assessed.target.cvai : outcome.cvaiAfter;
    generated.growthAllowanceMm = outcome.growthAllowanceMm;
    generated.targetCvaiPct = request.targetCvaiPct;
    generated.shortOfTarget =
        request.targetCvaiPct >= 0.0 && generated.cvaiAfterPct > request.targetCvaiPct + kShortOfTargetMarginPct;
    generated.clearanceLegend = outcome.relief;
    generated.pressureLegendMm = outcome.pressureMm;
    generated.gapLegendMm = outcome.gapMm;
    return generated;
}

} // namespace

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
        core::publishOn(deps_.bus, core::HistoryMutationRejectedEvent{"beginHold", "hsd_target"});
        publishFailure("hel_err_history_busy");
        return;
    }
    if (!request.live) {
        core::publishOn(deps_.bus, core::BackgroundTaskStartedEvent{core::Lang::s("hsd_target_running").toStdString()});
    }
    const std::shared_ptr<KeptScanCopy> kept = scans_.of(working->polyData);
    const vtkSmartPointer<vtkPolyData> keptOriented = kept->oriented;
    auto source = std::make_shared<shellfeatures::CutSourceStamp>();
    source->take(working->polyData);
    auto outcome = std::make_shared<HelmetTargetOutcome>();
    auto assessed = std::make_shared<AssessedHeads>();
    const geometry::head::EarLandmarks ears = headanalysis::placedHeadLandmarks(deps_.meshModule);
    auto oriented = std::make_shared<vtkSmartPointer<vtkPolyData>>(keptOriented);
    const std::vector<shellfeatures::RegionLoop> loops = bumps_.collectLoops();
    waitForTarget();
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    // The worker reads the kept copy under its lock (a volume profile may read it too), and
    // the GUI thread takes no reference of its own to it meanwhile; the oriented normals the
    // worker makes are kept on the GUI thread.
    task_ = std::async(std::launch::async, [this, alive, dispatcher, kept, oriented, loops, source, outcome, assessed,
                                            ears, request, serial]() {
        bool computed = true;
        try {
            const std::lock_guard<std::mutex> reading(kept->reading);
            const vtkSmartPointer<vtkPolyData>& scan = kept->copy;
            buildTarget(scan, *oriented, loops, request, *outcome);
            if (outcome->target) {
                assessScanAndTarget(scan, outcome->target, ears, *assessed);
            }
        } catch (const std::exception&) {
            computed = false;
        }
        dispatcher->post([this, alive, kept, oriented, source, outcome, assessed, request, serial, computed]() {
            if (!alive->load()) {
                return;
            }
            hold_.release();
            ++computed_;
            if (kept->oriented) {
                ++keptNormalsUsed_;
            } else {
                kept->oriented = *oriented;
            }
            if (!request.live) {
                core::publishOn(deps_.bus, core::BackgroundTaskFinishedEvent{computed && outcome->target});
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
            session::DesignSession& design = *deps_.design;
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
            showTargetMesh(deps_.meshModule->meshHandler(), deps_.view, outcome->target);
            // The design session gets a copy of its own, once per scan. It is made from the
            // working surface, the same version as the kept copy, which a worker may be reading.
            if (!kept->sessionCopy || design.headSurface() != kept->sessionCopy) {
                kept->sessionCopy = mesh::deepCopyPolyData(working->polyData);
            }
            design.setHeadSurface(kept->sessionCopy);
            design.setTargetResult(true, outcome->confidence, outcome->watertight, outcome->strategy);
            const session::DesignSnapshot owner = design.snapshot();
            targetOwner_ = std::make_pair(owner.ownerPatientId, owner.ownerScanSerial);
            design.setTargetShapeParameters(request.sym, request.ratio, request.local, request.targetCiPct);
            design.setCalvariaMetrics(assessed->scan);
            design.setTargetMetrics(assessed->target, assessed->scanOnTargetSlice);
            for (const std::string& line : outcome->log) {
                design.appendLog(line);
            }
            const TargetShapeGeneratedEvent generated = targetGeneratedEvent(*outcome, *assessed, request);
            reliefRangeMaxMm_ = outcome->reliefRangeMaxMm;
            showClearanceMap(clearanceMap_);
            core::publishOn(deps_.bus, generated);
            core::publishOn(deps_.bus, HelmetDesignStatusChangedEvent{});
        });
    });
}

void HelmetTargetHandler::publishFailure(const char* reasonKey)
{
    TargetShapeGeneratedEvent failed;
    failed.failureReasonKey = reasonKey;
    core::publishOn(deps_.bus, failed);
}

void HelmetTargetHandler::showClearanceMap(bool on)
{
    clearanceMap_ = on;
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* target = meshes ? meshes->getMesh(kTargetMeshName) : nullptr;
    if (!target || !target->mapper) {
        return;
    }
    vtkDataArray* relief = target->polyData->GetPointData()->GetArray(kHelmetReliefArray);
    if (!on || !relief) {
        target->mapper->ScalarVisibilityOff();
    } else {
        // From contact to the most room, over the relief's own range; red below it, where the
        // target would press into the scan.
        // The page's legend's ramp, so the map reads as its legend says.
        vtkNew<vtkLookupTable> colours;
        colours->SetTableRange(0.0, reliefRangeMaxMm_);
        constexpr int kShades = 256;
        colours->SetNumberOfTableValues(kShades);
        for (int k = 0; k < kShades; ++k) {
            const std::array<double, 3> c = ui::clearanceRampColour(k / (kShades - 1.0));
            colours->SetTableValue(k, c[0], c[1], c[2], 1.0);
        }
        colours->SetNanColor(ui::kClearanceNoValueColour[0], ui::kClearanceNoValueColour[1],
                             ui::kClearanceNoValueColour[2], 1.0);
        colours->SetBelowRangeColor(0.85, 0.0, 0.0, 1.0);
        colours->UseBelowRangeColorOn();
        colours->Build();
        target->mapper->SetLookupTable(colours);
        target->mapper->SetScalarModeToUsePointFieldData();
        target->mapper->SelectColorArray(kHelmetReliefArray);
        target->mapper->SetColorModeToMapScalars();
        target->mapper->SetScalarRange(0.0, reliefRangeMaxMm_);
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
        core::publishOn(deps_.bus, HelmetTargetCommittedEvent{false});
        return false;
    }
    // The relief colours the target layer only; the working mesh leaves it out.
    vtkSmartPointer<vtkPolyData> committed = mesh::deepCopyPolyData(target->polyData);
    committed->GetPointData()->RemoveArray(kHelmetReliefArray);
    auto command = std::make_unique<CommitTargetCommand>(deps_, committed, mesh::deepCopyPolyData(working->polyData));
    const vtkSmartPointer<vtkActor> actor = target->actor; // the command sets the layer aside
    if (!deps_.commands->executeCommand(std::move(command))) {
        core::publishOn(deps_.bus, HelmetTargetCommittedEvent{false});
        return false;
    }
    if (deps_.view && actor) {
        deps_.view->removeProp(actor);
        deps_.view->render();
    }
    return true;
}

} // namespace fendral::tools::helmet
