/*
 * Keeps a two-point line, previews the hinge pattern across it and cuts that pattern into the
 * working mesh. Line edits go through commands whose callback redraws the line and drops the
 * outdated preview. An apply first passes the gate; startHingeCut then copies the mesh and cuts
 * the copy on a separate task, and the posted onCutFinished commits the result and frees the gate.
 * alive_ guards callbacks that may arrive after the handler is gone, and cancelFlag_ is the one
 * member the cut itself reads while running.
 */
#include "tools/shellfeatures/hinge/HsdHingeHandler.h"

#include "core/commands/ApplyJobGate.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "geometry/shellfeatures/AutoHingeLine.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModelStores.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/shellfeatures/HsdToolStateCommand.h"
#include "tools/shellfeatures/hinge/HingeEvents.h"
#include "viewport/InputEvents.h"

#include <vtkActor.h>
#include <vtkLineSource.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <utility>

namespace fendral::tools::shellfeatures {

namespace shellfeatures = geometry::shellfeatures;

namespace {

constexpr double kLineColour[3] = {0.1, 0.8, 0.1};
constexpr double kLineWidth = 2.0;
constexpr std::int32_t kLeftEarType = 3;

} // namespace

HsdHingeHandler::HsdHingeHandler(HsdHingeHandlerDeps deps)
    : deps_(deps)
{ }

HsdHingeHandler::~HsdHingeHandler()
{
    // The order matters: alive_ goes first so that answers already posted do nothing, the flag
    // then asks the cut to stop, and the wait keeps cancelFlag_ in existence until the task
    // holding its address has ended.
    alive_->store(false);
    cancelFlag_.store(true);
    waitForCut();
    if (deps_.gate) {
        deps_.gate->forget(this);
    }
    subscriptions_.clear();
}

void HsdHingeHandler::waitForCut()
{
    // The future has no state until the first cut has started, and waiting on it then would be
    // undefined.
    if (cutTask_.valid()) {
        cutTask_.wait();
    }
}

void HsdHingeHandler::publishPreview(bool ok, int cuts, int holes, const char* key)
{
    core::publishOn(deps_.bus, HsdHingePreviewReadyEvent{ok, cuts, holes, key});
}

void HsdHingeHandler::subscribeToEvents()
{
    // Registering again replaces the earlier subscriptions.
    subscriptions_.clear();
    if (!deps_.bus) {
        return;
    }
    // Set only when there is a bus, so activate tries again after a call without one.
    subscribed_ = true;
    subscriptions_.listen<viewport::HsdHingePointPickedEvent>(deps_.bus, [this](viewport::HsdHingePointPickedEvent& e) {
        // The subscription outlasts a visit to the step, so picks made outside it have to be
        // dropped here.
        if (active_) {
            addLinePoint(e.position[0], e.position[1], e.position[2]);
        }
    });
    subscriptions_.listen<HsdHingeAutoLineRequestedEvent>(deps_.bus, [this](HsdHingeAutoLineRequestedEvent& e) {
        // Stored before the placement, because autoPlaceLine ends with a preview that uses
        // params_.
        params_ = HingeParams{e.cutCount, e.midCutLengthMm, e.offsetMm, e.holeRadiusMm};
        autoPlaceLine(e.rightSide, e.lengthMm, e.shiftMm, e.angleDeg);
    });
    subscriptions_.listen<HsdHingeApplyRequestedEvent>(deps_.bus,
                                                       [this](HsdHingeApplyRequestedEvent&) { applyHinge(); });
    subscriptions_.listen<HsdHingeClearRequestedEvent>(deps_.bus,
                                                       [this](HsdHingeClearRequestedEvent&) { clearHinge(); });
}

void HsdHingeHandler::activate()
{
    active_ = true;
    // Emptied directly, not by a command; purging the line commands as well keeps an undo from
    // bringing back points of an earlier visit.
    linePoints_.clear();
    purgeLineCommands();
    removeActors(previewActors_);
    if (!subscribed_) {
        subscribeToEvents();
    }
}

void HsdHingeHandler::deactivate()
{
    active_ = false;
    clearHinge();
}

void HsdHingeHandler::clearHinge()
{
    if (deps_.gate) {
        deps_.gate->forget(this);
    }
    linePoints_.clear();
    purgeLineCommands();
    removeActors(lineActors_);
    removeActors(previewActors_);
    render();
}

void HsdHingeHandler::setRefusal(std::function<std::string()> refusal)
{
    refusal_ = std::move(refusal);
}

vtkPolyData* HsdHingeHandler::workingPolyData() const
{
    // Looked up anew for each request, because an apply replaces the working mesh's surface.
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    return working ? working->polyData.Get() : nullptr;
}

void HsdHingeHandler::removeActors(std::vector<vtkSmartPointer<vtkActor>>& actors)
{
    if (deps_.view) {
        for (const vtkSmartPointer<vtkActor>& actor : actors) {
            deps_.view->removeProp(actor);
        }
    }
    actors.clear();
}

void HsdHingeHandler::render()
{
    if (deps_.view) {
        deps_.view->render();
    }
}

void HsdHingeHandler::purgeLineCommands()
{
    if (deps_.commandManager) {
        deps_.commandManager->removeCommandsOfCategory(kLineCategory);
    }
}

std::unique_ptr<core::ICommand> HsdHingeHandler::makeLinePointsCommand(const std::vector<Point>& before,
                                                                       const std::vector<Point>& after)
{
    // The command holds a raw pointer to linePoints_ and may stay in the history longer than the
    // handler, so alive_ travels with it. The category is what purgeLineCommands later removes it
    // by.
    return std::make_unique<HsdToolStateCommand<std::vector<Point>>>(
        &linePoints_, before, after, alive_, whileAlive(alive_, [this]() { onLinePointsChanged(); }),
        "HsdHingeLinePointsCommand", kLineCategory);
}

void HsdHingeHandler::addLinePoint(double x, double y, double z)
{
    std::vector<Point> after = linePoints_;
    // A third pick starts a new line: with A and B set, picking C leaves only C.
    if (after.size() >= 2) {
        after.clear();
    }
    after.push_back({x, y, z});
    if (deps_.commandManager) {
        // linePoints_ itself is not touched here; the command sets it, and its callback updates
        // the actors and the status.
        deps_.commandManager->executeCommand(makeLinePointsCommand(linePoints_, after));
    }
}

void HsdHingeHandler::onLinePointsChanged()
{
    // The preview was computed from the previous points, so it goes on every change, undo and redo
    // included.
    removeActors(previewActors_);
    rebuildLineActor();
    if (linePoints_.empty()) {
        publishPreview(false, 0, 0, "hsd_hinge_status_need_line");
    } else if (linePoints_.size() == 2) {
        publishPreview(true, 0, 0, "hsd_hinge_status_line_ready");
    } else {
        publishPreview(true, 0, 0, "hsd_hinge_status_pick_second");
    }
}

void HsdHingeHandler::rebuildLineActor()
{
    removeActors(lineActors_);
    // A single point draws nothing, but the earlier line has already been taken out of the view.
    if (deps_.view && linePoints_.size() == 2) {
        auto source = vtkSmartPointer<vtkLineSource>::New();
        source->SetPoint1(linePoints_[0].data());
        source->SetPoint2(linePoints_[1].data());
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputConnection(source->GetOutputPort());
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        actor->GetProperty()->SetColor(kLineColour[0], kLineColour[1], kLineColour[2]);
        actor->GetProperty()->SetLineWidth(kLineWidth);
        deps_.view->addProp(actor);
        lineActors_.push_back(actor);
    }
    render();
}

void HsdHingeHandler::previewHinge(const HingeParams& params)
{
    params_ = params;
    if (linePoints_.size() < 2) {
        publishPreview(false, 0, 0, "hsd_hinge_status_need_line");
        return;
    }
    // The refusal comes first: if it gives a key, the mesh stays null and that key takes the place
    // of the no-mesh status, so one null test covers both cases.
    const std::string refused = refusal_ ? refusal_() : std::string();
    vtkPolyData* mesh = refused.empty() ? workingPolyData() : nullptr;
    if (!mesh) {
        publishPreview(false, 0, 0, refused.empty() ? "hsd_hinge_status_no_mesh" : refused.c_str());
        return;
    }
    removeActors(previewActors_);
    // The false ends the side cuts at the rim for display; only the real cut needs them to run
    // past it.
    const HingeLayout layout = service_.computeLayout(linePoints_[0], linePoints_[1], mesh, params_, false);
    previewActors_ = service_.buildPreviewActors(layout, params_);
    if (deps_.view) {
        for (const vtkSmartPointer<vtkActor>& actor : previewActors_) {
            deps_.view->addProp(actor);
        }
        render();
    }
    publishPreview(true, static_cast<int>(layout.cuts.size()), static_cast<int>(layout.holes.size()),
                   "hsd_hinge_status_preview_ready");
}

void HsdHingeHandler::autoPlaceLine(bool rightSide, double lengthMm, double shiftMm, double angleDeg)
{
    const std::string refused = refusal_ ? refusal_() : std::string();
    vtkPolyData* mesh = refused.empty() ? workingPolyData() : nullptr;
    if (!mesh) {
        publishPreview(false, 0, 0, refused.empty() ? "hsd_hinge_status_no_mesh" : refused.c_str());
        return;
    }
    bool earFound = false;
    double ear[3] = {0.0, 0.0, 0.0};
    if (mesh::HeadMarkerHandler* heads = deps_.meshModule->headMarkerHandler()) {
        // Gives 3 for the left ear and 4 for the right. The first marker of that type ends the
        // search even if it yields no position, and earFound is then false.
        const std::int32_t wanted = kLeftEarType + (rightSide ? 1 : 0);
        for (const std::shared_ptr<mesh::HeadMarker>& marker : heads->markers) {
            if (marker && marker->type == wanted) {
                earFound = mesh::markerWorldPosition(marker.get(), ear);
                break;
            }
        }
    }
    // Only the ear's y coordinate is passed on; earFound tells a true 0.0 from a missing marker.
    const shellfeatures::AutoHingeLine line = shellfeatures::computeAutoHingeLine(
        mesh, rightSide, earFound ? ear[1] : 0.0, earFound, lengthMm, shiftMm, angleDeg);
    if (!line.ok) {
        publishPreview(false, 0, 0, line.statusKey.c_str());
        return;
    }
    // Set only once the placement has succeeded, so a failed try leaves the side of the earlier
    // line in place.
    rightSide_ = rightSide ? 1 : 0;
    if (deps_.commandManager) {
        deps_.commandManager->executeCommand(makeLinePointsCommand(linePoints_, {line.start, line.end}));
    }
    // Has to follow the command, whose callback removes the preview actors.
    previewHinge(params_);
}

void HsdHingeHandler::applyHinge()
{
    if (linePoints_.size() < 2) {
        core::publishOn(deps_.bus, HsdHingeApplyFinishedEvent{false, "hsd_hinge_status_need_line"});
        return;
    }
    const std::string refused = refusal_ ? refusal_() : std::string();
    vtkPolyData* mesh = refused.empty() ? workingPolyData() : nullptr;
    if (!mesh) {
        core::publishOn(deps_.bus,
                        HsdHingeApplyFinishedEvent{false, refused.empty() ? "hsd_hinge_status_no_mesh" : refused});
        return;
    }
    // A cut needs all three: the gate to be let in, the dispatcher to bring the result back and
    // the command manager to record it.
    if (!deps_.gate || !deps_.dispatcher || !deps_.commandManager) {
        core::publishOn(deps_.bus, HsdHingeApplyFinishedEvent{false, "hsd_hinge_status_cut_failed"});
        return;
    }
    const auto busy = [this](const std::string& label) {
        core::publishOn(deps_.bus, HsdHingeApplyBlockedEvent{label});
    };
    // On true the cut starts at once. Otherwise the callback enters applyHinge from the top when
    // its turn comes, so the line, the refusal and the mesh are checked again by then.
    if (deps_.gate->tryBegin(this, kGateLabel, whileAlive(alive_, [this]() { applyHinge(); }), busy, alive_)) {
        startHingeCut(mesh);
    }
}

void HsdHingeHandler::startHingeCut(vtkPolyData* mesh)
{
    // Copied before the task starts, so later edits of the live mesh cannot reach the cut. The
    // stamp is taken from the same state, and commitShellCut compares against it.
    vtkSmartPointer<vtkPolyData> copy = mesh::deepCopyPolyData(mesh);
    cutSource_.take(mesh);
    // The task gets its own copies of the line, the sizes and the service, so the user may go on
    // changing them while it runs.
    const Point start = linePoints_[0];
    const Point end = linePoints_[1];
    const HingeParams params = params_;
    core::publishOn(deps_.bus, HsdHingeApplyStartedEvent{});
    cancelFlag_.store(false);
    waitForCut();

    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    core::EventBus* bus = deps_.bus;
    std::shared_ptr<std::atomic<bool>> alive = alive_;
    const HingePatternService service = service_;
    // The copy is the task's alone and the result comes back alone: VTK frees a polydata twice
    // when its last two references are released on two threads at once.
    cutTask_ = std::async(
        std::launch::async, [this, alive, dispatcher, bus, copy = std::move(copy), start, end, params, service]() {
            // Called on the worker, so it only posts. It captures no handler, just the shared flag
            // and the bus, and the flag is tested when the posted call runs, not when it is
            // queued.
            const auto progress = [alive, dispatcher, bus](int percent) {
                dispatcher->post([alive, bus, percent]() {
                    if (alive->load() && bus) {
                        bus->publish(HsdHingeApplyProgressEvent{percent});
                    }
                });
            };
            vtkSmartPointer<vtkPolyData> result = service.cutMesh(start, end, copy, params, progress, &cancelFlag_);
            // The handler is touched only behind the alive test. Moving the result hands over the
            // task's reference, so that none stays behind on the worker.
            dispatcher->post([this, alive, result = std::move(result)]() {
                if (alive->load()) {
                    onCutFinished(result);
                }
            });
        });
}

void HsdHingeHandler::finishGateJob()
{
    if (deps_.gate) {
        deps_.gate->finishAndRunNext(this);
    }
}

void HsdHingeHandler::onCutFinished(vtkSmartPointer<vtkPolyData> result)
{
    const bool hadLine = linePoints_.size() == 2;
    // Copied because clearHinge empties linePoints_ before the applied event is filled in.
    const std::vector<Point> line = linePoints_;
    // Not committed (no result, the surface changed meanwhile, or the history refused it):
    // the line stays for another try.
    const ShellCutCommit commit = commitShellCut(deps_, cutSource_, std::move(result));
    if (commit != ShellCutCommit::Recorded) {
        core::publishOn(deps_.bus, HsdHingeApplyFinishedEvent{false, commit == ShellCutCommit::SourceChanged
                                                                         ? "hsd_hinge_status_mesh_changed"
                                                                         : "hsd_hinge_status_cut_failed"});
        // Both ways out must free the gate, or the jobs waiting behind this one would not get
        // their turn.
        finishGateJob();
        return;
    }
    clearHinge();
    // Clearing or leaving the step during the cut has already emptied the line; the finished event
    // is then sent without an applied event.
    if (hadLine) {
        HsdHingeAppliedEvent applied;
        applied.rightSide = rightSide_;
        for (int k = 0; k < 3; ++k) {
            applied.lineStart[k] = line[0][k];
            applied.lineEnd[k] = line[1][k];
        }
        core::publishOn(deps_.bus, applied);
    }
    core::publishOn(deps_.bus, HsdHingeApplyFinishedEvent{true, "hsd_hinge_status_applied"});
    finishGateJob();
}

} // namespace fendral::tools::shellfeatures
