/*
 * Lets the user draw a closed loop of markers on the working mesh, raises the region on one side
 * of it on a worker thread, and shows the result as a preview until it is confirmed into the
 * history. Control arrives through bus events; markers drive the spline, the closed spline splits
 * the cells into two sides, and the chosen side is painted and later raised. While active, the
 * handler owns the shared marker map and parks the markers of others. A generation counter and a
 * mesh stamp decide whether a finished job still fits, and busy_ admits one job at a time.
 */
#include "tools/mold/MoldHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "core/units/MeasurementFormat.h"
#include "geometry/crop/CropSplineShape.h"
#include "geometry/crop/SplineLoopCut.h"
#include "geometry/mold/MoldRaise.h"
#include "geometry/mold/MoldToolIds.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/NeighbourEvents.h"
#include "tools/MeshEditEvents.h"
#include "tools/crop/CropMarkerCommands.h"
#include "tools/crop/CropSpline.h"
#include "tools/import/ImportHandler.h"
#include "tools/insoles/MeshReplacementCommands.h"
#include "tools/mold/MoldEvents.h"
#include "tools/mold/MoldLandmarkCommands.h"
#include "tools/trimlines/MoldTrimLineStrategies.h"
#include "ui/UiEvents.h"
#include "viewport/InputEvents.h"

#include <QString>

#include <vtkActor.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::tools::mold {

namespace mold = geometry::mold;

namespace {

// Both factors scale the distance from the first marker to its nearest other marker. With that
// distance at 10, a click within 6 of the first marker closes the loop, while the closing line
// already shows within 9, so the user sees it coming before a click would close.
constexpr double kCloseFactor = 0.6;
constexpr double kClosingPreviewFactor = 0.9;

std::string moldText(const char* key)
{
    return core::Lang::s(key).toStdString();
}

// Yields infinity for fewer than two centres, which would make any click count as close; callers
// therefore require three first. A marker lying exactly on the first one yields 0, and then just
// an exact hit can close the loop.
double smallestSpacingFromFirst(const std::vector<core::Vec3>& centres)
{
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < centres.size(); ++i) {
        best = std::min(best, core::distance(centres.front(), centres[i]));
    }
    return best;
}

vtkSmartPointer<vtkPoints> toVtkPoints(const std::vector<core::Vec3>& points)
{
    auto out = vtkSmartPointer<vtkPoints>::New();
    for (const core::Vec3& p : points) {
        out->InsertNextPoint(p.data());
    }
    return out;
}

} // namespace

// Everything the raise needs, copied on the GUI thread before the start.
struct MoldHandler::MoldTask {
    // Dereferenced on the dispatcher's thread alone, after alive has been read as true; the worker
    // must not touch it.
    MoldHandler* handler = nullptr;
    // Shared with the handler so that the flag can still be read after the handler is destroyed.
    std::shared_ptr<std::atomic<bool>> alive;
    core::IMainThreadDispatcher* dispatcher = nullptr;
    vtkSmartPointer<vtkPolyData> mesh;
    vtkSmartPointer<vtkPolyData> loop;
    std::vector<core::Vec3> loopSamples;
    // The raised cells when the regions on show were made for this mesh and loop; otherwise
    // the job partitions the copy itself.
    std::vector<vtkIdType> raisedCells;
    bool partitioned = false;
    // Identifies the live mesh the copy was taken from, so that a result for a mesh edited
    // meanwhile can be told apart and dropped.
    std::uint64_t meshStamp = 0;
    int generation = 0;
    bool raiseSeedSide = false;
    double depthMm = 0.0;
    double bandMm = 0.0;
    int smoothingPasses = 0;
    double seed[3] = {0.0, 0.0, 0.0};
};

// The spline is built from deps_, not from the parameter that has been moved from, so deps_ has to
// be declared before spline_ in the class.
MoldHandler::MoldHandler(MoldHandlerDeps deps)
    : deps_(std::move(deps))
    , spline_(std::make_unique<crop::CropSpline>(crop::CropSplineDeps{deps_.bus, deps_.sceneView, deps_.meshModule}))
{ }

vtkPolyData* MoldHandler::preview() const
{
    return preview_;
}

vtkActor* MoldHandler::previewActor() const
{
    return previewActor_;
}

MoldHandler::~MoldHandler()
{
    // The order matters: the flag goes down first so that a result already posted is ignored,
    // events are cut next so that nothing starts another job, and then the worker is awaited
    // before the members go.
    alive_->store(false);
    subscriptions_.clear();
    waitForTask();
    if (deps_.sceneView) {
        if (previewActor_) {
            deps_.sceneView->removeProp(previewActor_);
        }
        for (const auto& sphere : landmarkSpheres_) {
            deps_.sceneView->removeProp(sphere);
        }
        if (spline_) {
            deps_.sceneView->removeProp(spline_->curveActor());
        }
    }
    if (active_) {
        // Own markers go first, because the removal empties the whole marker map and would take
        // the returned markers with it.
        removeOwnMarkers();
        giveForeignMarkersBack();
    }
}

void MoldHandler::waitForTask()
{
    // A future that was never given a job is not valid, and waiting on it would be undefined.
    if (task_.valid()) {
        task_.wait();
    }
}

void MoldHandler::subscribeEvents()
{
    // Dropping the old subscriptions first lets this be called again without each event being
    // handled twice.
    subscriptions_.clear();
    core::EventBus* bus = deps_.bus;
    if (!bus) {
        return;
    }
    subscriptions_.listen<MoldActivateRequestedEvent>(bus, [this](MoldActivateRequestedEvent&) { activate(); });
    subscriptions_.listen<viewport::MoldClickedEvent>(
        bus, [this](viewport::MoldClickedEvent& e) { onClicked(e.x, e.y, e.renderer); });
    subscriptions_.listen<viewport::MoldGrabProbeEvent>(bus, [this](viewport::MoldGrabProbeEvent& e) {
        if (active_ && !previewing_ && !busy_.load()) {
            tryGrab(e.x, e.y, e.renderer);
        }
    });
    subscriptions_.listen<viewport::MoldHoverEvent>(
        bus, [this](viewport::MoldHoverEvent& e) { updateClosingPreview(e.x, e.y, e.renderer); });
    subscriptions_.listen<viewport::MoldMarkerDragEvent>(
        bus, [this](viewport::MoldMarkerDragEvent& e) { onMarkerDrag(e.index, e.x, e.y); });
    subscriptions_.listen<viewport::MoldMarkerDragEndEvent>(
        bus, [this](viewport::MoldMarkerDragEndEvent& e) { onMarkerDragEnd(e.index); });
    subscriptions_.listen<MoldParamsChangedEvent>(
        bus, [this](MoldParamsChangedEvent& e) { setParams(e.depthMm, e.bandMm, e.smoothingPasses); });
    subscriptions_.listen<MoldApplyRequestedEvent>(bus, [this](MoldApplyRequestedEvent&) { applyMold(); });
    subscriptions_.listen<MoldConfirmRequestedEvent>(bus, [this](MoldConfirmRequestedEvent&) { confirmMold(); });
    subscriptions_.listen<MoldBackToSplineRequestedEvent>(bus,
                                                          [this](MoldBackToSplineRequestedEvent&) { backToSpline(); });
    subscriptions_.listen<MoldClearRequestedEvent>(bus, [this](MoldClearRequestedEvent&) { clear(); });
    subscriptions_.listen<MoldRegionSideToggledEvent>(
        bus, [this](MoldRegionSideToggledEvent& e) { setRegionSide(e.otherSide); });
    subscriptions_.listen<MoldTrimLineTypeChangedEvent>(
        bus, [this](MoldTrimLineTypeChangedEvent& e) { setAfoType(e.type); });
    subscriptions_.listen<MoldTrimLinePickRefRequestedEvent>(
        bus, [this](MoldTrimLinePickRefRequestedEvent&) { startLandmarkPicking(); });
    subscriptions_.listen<MoldTrimLineUndoRefRequestedEvent>(
        bus, [this](MoldTrimLineUndoRefRequestedEvent&) { undoLandmark(); });
    subscriptions_.listen<MoldTrimLineRedoRefRequestedEvent>(
        bus, [this](MoldTrimLineRedoRefRequestedEvent&) { redoLandmark(); });
    subscriptions_.listen<MoldTrimLineGenerateRequestedEvent>(
        bus, [this](MoldTrimLineGenerateRequestedEvent&) { generateTrimLine(); });
    subscriptions_.listen<MoldTrimLineParamsChangedEvent>(
        bus, [this](MoldTrimLineParamsChangedEvent& e) { setTrimLineParameters(e.values); });
    subscriptions_.listen<DefaultMeshSurfaceReplacedEvent>(bus, [this](DefaultMeshSurfaceReplacedEvent&) {
        // The overlay is refreshed without a reset, so a depth array that the new surface brings
        // along with a matching point count stays visible.
        if (active_) {
            refreshDepthOverlay(false);
            render();
        }
    });
    subscriptions_.listen<core::ActiveToolChangedEvent>(bus, [this](core::ActiveToolChangedEvent& e) {
        if (active_ && e.toolId != core::ToolMold) {
            deactivate();
        }
    });
    subscriptions_.listen<mesh::workspaceStepChangedEvent>(bus, [this](mesh::workspaceStepChangedEvent&) {
        if (active_) {
            deactivate();
        }
    });
}

void MoldHandler::configureForWorkspace(const std::string& name)
{
    strategy_ = trimlines::makeMoldTrimLineStrategy(name);
    hasAutoTrimLine_ = strategy_ != nullptr;
    isAfoWorkspace_ = name == "AFO";
    resetLandmarks();
    if (deps_.bus) {
        // Publishes 0 when the workspace has no strategy, 1 for "AFO" and 2 for any other
        // workspace that has one. The page relies on this to know which controls apply.
        deps_.bus->publish(MoldTrimLineKindEvent{!strategy_ ? 0 : (isAfoWorkspace_ ? 1 : 2)});
    }
}

// --- Lifecycle --------------------------------------------------------------------------------

void MoldHandler::activate()
{
    if (previewing_) {
        hidePreview();
    }
    // Markers are set aside on the first activation alone. Doing it again while active would park
    // the mould's own markers as if they belonged to another tool. It also has to precede
    // clearLoop, which deletes whatever the marker map holds once active_ is set.
    if (!active_) {
        active_ = true;
        setForeignMarkersAside();
    }
    clearLoop();
    refreshDepthOverlay(true);
    if (deps_.bus) {
        deps_.bus->publish(MoldPreviewControlsVisibleEvent{false});
    }
    render();
}

void MoldHandler::deactivate()
{
    // Both states are noted up front because hidePreview and the lines below reset the flags that
    // are needed again at the end.
    const bool wasActive = active_;
    const bool hadPreview = previewing_;
    if (previewing_) {
        hidePreview();
    }
    // Runs while active_ is still true, since clearLoop removes the mould's markers just in that
    // state. Clearing the flag first would leave them mixed with the markers given back below.
    clearLoop();
    active_ = false;
    resetLandmarks();
    removeLegend();
    restoreDefaultMeshColouring();
    if (wasActive) {
        giveForeignMarkersBack();
    }
    if (hadPreview && deps_.bus) {
        deps_.bus->publish(MoldPreviewControlsVisibleEvent{false});
    }
    render();
}

// --- Services ---------------------------------------------------------------------------------

mesh::Mesh* MoldHandler::workingMesh() const
{
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    return meshes ? meshes->getMesh("default") : nullptr;
}

vtkPolyData* MoldHandler::workingPolyData() const
{
    mesh::Mesh* working = workingMesh();
    return working ? working->polyData.Get() : nullptr;
}

// Which surface and which geometry: a replaced polydata, moved points or new cells all change
// it; repainting the overlay's scalars does not.
std::uint64_t MoldHandler::meshStamp() const
{
    vtkPolyData* polyData = workingPolyData();
    if (!polyData) {
        return 0;
    }
    std::uint64_t stamp = reinterpret_cast<std::uintptr_t>(polyData);
    // Multiplying before each addition makes the order of the parts count, so exchanging the two
    // times gives another stamp. Overflow wraps, which is well defined for unsigned values.
    stamp = stamp * 1000003u + (polyData->GetPoints() ? polyData->GetPoints()->GetMTime() : 0);
    stamp = stamp * 1000003u + (polyData->GetPolys() ? polyData->GetPolys()->GetMTime() : 0);
    return stamp;
}

std::uint64_t MoldHandler::regionsStamp() const
{
    vtkPolyData* loop = spline_ ? spline_->sampledPolyline() : nullptr;
    std::uint64_t stamp = meshStamp();
    stamp = stamp * 1000003u + static_cast<std::uint64_t>(spline_ ? spline_->revision() : 0);
    stamp = stamp * 1000003u + (loop ? loop->GetMTime() : 0);
    // The lowest bit holds the closed state: a combined value of 21 becomes 42 for an open loop
    // and 43 for a closed one, so closing the loop alone already outdates the regions.
    return stamp * 2u + (loopClosed_ ? 1u : 0u);
}

mesh::MarkerHandler* MoldHandler::markers() const
{
    return deps_.meshModule ? deps_.meshModule->markerHandler() : nullptr;
}

std::vector<core::Vec3> MoldHandler::markerCentres() const
{
    mesh::MarkerHandler* handler = markers();
    return handler ? crop::markerCentres(*handler) : std::vector<core::Vec3>{};
}

vtkRenderer* MoldHandler::renderer() const
{
    return deps_.renderer ? deps_.renderer() : nullptr;
}

void MoldHandler::render()
{
    if (deps_.sceneView) {
        deps_.sceneView->render();
    }
}

void MoldHandler::hint(const std::string& text, int durationMs)
{
    if (deps_.bus) {
        deps_.bus->publish(ui::OverlayHintRequestedEvent{text, durationMs});
    }
}

void MoldHandler::publishTrimLineReady(bool ok, const std::string& message)
{
    if (!deps_.bus) {
        return;
    }
    const int picked = static_cast<int>(landmarks_.size());
    const int needed = strategy_ ? strategy_->referenceCount() : 0;
    // Ready needs a strategy that asks for at least one landmark. With 2 needed, one pick is not
    // ready and two are; without a strategy needed is 0 and the answer stays false whatever was
    // picked.
    deps_.bus->publish(MoldTrimLineReadyEvent{ok, message, picked, needed, needed >= 1 && picked >= needed});
}

void MoldHandler::announceLoop()
{
    if (deps_.bus) {
        deps_.bus->publish(MoldLoopStateChangedEvent{loopClosed_});
    }
}

// Runs a loop or landmark command through the history and remembers it as the mould's own
// when it was recorded. False when the history refused it.
bool MoldHandler::execute(std::unique_ptr<core::ICommand> command)
{
    if (!deps_.commandManager || !command) {
        return false;
    }
    // Kept as an address to compare with after ownership has moved to the manager; it is not
    // dereferenced here.
    const core::ICommand* raw = command.get();
    if (!deps_.commandManager->executeCommand(std::move(command))) {
        return false;
    }
    const auto& undo = deps_.commandManager->undoStack();
    // A command can succeed without being recorded, so it counts as the mould's own just when it
    // is the newest undo entry.
    if (!undo.empty() && undo.back().get() == raw) {
        ownCommands_.insert(raw);
    }
    return true;
}

// Takes the mould's marker commands out of undo and redo. Without this an undo after the loop is
// gone would replay edits on markers that no longer exist. Commands of other tools stay, as do own
// commands of another category.
void MoldHandler::forgetOwnHistory()
{
    if (!deps_.commandManager) {
        ownCommands_.clear();
        return;
    }
    const auto own = [this](const std::shared_ptr<core::ICommand>& command) {
        return command && ownCommands_.count(command.get()) > 0 && command->category() == "marker";
    };
    for (core::CommandManager::CommandList* list :
         {&deps_.commandManager->undoStack(), &deps_.commandManager->redoStack()}) {
        list->erase(std::remove_if(list->begin(), list->end(), own), list->end());
    }
    // Keep the landmark entries' addresses: resetLandmarks drops those by category.
    for (auto it = ownCommands_.begin(); it != ownCommands_.end();) {
        // An address whose command has left both lists must go too: the memory may be reused by a
        // later command of another tool, which would then be mistaken for one of the mould's.
        const bool stillListed = [&] {
            for (const auto* list : {&deps_.commandManager->undoStack(), &deps_.commandManager->redoStack()}) {
                for (const auto& command : *list) {
                    if (command.get() == *it) {
                        return true;
                    }
                }
            }
            return false;
        }();
        it = stillListed ? std::next(it) : ownCommands_.erase(it);
    }
}

void MoldHandler::setForeignMarkersAside()
{
    mesh::MarkerHandler* handler = markers();
    if (!handler) {
        return;
    }
    // The markers are kept by pointer under their ids and merely hidden, so they can return
    // unchanged. Emptying the map afterwards lets the loop treat its whole content as loop points.
    for (auto& [id, marker] : handler->markers) {
        if (marker && marker->mesh && marker->mesh->actor) {
            marker->mesh->actor->VisibilityOff();
        }
        setAside_.markers.emplace_back(id, marker);
    }
    handler->markers.clear();
}

void MoldHandler::giveForeignMarkersBack()
{
    mesh::MarkerHandler* handler = markers();
    // With no marker handler left there is nowhere to return them to, so the parked pointers are
    // released.
    if (!handler) {
        setAside_.markers.clear();
        return;
    }
    for (auto& [id, marker] : setAside_.markers) {
        if (marker && marker->mesh && marker->mesh->actor) {
            marker->mesh->actor->VisibilityOn();
        }
        // Assigning by id replaces whatever sits at that id, which is why the mould's own markers
        // have to be removed beforehand.
        handler->markers[id] = marker;
    }
    setAside_.markers.clear();
}

void MoldHandler::removeOwnMarkers()
{
    mesh::MarkerHandler* handler = markers();
    if (!handler || handler->markers.empty()) {
        return;
    }
    // A copy is walked because removal changes the handler's map. It also keeps the markers and
    // their actors alive until the scene has let go of them.
    const mesh::MarkerHandler::MarkerMap all = handler->markers;
    for (const auto& [id, marker] : all) {
        if (marker && marker->mesh && marker->mesh->actor) {
            marker->mesh->actor->VisibilityOff();
            if (deps_.sceneView) {
                deps_.sceneView->removeProp(marker->mesh->actor);
            }
        }
    }
    // The highest id comes from the copy, which the check above guarantees is not empty. Ids are
    // walked from 0, so gaps in the numbering are passed to removeMarker as well.
    for (std::int32_t id = 0; id <= all.rbegin()->first; ++id) {
        handler->removeMarker(id);
    }
}

// --- Loop -------------------------------------------------------------------------------------

void MoldHandler::clearLoop()
{
    // Outdates a job in flight. If apply started as generation 8, this makes it 9 and the result
    // of 8 is reported as cancelled when it arrives.
    ++generation_;
    loopClosed_ = false;
    seedSideCells_.clear();
    otherSideCells_.clear();
    removeLegend();
    if (spline_) {
        spline_->setClosed(false);
        spline_->hideClosingPreview();
    }
    // While inactive the marker handler holds other tools' markers only.
    if (active_) {
        removeOwnMarkers();
    }
    // Follows the marker removal and precedes the spline reset, so that no history entry remains
    // that refers to the loop being taken down.
    forgetOwnHistory();
    if (spline_) {
        spline_->reset();
        if (deps_.sceneView) {
            deps_.sceneView->removeProp(spline_->curveActor());
        }
    }
    announceLoop();
}

void MoldHandler::clear()
{
    // Unlike clearLoop alone, which leaves the landmarks in place for the next line, this also
    // drops them. The depth overlay is reset to zero while the tool is active.
    clearLoop();
    resetLandmarks();
    if (active_) {
        refreshDepthOverlay(true);
    }
    publishTrimLineReady(true, moldText("ort_mold_cleared"));
    render();
}

void MoldHandler::onClicked(double x, double y, vtkRenderer* renderer)
{
    // tryGrab comes last because it may begin a drag: the states that forbid editing have to be
    // ruled out first. A click that grabs a marker adds no new point.
    if (!active_ || previewing_ || busy_.load() || tryGrab(x, y, renderer)) {
        return;
    }
    if (!deps_.meshModule) {
        return;
    }
    const mesh::MeshPickResult pick = deps_.meshModule->pickOnMesh(workingMesh(), x, y, renderer);
    if (!pick.hit) {
        return;
    }
    const core::Vec3 point{pick.position[0], pick.position[1], pick.position[2]};
    // While landmarks are being picked a click feeds the automatic trim line and leaves the loop
    // unchanged.
    if (pickingLandmarks_) {
        pickLandmarkAt(point);
        return;
    }
    addLoopPoint(point, kMarkerRadius);
}

// A point ends up in one of three ways: inserted between its neighbours when the loop is closed,
// taken as the wish to close when it lies near the first marker, or appended at the end.
void MoldHandler::addLoopPoint(const core::Vec3& point, double radius)
{
    mesh::MarkerHandler* handler = markers();
    if (!spline_ || !handler) {
        return;
    }
    const std::vector<core::Vec3> centres = markerCentres();
    if (loopClosed_) {
        const int position = geometry::crop::findLoopInsertIndex(centres, point);
        execute(std::make_unique<crop::InsertMarkerCommand>(handler, deps_.sceneView, spline_.get(), position, point,
                                                            radius));
        // The insertion has bent the closed curve, so the two sides have to be split again; an
        // open loop has no sides to update.
        recomputeRegions();
        return;
    }
    spline_->setClosed(false);
    // Fewer than three markers enclose nothing, so the loop cannot close before the third. The
    // closing click itself adds no marker, because the curve runs from the last marker straight on
    // to the first.
    if (centres.size() >= 3 &&
        core::distance(point, centres.front()) <= kCloseFactor * smallestSpacingFromFirst(centres)) {
        execute(std::make_unique<crop::CloseCropLoopCommand>(loopClosed_, handler, deps_.sceneView, spline_.get()));
        recomputeRegions();
        announceLoop();
        hint(moldText("ort_mold_loop_closed_hint"), 3500);
        return;
    }
    execute(std::make_unique<crop::InsertMarkerCommand>(handler, deps_.sceneView, spline_.get(),
                                                        static_cast<int>(centres.size()), point, radius));
}

void MoldHandler::updateClosingPreview(double x, double y, vtkRenderer* renderer)
{
    if (loopClosed_ || !spline_) {
        return;
    }
    const std::vector<core::Vec3> centres = markerCentres();
    mesh::MeshPickResult pick;
    // The mesh is picked just when closing is possible, which spares the pick on each pointer move
    // over a short loop and makes reading the first and last centre below valid.
    if (centres.size() >= 3 && deps_.meshModule) {
        pick = deps_.meshModule->pickOnMesh(workingMesh(), x, y, renderer);
    }
    if (!pick.hit) {
        spline_->hideClosingPreview();
        return;
    }
    const core::Vec3 hit{pick.position[0], pick.position[1], pick.position[2]};
    if (core::distance(hit, centres.front()) <= kClosingPreviewFactor * smallestSpacingFromFirst(centres)) {
        spline_->showClosingPreview(centres.back(), centres.front());
    } else {
        spline_->hideClosingPreview();
    }
}

void MoldHandler::onMarkerDrag(std::int32_t id, double x, double y)
{
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    if (!meshes) {
        return;
    }
    // A landmark drag takes precedence over the marker id, and a pointer that leaves the mesh
    // keeps the landmark at its last position.
    if (draggedLandmark_ >= 0) {
        const mesh::MeshPickResult hit = meshes->pickPointOnMesh(workingMesh(), x, y, renderer());
        if (hit.hit) {
            setLandmarkPosition(draggedLandmark_, {hit.position[0], hit.position[1], hit.position[2]});
        }
        return;
    }
    mesh::MarkerHandler* handler = markers();
    mesh::Marker* marker = handler ? handler->getMarker(id) : nullptr;
    vtkActor* actor = marker && marker->mesh ? marker->mesh->actor.Get() : nullptr;
    if (!actor) {
        return;
    }
    const mesh::MeshPickResult hit = meshes->pickPointOnMesh(workingMesh(), x, y, renderer());
    if (!hit.hit) {
        return;
    }
    const double* centre = actor->GetCenter();
    const double* position = actor->GetPosition();
    // Shifts the actor by the gap between its centre and the hit, because its geometry need not be
    // centred on its position. With position 2, centre 12 and hit 15 on one axis the new position
    // is 5, which brings the centre to 15.
    actor->SetPosition(position[0] + hit.position[0] - centre[0], position[1] + hit.position[1] - centre[1],
                       position[2] + hit.position[2] - centre[2]);
    const std::vector<core::Vec3> centres = markerCentres();
    if (spline_ && centres.size() > 1) {
        // The curve follows during the drag, but the regions wait for onMarkerDragEnd, as
        // splitting the mesh on each move would be costly.
        spline_->setControlPoints(toVtkPoints(centres));
    }
    render();
}

void MoldHandler::onMarkerDragEnd(std::int32_t id)
{
    if (draggedLandmark_ >= 0) {
        const int index = draggedLandmark_;
        // Cleared before the command runs, so that the drag is over whatever the command does.
        draggedLandmark_ = -1;
        // The landmark list may have become shorter since the drag began, in which case there is
        // nothing left to record.
        if (index < static_cast<int>(landmarks_.size())) {
            const core::Vec3 now = landmarks_[static_cast<std::size_t>(index)];
            // Unordered comparisons (NaN) count as a move.
            if (!(now[0] == dragStart_[0] && now[1] == dragStart_[1] && now[2] == dragStart_[2])) {
                execute(std::make_unique<MoveLandmarkCommand>(self_, index, dragStart_, now));
            }
        }
        render();
        return;
    }
    // Just the marker that was highlighted has saved colours to give back. The test for -1 covers
    // an end event without a marker, which would otherwise match the idle value.
    if (id != highlightedMarker_ || id == -1) {
        return;
    }
    mesh::MarkerHandler* handler = markers();
    if (mesh::Marker* marker = handler ? handler->getMarker(id) : nullptr;
        marker && marker->mesh && marker->mesh->actor) {
        marker->mesh->actor->GetProperty()->SetColor(savedMarkerColour_);
        marker->mesh->actor->GetProperty()->SetOpacity(savedMarkerOpacity_);
    }
    highlightedMarker_ = -1;
    if (loopClosed_) {
        recomputeRegions();
    }
    render();
}

// --- Regions and overlay ----------------------------------------------------------------------

void MoldHandler::recomputeRegions()
{
    // Cleared before the checks, so an open loop or a missing mesh leaves both sides empty and not
    // stale.
    seedSideCells_.clear();
    otherSideCells_.clear();
    vtkPolyData* working = workingPolyData();
    vtkPolyData* loop = spline_ ? spline_->sampledPolyline() : nullptr;
    const std::vector<core::Vec3> centres = markerCentres();
    if (loopClosed_ && working && loop && loop->GetNumberOfPoints() > 2 && !centres.empty()) {
        core::Vec3 seed{0.0, 0.0, 0.0};
        for (const core::Vec3& c : centres) {
            seed = seed + c;
        }
        // The seed is the mean of the marker centres: (0,0,0), (6,0,0) and (0,6,0) give (2,2,0).
        // It need not lie on the surface; applyMold builds its seed the same way, so both name the
        // same side.
        seed = seed * (1.0 / static_cast<double>(centres.size()));
        geometry::crop::CellPartition partition =
            geometry::crop::SplineLoopCutService::partitionCells(working, loop, seed.data());
        seedSideCells_ = std::move(partition.seedSide);
        otherSideCells_ = std::move(partition.otherSide);
    }
    // Records which mesh and loop the lists belong to. applyMold compares it later to decide
    // whether it can reuse them.
    regionsComputedFor_ = regionsStamp();
    paintRegions();
    updateLegend();
}

void MoldHandler::setRegionSide(bool otherSide)
{
    // A true argument raises the seed side and false the other one. Both lists are kept from the
    // last split, so a toggle usually just repaints.
    raiseSeedSide_ = otherSide;
    if (!loopClosed_ || (seedSideCells_.empty() && otherSideCells_.empty())) {
        recomputeRegions();
    } else {
        paintRegions();
    }
}

// The values take effect at the next apply; a job already running works with the copies in its
// task.
void MoldHandler::setParams(double depthMm, double bandMm, int smoothingPasses)
{
    depthMm_ = depthMm;
    bandMm_ = bandMm;
    smoothingPasses_ = smoothingPasses;
}

void MoldHandler::colourLikeOverlay(vtkPolyDataMapper* mapper, bool withArrayName)
{
    // Built once and shared by the working mesh and the preview, so that both show a depth in the
    // same colour. The hue runs from blue at 0 to red at the top of the range.
    if (!depthLut_) {
        depthLut_ = vtkSmartPointer<vtkLookupTable>::New();
        depthLut_->SetNumberOfTableValues(256);
        depthLut_->SetHueRange(0.667, 0.0);
        depthLut_->SetSaturationRange(1.0, 1.0);
        depthLut_->SetValueRange(1.0, 1.0);
        depthLut_->SetAlphaRange(1.0, 1.0);
        depthLut_->Build();
    }
    mapper->SetLookupTable(depthLut_);
    mapper->SetScalarModeToUsePointData();
    mapper->SetColorModeToMapScalars();
    mapper->InterpolateScalarsBeforeMappingOn();
    if (withArrayName) {
        mapper->SelectColorArray(mold::kMoldDepthArray);
    }
    // A depth of zero would leave a range without width, so 1 stands in for it. At a depth of 5, a
    // value of 5 is drawn red and 0 blue.
    mapper->SetScalarRange(0.0, depthMm_ > 1e-6 ? depthMm_ : 1.0);
    mapper->ScalarVisibilityOn();
}

void MoldHandler::refreshDepthOverlay(bool reset)
{
    mesh::Mesh* working = workingMesh();
    vtkPolyData* polyData = working ? working->polyData.Get() : nullptr;
    if (!polyData || !working->mapper || polyData->GetNumberOfPoints() == 0) {
        return;
    }
    // Has to come before any change to the mapper or the active scalars, because these are what
    // deactivate restores.
    saveMapperState(polyData, working->mapper);
    vtkPointData* pointData = polyData->GetPointData();
    vtkDataArray* existing = pointData->GetArray(mold::kMoldDepthArray);
    // The array is rebuilt on request, when it is missing, or when its length no longer matches
    // the points, as after a change of the mesh. Otherwise its values are kept.
    if (reset || !existing || existing->GetNumberOfTuples() != polyData->GetNumberOfPoints()) {
        pointData->RemoveArray(mold::kMoldDepthArray);
        auto zeros = vtkSmartPointer<vtkFloatArray>::New();
        zeros->SetName(mold::kMoldDepthArray);
        zeros->SetNumberOfComponents(1);
        zeros->SetNumberOfTuples(polyData->GetNumberOfPoints());
        zeros->FillValue(0.0F);
        pointData->AddArray(zeros);
    }
    pointData->SetActiveScalars(mold::kMoldDepthArray);
    colourLikeOverlay(working->mapper, true);
    working->mapper->Modified();
}

void MoldHandler::paintRegions()
{
    mesh::Mesh* working = workingMesh();
    vtkPolyData* polyData = working ? working->polyData.Get() : nullptr;
    const vtkIdType n = polyData ? polyData->GetNumberOfPoints() : 0;
    if (n <= 0) {
        return;
    }
    auto depth = vtkFloatArray::SafeDownCast(polyData->GetPointData()->GetArray(mold::kMoldDepthArray));
    if (!depth || depth->GetNumberOfTuples() != n) {
        refreshDepthOverlay(true);
        depth = vtkFloatArray::SafeDownCast(polyData->GetPointData()->GetArray(mold::kMoldDepthArray));
        // The refresh can return without adding an array, for example when the mesh has no mapper,
        // so the lookup has to be tested again.
        if (!depth) {
            return;
        }
    }
    depth->FillValue(0.0F);
    // Uses the same substitute of 1 as the colour range, so the raised side gets the top colour
    // even at a depth of zero.
    const float value = static_cast<float>(depthMm_ > 1e-6 ? depthMm_ : 1.0);
    const std::vector<vtkIdType>& raised = raiseSeedSide_ ? seedSideCells_ : otherSideCells_;
    const vtkIdType cellCount = polyData->GetNumberOfCells();
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    for (vtkIdType cell : raised) {
        // The lists can stem from an earlier state of the mesh, and an id outside the present
        // cells must not reach GetCellPoints.
        if (cell < 0 || cell >= cellCount) {
            continue;
        }
        polyData->GetCellPoints(cell, count, ids);
        for (vtkIdType k = 0; k < count; ++k) {
            // Depth is stored per point, so points on the border are painted although kept cells
            // share them, and the colour fades across those cells.
            depth->SetValue(ids[k], value);
        }
    }
    // Writing single values does not update the array's modification time, so without these calls
    // the old colours could stay on screen.
    depth->Modified();
    polyData->GetPointData()->Modified();
    if (working->mapper) {
        working->mapper->Modified();
    }
    render();
}

void MoldHandler::saveMapperState(vtkPolyData* polyData, vtkMapper* mapper)
{
    // A mapper is saved once until it is restored. A second save would record the overlay's own
    // settings as the original ones. A new mapper replaces the saved state.
    if (!polyData || !mapper || (savedMapper_.saved && savedMapper_.mapper == mapper)) {
        return;
    }
    SavedMapperState state;
    state.saved = true;
    state.mapper = mapper;
    vtkDataArray* active = polyData->GetPointData()->GetScalars();
    const std::string activeName = active && active->GetName() ? active->GetName() : "";
    // The depth array is not remembered as the original colouring, since restoring would then
    // switch the overlay back on.
    state.activeScalarsName = activeName == mold::kMoldDepthArray ? std::string() : activeName;
    state.scalarVisibility = mapper->GetScalarVisibility();
    state.scalarMode = mapper->GetScalarMode();
    state.colorMode = mapper->GetColorMode();
    state.interpolateScalarsBeforeMapping = mapper->GetInterpolateScalarsBeforeMapping();
    state.useLookupTableScalarRange = mapper->GetUseLookupTableScalarRange();
    state.arrayAccessMode = mapper->GetArrayAccessMode();
    state.arrayId = mapper->GetArrayId();
    state.arrayName = mapper->GetArrayName() ? mapper->GetArrayName() : "";
    state.lookupTable = vtkLookupTable::SafeDownCast(mapper->GetLookupTable());
    mapper->GetScalarRange(state.scalarRange);
    savedMapper_ = std::move(state);
}

void MoldHandler::restoreDefaultMeshColouring()
{
    mesh::Mesh* working = workingMesh();
    if (!savedMapper_.saved || !working || !working->polyData || !working->mapper) {
        // Nothing can be restored without a mesh and its mapper, but the state is dropped all the
        // same so that the next activation saves afresh.
        savedMapper_ = SavedMapperState{};
        return;
    }
    vtkPointData* pointData = working->polyData->GetPointData();
    vtkDataArray* active = pointData->GetScalars();
    // The remembered array may have vanished with a replaced surface. In that case the depth array
    // is switched off if it is the active one, and any other colouring is left alone.
    if (!savedMapper_.activeScalarsName.empty() && pointData->GetArray(savedMapper_.activeScalarsName.c_str())) {
        pointData->SetActiveScalars(savedMapper_.activeScalarsName.c_str());
    } else if (active && active->GetName() && std::string(active->GetName()) == mold::kMoldDepthArray) {
        pointData->SetActiveScalars(nullptr);
    }
    vtkPolyDataMapper* mapper = working->mapper;
    mapper->SetScalarVisibility(savedMapper_.scalarVisibility);
    mapper->SetScalarMode(savedMapper_.scalarMode);
    mapper->SetColorMode(savedMapper_.colorMode);
    mapper->SetInterpolateScalarsBeforeMapping(savedMapper_.interpolateScalarsBeforeMapping);
    mapper->SetUseLookupTableScalarRange(savedMapper_.useLookupTableScalarRange);
    mapper->SetArrayAccessMode(savedMapper_.arrayAccessMode);
    mapper->SetArrayId(savedMapper_.arrayId);
    mapper->SetArrayName(savedMapper_.arrayName.c_str());
    if (savedMapper_.lookupTable) {
        mapper->SetLookupTable(savedMapper_.lookupTable);
    }
    mapper->SetScalarRange(savedMapper_.scalarRange);
    mapper->Modified();
    savedMapper_ = SavedMapperState{};
}

void MoldHandler::updateLegend()
{
    // The legend explains the two colours, so it is shown just while a closed loop has actually
    // split the mesh.
    if (!active_ || !loopClosed_ || (seedSideCells_.empty() && otherSideCells_.empty())) {
        removeLegend();
        return;
    }
    if (deps_.setHudInfo) {
        const QString html = QStringLiteral("<font color=\"#ff5959\">%1</font><br><font color=\"#73a6ff\">%2</font>")
                                 .arg(core::Lang::s("ort_mold_legend_raised").toHtmlEscaped(),
                                      core::Lang::s("ort_mold_legend_kept").toHtmlEscaped());
        deps_.setHudInfo("mold", html.toStdString());
    }
}

void MoldHandler::removeLegend()
{
    if (deps_.setHudInfo) {
        deps_.setHudInfo("mold", std::string());
    }
}

// --- Automatic trim lines ---------------------------------------------------------------------

void MoldHandler::setAfoType(int type)
{
    if (!isAfoWorkspace_) {
        return;
    }
    strategy_ = trimlines::makeAfoMoldTrimLineStrategy(type);
    // Lines generated earlier belong to the previous type, and confirming must not go on to the
    // next of them.
    generatedLines_.clear();
    nextLineIndex_ = 0;
    if (active_) {
        clearLoop();
        refreshDepthOverlay(true);
        render();
    }
    const QString name = strategy_ ? QString::fromStdString(strategy_->name()) : QStringLiteral("?");
    publishTrimLineReady(true, core::Lang::s("ort_mold_trim_type_selected").arg(name).toStdString());
}

void MoldHandler::setTrimLineParameters(const std::vector<double>& values)
{
    // Affects the next generation; lines already generated keep their shape.
    if (strategy_) {
        strategy_->setParameters(values);
    }
}

void MoldHandler::generateTrimLine()
{
    if (!strategy_) {
        publishTrimLineReady(false, moldText("ort_mold_no_auto_trimline"));
        return;
    }
    if (static_cast<int>(landmarks_.size()) < strategy_->referenceCount()) {
        publishTrimLineReady(false, moldText("leg_lines_status_need_ref"));
        return;
    }
    vtkPolyData* working = workingPolyData();
    if (!working) {
        publishTrimLineReady(false, moldText("ort_mold_no_mesh"));
        return;
    }
    trimlines::MoldTrimLineResult result = strategy_->generate(working, landmarks_);
    if (!result.ok || result.lines.empty()) {
        publishTrimLineReady(false, result.statusText);
        return;
    }
    // Assigned after the checks, so a failed attempt leaves the earlier lines and the loop on
    // screen as they were.
    generatedLines_ = std::move(result.lines);
    nextLineIndex_ = 0;
    loadTrimLine(0);
}

void MoldHandler::loadTrimLine(int index)
{
    if (index < 0 || index >= static_cast<int>(generatedLines_.size()) || !spline_) {
        return;
    }
    mesh::MarkerHandler* handler = markers();
    if (!handler) {
        return;
    }
    // Empties the marker map first, because the insert position below is taken from its size and
    // has to start at 0.
    clearLoop();
    if (active_) {
        refreshDepthOverlay(true);
    }
    const std::vector<core::Vec3>& line = generatedLines_[static_cast<std::size_t>(index)];
    for (const core::Vec3& point : line) {
        // The position is read anew for each point, so it is appended after those that went in.
        // Each point is a command of its own, recorded like a clicked one.
        execute(std::make_unique<crop::InsertMarkerCommand>(
            handler, deps_.sceneView, spline_.get(), static_cast<int>(handler->markers.size()), point, kMarkerRadius));
    }
    execute(std::make_unique<crop::CloseCropLoopCommand>(loopClosed_, handler, deps_.sceneView, spline_.get()));
    recomputeRegions();
    announceLoop();
    const std::string text = core::Lang::s("ort_mold_trimline_loaded")
                                 .arg(index + 1)
                                 .arg(static_cast<int>(generatedLines_.size()))
                                 .toStdString();
    publishTrimLineReady(true, text);
    hint(text, 3500);
    render();
}

// --- Apply, preview, confirm ------------------------------------------------------------------

void MoldHandler::applyMold()
{
    bool expected = false;
    // The exchange stands last because it claims busy_: if an earlier test fails the flag is left
    // untouched. From here on every exit before the start has to release it.
    if (!loopClosed_ || previewing_ || !busy_.compare_exchange_strong(expected, true)) {
        return;
    }
    vtkPolyData* working = workingPolyData();
    vtkPolyData* loop = spline_ ? spline_->sampledPolyline() : nullptr;
    const std::vector<core::Vec3> centres = markerCentres();
    if (!markers() || !working || centres.size() < 3 || !loop || loop->GetNumberOfPoints() <= 2) {
        busy_.store(false);
        return;
    }
    auto task = std::make_shared<MoldTask>();
    task->handler = this;
    task->alive = alive_;
    task->dispatcher = deps_.dispatcher;
    core::Vec3 seed{0.0, 0.0, 0.0};
    for (const core::Vec3& c : centres) {
        seed = seed + c;
    }
    seed = seed * (1.0 / static_cast<double>(centres.size()));
    std::copy(seed.begin(), seed.end(), task->seed);
    task->loopSamples = mold::thinLoopSamples(loop);
    // Thinning may leave too few samples to describe a loop; the marker centres, of which there
    // are at least three here, then take their place.
    if (task->loopSamples.size() < 3) {
        task->loopSamples = centres;
    }
    task->mesh = vtkSmartPointer<vtkPolyData>::New();
    // The worker gets deep copies, as the user can go on editing the mesh and the loop while it
    // runs.
    task->mesh->DeepCopy(working);
    task->loop = vtkSmartPointer<vtkPolyData>::New();
    task->loop->DeepCopy(loop);
    // Taken from the live mesh and not from the copy, whose address and times would differ from
    // anything compared later.
    task->meshStamp = meshStamp();
    // The lists on show are reused when neither mesh nor loop has changed since they were made. If
    // one side is empty, the worker splits its copy itself.
    if (regionsComputedFor_ == regionsStamp() && !seedSideCells_.empty() && !otherSideCells_.empty()) {
        task->raisedCells = raiseSeedSide_ ? seedSideCells_ : otherSideCells_;
        task->partitioned = true;
    }
    task->generation = ++generation_;
    task->raiseSeedSide = raiseSeedSide_;
    task->depthMm = depthMm_;
    task->bandMm = bandMm_;
    task->smoothingPasses = smoothingPasses_;
    if (deps_.bus) {
        deps_.bus->publish(MoldApplyStartedEvent{});
    }
    // busy_ is released by a posted call that may run before the previous worker function has
    // fully returned, so the old job is awaited before its future is replaced.
    waitForTask();
    task_ = std::async(std::launch::async, [task]() { runMoldTask(task); });
}

// Runs on the worker thread and uses nothing but the task's own data; the handler is reached
// through the dispatcher.
void MoldHandler::runMoldTask(std::shared_ptr<MoldTask> task)
{
    vtkSmartPointer<vtkPolyData> result;
    try {
        // The mill gets no scan hole: the small ones are closed first, so their patches are
        // raised with the region around them. The regions on show know no patch.
        int holesClosed = 0;
        const vtkSmartPointer<vtkPolyData> surface =
            mold::withSmallHolesClosed(task->mesh, ImportHandler::kLimbOpenEndPerimeter, &holesClosed);
        // Closing holes adds cells that the lists on show do not contain, so after closing even
        // one the surface is split again with the same loop and seed.
        if (!task->partitioned || holesClosed > 0) {
            geometry::crop::CellPartition partition =
                geometry::crop::SplineLoopCutService::partitionCells(surface, task->loop, task->seed);
            task->raisedCells = std::move(task->raiseSeedSide ? partition.seedSide : partition.otherSide);
        }
        const std::vector<vtkIdType>& raised = task->raisedCells;
        // With no cell to raise the result stays null, which onMoldComputed reports as a failed
        // computation.
        if (!raised.empty()) {
            result = mold::raiseMoldRegion(surface, raised, task->loopSamples, task->depthMm, task->bandMm,
                                           task->smoothingPasses);
        }
    } catch (...) {
        // An exception must not leave this function: the post below would be skipped and busy_
        // would stay set. The future is waited on but not read, so the error would also go
        // unnoticed.
        result = nullptr;
    }
    // The copies are let go here and the result is handed over alone: VTK frees a polydata
    // twice when its last two references are released on two threads at once.
    task->mesh = nullptr;
    task->loop = nullptr;
    if (!task->dispatcher) {
        return;
    }
    task->dispatcher->post([task, result = std::move(result)]() {
        // The check is made inside the posted call, because the handler can be destroyed between
        // posting and running.
        if (task->alive && task->alive->load()) {
            task->handler->onMoldComputed(result, task->meshStamp, task->generation);
        }
    });
}

void MoldHandler::onMoldComputed(vtkSmartPointer<vtkPolyData> result, std::uint64_t stamp, int generation)
{
    // Released before the tests, so that each way out below allows a new apply. Each of them also
    // publishes a finished event to match the started one.
    busy_.store(false);
    const auto finish = [this](bool ok, const std::string& message) {
        if (deps_.bus) {
            deps_.bus->publish(MoldApplyFinishedEvent{ok, message});
        }
    };
    // Cancelled is tested before changed and failed, so a loop the user cleared meanwhile is not
    // reported as an error of the mesh or of the computation.
    if (generation != generation_ || !active_) {
        finish(false, moldText("ort_mold_compute_cancelled"));
        return;
    }
    if (!workingPolyData() || meshStamp() != stamp) {
        finish(false, moldText("ort_mold_mesh_changed_reapply"));
        return;
    }
    if (!result || result->GetNumberOfPoints() <= 3) {
        finish(false, moldText("ort_mold_compute_failed"));
        return;
    }
    // The working mesh is not altered here: the result is kept apart and drawn in its place until
    // the user confirms or goes back.
    preview_ = result;
    showPreview();
    previewing_ = true;
    const double peak = mold::peakMoldDepth(result);
    finish(true, std::string());
    if (deps_.bus) {
        deps_.bus->publish(MoldPreviewControlsVisibleEvent{true});
    }
    hint(core::Lang::s("ort_mold_preview_hint")
             .arg(core::measure::formatLength(peak, 1), core::measure::formatLength(depthMm_, 1))
             .toStdString(),
         4000);
    render();
}

void MoldHandler::setLoopVisible(bool visible)
{
    if (spline_ && spline_->curveActor()) {
        spline_->curveActor()->SetVisibility(visible);
    }
    if (mesh::MarkerHandler* handler = markers()) {
        for (const auto& [id, marker] : handler->markers) {
            if (marker && marker->mesh && marker->mesh->actor) {
                marker->mesh->actor->SetVisibility(visible);
            }
        }
    }
}

void MoldHandler::showPreview()
{
    mesh::Mesh* working = workingMesh();
    if (!working || !preview_ || !deps_.sceneView) {
        return;
    }
    if (working->actor) {
        working->actor->VisibilityOff();
    }
    setLoopVisible(false);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(preview_);
    if (depthLut_) {
        colourLikeOverlay(mapper, true);
    }
    previewActor_ = vtkSmartPointer<vtkActor>::New();
    previewActor_->SetMapper(mapper);
    // Keeps picks from landing on a surface that is not yet part of the scene's data.
    previewActor_->PickableOff();
    if (working->actor) {
        // Shares the working mesh's transform, so that the preview appears exactly where the
        // hidden mesh was.
        previewActor_->SetUserMatrix(working->actor->GetUserMatrix());
    }
    deps_.sceneView->addProp(previewActor_);
}

// Also works when no preview was built, since each part is tested. The loop becomes visible again,
// so callers that want it gone clear it afterwards.
void MoldHandler::hidePreview()
{
    if (previewActor_ && deps_.sceneView) {
        deps_.sceneView->removeProp(previewActor_);
    }
    previewActor_ = nullptr;
    preview_ = nullptr;
    previewing_ = false;
    if (mesh::Mesh* working = workingMesh(); working && working->actor) {
        working->actor->VisibilityOn();
    }
    setLoopVisible(true);
}

void MoldHandler::backToSpline()
{
    if (!previewing_) {
        return;
    }
    hidePreview();
    // The loop and its two sides outlived the preview, so repainting is enough and no new split is
    // needed.
    paintRegions();
    if (deps_.bus) {
        deps_.bus->publish(MoldPreviewControlsVisibleEvent{false});
    }
    hint(moldText("ort_mold_back_to_spline_hint"), 3000);
    render();
}

void MoldHandler::confirmMold()
{
    if (!previewing_ || !preview_) {
        if (deps_.bus) {
            deps_.bus->publish(MoldConfirmFinishedEvent{false});
        }
        return;
    }
    // Holds its own reference because hidePreview drops preview_, while the surface is still
    // measured for the hint at the end.
    const vtkSmartPointer<vtkPolyData> surface = preview_;
    // A history that refuses the surface keeps the preview and the loop: nothing is lost.
    bool installed = false;
    if (deps_.commandManager) {
        auto command =
            std::make_unique<insoles::ApplyMoldCommand>(deps_.meshModule, deps_.sceneView, surface, deps_.bus);
        const core::ICommand* raw = command.get();
        // Success alone is not enough: the command also has to be the newest undo entry, or the
        // user could not take the change back.
        installed = deps_.commandManager->executeCommand(std::move(command)) &&
                    !deps_.commandManager->undoStack().empty() && deps_.commandManager->undoStack().back().get() == raw;
    }
    if (!installed) {
        if (deps_.bus) {
            deps_.bus->publish(MoldConfirmFinishedEvent{false});
        }
        const std::string text = moldText("ort_mold_history_busy");
        publishTrimLineReady(false, text);
        hint(text, 3500);
        return;
    }
    hidePreview();
    // Removes the marker commands from the history but leaves the mould itself undoable, as its
    // command was not added to ownCommands_.
    clearLoop();
    refreshDepthOverlay(false);
    if (deps_.bus) {
        deps_.bus->publish(MoldPreviewControlsVisibleEvent{false});
        deps_.bus->publish(MoldConfirmFinishedEvent{true});
    }
    hint(
        core::Lang::s("ort_mold_applied_hint")
            .arg(core::measure::formatLength(mold::peakMoldDepth(surface), 1), core::measure::formatLength(depthMm_, 1))
            .toStdString(),
        3500);
    render();
    // Generated lines are worked through one per confirm. With three lines the first confirm loads
    // index 1, the second index 2, and the third finds none left, empties the list and says so.
    if (!generatedLines_.empty()) {
        const int next = nextLineIndex_ + 1;
        if (next < static_cast<int>(generatedLines_.size())) {
            nextLineIndex_ = next;
            loadTrimLine(next);
        } else {
            generatedLines_.clear();
            nextLineIndex_ = 0;
            publishTrimLineReady(true, moldText("ort_mold_all_trimlines_applied"));
        }
    }
}

} // namespace fendral::tools::mold
