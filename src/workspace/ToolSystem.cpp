/*
 * Turns input and scene events into work on the tools, the meshes and the undo history. Handlers
 * reach their collaborators through refs_, whose pointers may be null, and give up quietly when
 * one they need is missing. Ring and slicer line drags run through press, move and release: the
 * press picks a target and marks it as grabbed in the interactor style, moves update it, and the
 * release ends the drag. The state of a ring drag lives in the ring tool, that of a line drag in
 * the sliceDrag members here. Changes the history refuses to record are taken back.
 */
#include "workspace/ToolSystem.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "geometry/fingers/FingerToolIds.h"
#include "geometry/head/HeadToolIds.h"
#include "geometry/measure/MeasureToolIds.h"
#include "mesh/LineAndPlane.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "mesh/SceneEvents.h"
#include "mesh/ViewCoordinates.h"
#include "mesh/commands/AlignmentSnapshots.h"
#include "mesh/commands/HeadSlicerMeasurementCommand.h"
#include "mesh/commands/ICropSpline.h"
#include "mesh/commands/MarkerCommand.h"
#include "mesh/commands/PlaceHeadMarkerCommand.h"
#include "mesh/commands/RingAlignmentCommand.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/DrawingPlaneGeometry.h"
#include "viewport/HeadClinicalEvents.h"
#include "viewport/HeadSlicerLineGrab.h"
#include "viewport/IAlignmentRingTool.h"
#include "viewport/IHeadAlignmentRingTool.h"
#include "viewport/IHeadSliceEditing.h"
#include "viewport/IPendingHeadMarker.h"
#include "viewport/InputEvents.h"
#include "viewport/NeighbourInputEvents.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"

#include <vtkActor.h>
#include <vtkAlgorithm.h>
#include <vtkCamera.h>
#include <vtkLineSource.h>
#include <vtkMapper.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <cmath>

namespace fendral::workspace {

namespace {

// The head slicer's setters and the command's measurement types by line kind.
using LineSetter = bool (mesh::IHeadSlicer::*)(std::int32_t, const double*, const double*);
// Indexed by line kind. Kind 0 means no line and has no setter, so callers must make sure the kind
// is 1 to 6 before they call through the table.
const std::array<LineSetter, 7> kLineSetters = {nullptr,
                                                &mesh::IHeadSlicer::setRmaxLine,
                                                &mesh::IHeadSlicer::setRminLine,
                                                &mesh::IHeadSlicer::setApLine,
                                                &mesh::IHeadSlicer::setMlLine,
                                                &mesh::IHeadSlicer::setDiagonal1Line,
                                                &mesh::IHeadSlicer::setDiagonal2Line};
// Must keep the same index order as kLineSetters, because a release uses both tables with one
// kind. Kind 3, for example, calls setApLine and is recorded as type 0, while kind 1 calls
// setRmaxLine and is recorded as type 5.
const std::array<std::int32_t, 7> kMeasurementTypes = {-1, 5, 4, 0, 1, 2, 3};

// Gives null unless the mapper is fed directly by a vtkLineSource. A mapper that was given plain
// data through SetInputData has another producer and yields null as well.
vtkLineSource* lineSourceOf(vtkActor* actor)
{
    if (!actor || !actor->GetMapper()) {
        return nullptr;
    }
    vtkAlgorithm* producer = actor->GetMapper()->GetInputAlgorithm();
    return vtkLineSource::SafeDownCast(producer);
}

// The line shown while a plane is being drawn is stored under this one key, so start, update,
// finish and removal all find the same line and there is at most one.
const char* const kDrawingLineName = "drawing_plane";

} // namespace

ToolSystem::ToolSystem(core::EventBus* bus)
    : bus_(bus)
{
    init(bus);
}

// The handlers capture this, so the object must stay alive and at the same address as long as the
// bus can call them. With a null bus nothing is subscribed.
void ToolSystem::init(core::EventBus* bus)
{
    if (!bus) {
        return;
    }
    bus->subscribe<core::ActiveToolChangedEvent>(
        [this](core::ActiveToolChangedEvent& event) { onActiveToolChanged(event.toolId); });
    bus->subscribe<viewport::MarkerAddRequestedEvent>(
        [this](viewport::MarkerAddRequestedEvent& event) { onMarkerAddRequested(event.x, event.y, event.z); });
    bus->subscribe<viewport::ClickedOnObjectEvent>(
        [this](viewport::ClickedOnObjectEvent& event) { onClickedOnObject(event.x, event.y); });
    bus->subscribe<viewport::HeadMarkerPlaceRequestedEvent>(
        [this](viewport::HeadMarkerPlaceRequestedEvent& event) { onHeadMarkerPlaceRequested(event.x, event.y); });
    bus->subscribe<mesh::ActorAddRequestedEvent>(
        [this](mesh::ActorAddRequestedEvent& event) { onActorAddRequested(event.actor); });
    bus->subscribe<mesh::SelectedMarkerForInteractorEvent>(
        [this](mesh::SelectedMarkerForInteractorEvent& event) { onSelectedMarkerForInteractor(event.markerId); });
    bus->subscribe<viewport::CropSegmentDragStateChangedEvent>(
        [this](viewport::CropSegmentDragStateChangedEvent& event) { onCropSegmentDragStateChanged(event.dragging); });
    bus->subscribe<viewport::MarkerMouseMoveEvent>(
        [this](viewport::MarkerMouseMoveEvent& event) { onMarkerMouseMove(event.index, event.x, event.y); });
    bus->subscribe<viewport::PlaneDrawStartedEvent>(
        [this](viewport::PlaneDrawStartedEvent& event) { onPlaneDrawStarted(event.x, event.y); });
    bus->subscribe<viewport::PlaneDrawUpdatedEvent>(
        [this](viewport::PlaneDrawUpdatedEvent& event) { onPlaneDrawUpdated(event.x, event.y); });
    bus->subscribe<viewport::PlaneDrawFinishedEvent>(
        [this](viewport::PlaneDrawFinishedEvent&) { onPlaneDrawFinished(); });
    bus->subscribe<viewport::RingMouseMoveEvent>(
        [this](viewport::RingMouseMoveEvent& event) { onRingMouseMove(event.index, event.x, event.y); });
    bus->subscribe<viewport::AlignRingRotationStoppedEvent>(
        [this](viewport::AlignRingRotationStoppedEvent&) { onAlignRingRotationStopped(); });
    bus->subscribe<viewport::HeadSlicerMouseMoveEvent>(
        [this](viewport::HeadSlicerMouseMoveEvent& event) { onHeadSlicerMouseMove(event.x, event.y); });
    bus->subscribe<viewport::HeadSlicerLeftButtonUpEvent>(
        [this](viewport::HeadSlicerLeftButtonUpEvent&) { onHeadSlicerLeftButtonUp(); });
    bus->subscribe<viewport::AngleMeasurementToolToggleRequestedEvent>(
        [this](viewport::AngleMeasurementToolToggleRequestedEvent& event) {
            toggleTool(event.enabled, core::ToolAngleMeasure);
        });
    bus->subscribe<viewport::DistanceMeasurementToolToggleRequestedEvent>(
        [this](viewport::DistanceMeasurementToolToggleRequestedEvent& event) {
            toggleTool(event.enabled, core::ToolDistanceMeasure);
        });
    bus->subscribe<viewport::PerimeterMeasurementToolToggleRequestedEvent>(
        [this](viewport::PerimeterMeasurementToolToggleRequestedEvent& event) {
            toggleTool(event.enabled, core::ToolPerimeterMeasure);
        });
    bus->subscribe<viewport::VolumeMeasurementToolToggleRequestedEvent>(
        [this](viewport::VolumeMeasurementToolToggleRequestedEvent& event) {
            toggleTool(event.enabled, core::ToolVolumeMeasure);
        });
    bus->subscribe<viewport::FingerRotationSelectionToggleRequestedEvent>(
        [this](viewport::FingerRotationSelectionToggleRequestedEvent& event) {
            toggleTool(event.enabled, core::ToolFingerRotationSelection);
        });
    bus->subscribe<viewport::FingerRotationActivateRequestedEvent>(
        [this](viewport::FingerRotationActivateRequestedEvent& event) {
            toggleTool(event.enabled, core::ToolFingerRotation);
        });
}

// Looked up anew on each call, since the view may not be set yet; callers must handle null.
viewport::CustomInteractorStyle* ToolSystem::router() const
{
    return refs_.view ? refs_.view->interactorStyle() : nullptr;
}

// The interactor style learns the mode first, even when no mesh module is there, because the press
// handlers below choose their action by that mode. Head marker visibility changes just for two
// tools: head alignment shows the markers and head slices hides them. Any other tool leaves them
// as they were.
void ToolSystem::onActiveToolChanged(core::ToolId toolId)
{
    if (viewport::CustomInteractorStyle* style = router()) {
        style->setToolMode(toolId);
    }
    if (!refs_.meshModule || (toolId != core::ToolHeadAlignment && toolId != core::ToolHeadSlices)) {
        return;
    }
    if (mesh::HeadMarkerHandler* headMarkers = refs_.meshModule->headMarkerHandler()) {
        for (const auto& marker : headMarkers->markers) {
            if (marker && marker->mesh && marker->mesh->actor) {
                marker->mesh->actor->SetVisibility(toolId == core::ToolHeadAlignment);
            }
        }
    }
    renderView();
}

void ToolSystem::onSelectedMarkerForInteractor(std::int32_t markerId)
{
    if (viewport::CustomInteractorStyle* style = router()) {
        style->setGrabbedMarker(markerId);
    }
}

void ToolSystem::onCropSegmentDragStateChanged(bool dragging)
{
    if (viewport::CustomInteractorStyle* style = router()) {
        style->setCropSegmentDragging(dragging);
    }
}

// A switch-off request ends the tool only if it is the active one. If distance measuring is active
// and a request arrives to switch angle measuring off, nothing happens, so a late request cannot
// end the tool that replaced its own.
void ToolSystem::toggleTool(bool enabled, core::ToolId toolId)
{
    if (!refs_.toolManager) {
        return;
    }
    if (enabled) {
        refs_.toolManager->setActiveTool(toolId);
    } else if (refs_.toolManager->activeTool() == toolId) {
        refs_.toolManager->setActiveTool(core::ToolNone);
    } else {
        return;
    }
    renderView();
}

vtkRenderer* ToolSystem::mainRenderer() const
{
    viewport::CustomInteractorStyle* style = router();
    return style ? style->renderer() : nullptr;
}

// Callers must have checked the mesh module and the renderer, which are used here without a test.
// The actor leaves the renderer before the entry is erased, because the entry is what leads to the
// actor.
void ToolSystem::removeDrawingLine()
{
    mesh::LineHandler* lines = refs_.meshModule->lineHandler();
    if (std::shared_ptr<mesh::Line> line = lines ? lines->findLine(kDrawingLineName) : nullptr) {
        mainRenderer()->RemoveActor(line->mesh->actor);
        lines->lines.erase(kDrawingLineName);
    }
}

void ToolSystem::onPlaneDrawStarted(double x, double y)
{
    if (!refs_.meshModule || !mainRenderer() || !refs_.meshModule->lineHandler()) {
        return;
    }
    // A line from a drawing that never finished may still be in the scene; it has to go before its
    // key is reused.
    removeDrawingLine();
    const std::array<double, 3> start = mesh::displayToWorld(mainRenderer(), x, y, 0.0);
    mesh::LineHandler* lines = refs_.meshModule->lineHandler();
    // Both ends start at the pressed point, so the line has no length until the first update moves
    // its second end.
    lines->setLine(kDrawingLineName, start, start);
    mainRenderer()->AddActor(lines->findLine(kDrawingLineName)->mesh->actor);
}

void ToolSystem::onPlaneDrawUpdated(double x, double y)
{
    if (!refs_.meshModule || !mainRenderer() || !refs_.meshModule->lineHandler()) {
        return;
    }
    const std::array<double, 3> end = mesh::displayToWorld(mainRenderer(), x, y, 0.0);
    std::shared_ptr<mesh::Line> line = refs_.meshModule->lineHandler()->findLine(kDrawingLineName);
    // An update without a started line is ignored.
    if (!line) {
        return;
    }
    // The first end stays at the pressed point. After the source has run, both the mesh record and
    // the mapper are pointed at its output, so that what is stored and what is drawn agree.
    line->source->SetPoint2(end.data());
    line->source->Update();
    line->mesh->polyData = line->source->GetOutput();
    line->mesh->mapper->SetInputData(line->mesh->polyData);
    renderView();
}

// Builds the cutting plane from the drawn line and the camera. If the line or the default mesh is
// missing, no plane is made and a line that exists stays until the next drawing starts.
void ToolSystem::onPlaneDrawFinished()
{
    if (!refs_.meshModule || !mainRenderer() || !refs_.meshModule->lineHandler() || !refs_.meshModule->planeHandler()) {
        return;
    }
    std::shared_ptr<mesh::Line> line = refs_.meshModule->lineHandler()->findLine(kDrawingLineName);
    mesh::MeshHandler* meshes = refs_.meshModule->meshHandler();
    if (!line || !meshes || !meshes->getMesh("default")) {
        return;
    }
    std::array<double, 3> start{};
    std::array<double, 3> end{};
    line->source->GetPoint1(start.data());
    line->source->GetPoint2(end.data());
    // Two points do not determine a plane. The third is derived from the line's start and the
    // camera's position and focal point, so the plane depends on the view at the moment the
    // drawing ends.
    vtkCamera* camera = mainRenderer()->GetActiveCamera();
    std::array<double, 3> position{};
    std::array<double, 3> focal{};
    camera->GetPosition(position.data());
    camera->GetFocalPoint(focal.data());
    mesh::PlaneHandler* planes = refs_.meshModule->planeHandler();
    // The new plane replaces plane 0, so its predecessor must leave the scene with it.
    if (auto previous = planes->planes.find(0); previous != planes->planes.end() && previous->second) {
        mainRenderer()->RemoveActor(previous->second->mesh->actor);
    }
    planes->setPlane(0, start, end, viewport::drawnPlaneDepthPoint(start, position, focal));
    mainRenderer()->AddActor(planes->planes[0]->mesh->actor);
    // The ends were copied into start and end above, so the helper line is no longer needed once
    // the plane is in the scene.
    removeDrawingLine();
}

// Null when there is no container, when the product lacks the tool, or when the object under that
// id does not implement the interface.
viewport::IAlignmentRingTool* ToolSystem::alignmentTool() const
{
    return refs_.tools ? refs_.tools->getTool<viewport::IAlignmentRingTool>(core::ToolAlignment) : nullptr;
}

viewport::IHeadAlignmentRingTool* ToolSystem::headAlignmentTool() const
{
    return refs_.tools ? dynamic_cast<viewport::IHeadAlignmentRingTool*>(refs_.tools->findTool(core::ToolHeadAlignment))
                       : nullptr;
}

// Asks the tool manager, not the interactor style's mode. Without a manager the answer is false
// and ring events go to the ordinary alignment tool.
bool ToolSystem::headAlignmentActive() const
{
    return refs_.toolManager && refs_.toolManager->activeTool() == core::ToolHeadAlignment;
}

// Called right before a ring drag begins, so the drag acts on the actor the default mesh has now.
// The head markers are handed over too because they turn with the mesh. When there is no default
// mesh the tool keeps its earlier target. A template serves both ring tool interfaces, which offer
// the same two setters.
template <typename RingTool> void ToolSystem::targetWorkingMesh(RingTool& tool) const
{
    if (!refs_.meshModule || !refs_.meshModule->meshHandler()) {
        return;
    }
    if (mesh::Mesh* mesh = refs_.meshModule->meshHandler()->getMesh("default")) {
        tool.setTargetActor(mesh->actor);
        tool.setHeadMarkerHandler(refs_.meshModule->headMarkerHandler());
    }
}

// Publishes a request and does not draw by itself; without a bus nothing is redrawn.
void ToolSystem::renderView() const
{
    if (bus_) {
        bus_->publish(mesh::RenderRequestedEvent{});
    }
}

// The mode decides who gets the press: head slices and head alignment have their own handlers, and
// the rest of this method serves the ordinary alignment tool while its rings are shown. In any
// other mode the press is ignored here.
void ToolSystem::onClickedOnObject(double x, double y)
{
    viewport::CustomInteractorStyle* style = router();
    if (style && style->mode() == core::ToolHeadSlices) {
        grabSlicerLine(x, y);
        return;
    }
    if (style && style->mode() == core::ToolHeadAlignment) {
        grabHeadAlignmentRing(x, y);
        return;
    }
    viewport::IAlignmentRingTool* tool = alignmentTool();
    if (!style || style->mode() != core::ToolAlignment || !refs_.meshModule || !tool || !tool->ringsShown()) {
        return;
    }
    const int ring = tool->pickRotationRing(int(x), int(y), mainRenderer());
    // -1 means that no ring lies under the cursor.
    if (ring == -1) {
        return;
    }
    // The rotation could not be recorded while the history is busy: leave the press to
    // the camera instead of turning the mesh. A router that picked the ring itself has
    // already stored it; forget it so that the next move does not start the drag anyway.
    if (refs_.commandManager && refs_.commandManager->rejectIfBusy("alignmentRingRotation")) {
        style->setGrabbedAlignmentRing(-1);
        style->setGrabbedHeadAlignmentRing(-1);
        return;
    }
    mesh::Mesh* mesh = refs_.meshModule->meshHandler() ? refs_.meshModule->meshHandler()->getMesh("default") : nullptr;
    // Without a default mesh the drag does not begin here, but the ring is still handed to the
    // style, and a later move can begin the drag. A mesh without an actor ends the press without
    // handing the ring over.
    if (mesh) {
        if (!mesh->actor) {
            return;
        }
        targetWorkingMesh(*tool);
        tool->beginRingDrag(ring, int(x), int(y));
        if (bus_) {
            bus_->publish(mesh::MeshInteractionEvent{0.0, 0.0, 0.0, "alignment_ring_hud", "drag_start"});
        }
    }
    handRingBack(*style, ring);
}

// The style may already have picked a ring for this press; its choice is kept, and the tool is
// asked only when the style holds -1.
void ToolSystem::grabHeadAlignmentRing(double x, double y)
{
    viewport::CustomInteractorStyle* style = router();
    int ring = style ? style->grabbedHeadAlignmentRing() : -1;
    if (!refs_.meshModule) {
        return;
    }
    viewport::IHeadAlignmentRingTool* tool = headAlignmentTool();
    if (ring == -1 && tool) {
        ring = tool->pickRotationRing(int(x), int(y), mainRenderer());
    }
    if (ring == -1) {
        return;
    }
    // Both ring slots are cleared on a refusal, since either could otherwise turn a later move
    // into a drag.
    if (refs_.commandManager && refs_.commandManager->rejectIfBusy("headAlignmentRingRotation")) {
        // The rotation could not be recorded; leave the press to the camera.
        if (style) {
            style->setGrabbedHeadAlignmentRing(-1);
            style->setGrabbedAlignmentRing(-1);
        }
        return;
    }
    if (tool) {
        targetWorkingMesh(*tool);
        tool->beginRingDrag(ring, int(x), int(y));
    }
    if (style) {
        handRingBack(*style, ring);
    }
}

// The style has one slot for head alignment rings and one for ordinary ones. The active tool
// decides which is filled, matching the choice onRingMouseMove makes between the two tools.
void ToolSystem::handRingBack(viewport::CustomInteractorStyle& style, int ring) const
{
    if (!refs_.toolManager) {
        return;
    }
    if (headAlignmentActive()) {
        style.setGrabbedHeadAlignmentRing(ring);
    } else {
        style.setGrabbedAlignmentRing(ring);
    }
}

// Without a command manager there is no history that could be busy, so the answer is false.
bool ToolSystem::historyBusy() const
{
    return refs_.commandManager && refs_.commandManager->isBusy();
}

// Moves go to the head alignment tool when that is active, otherwise to the ordinary one. Both
// paths begin the drag themselves if the press did not.
void ToolSystem::onRingMouseMove(int ring, double x, double y)
{
    if (!refs_.tools) {
        return;
    }
    if (headAlignmentActive()) {
        viewport::IHeadAlignmentRingTool* headTool = headAlignmentTool();
        if (!headTool) {
            return;
        }
        if (!headTool->ringDragging()) {
            // A drag cannot begin while the history is busy. The move is dropped, and the next one
            // tries again.
            if (historyBusy()) {
                return;
            }
            targetWorkingMesh(*headTool);
            headTool->beginRingDrag(ring, int(x), int(y));
        }
        headTool->dragRing(int(x), int(y));
        renderView();
        return;
    }
    viewport::IAlignmentRingTool* tool = alignmentTool();
    if (!tool) {
        return;
    }
    const bool alignmentActive = refs_.toolManager && refs_.toolManager->activeTool() == core::ToolAlignment;
    // With the alignment tool active and its rings shown, a move may begin a drag or continue one.
    // In any other state it may only continue a running drag on the same ring: with activeAxis()
    // at 1, a move for ring 2 is ignored.
    if (alignmentActive && tool->ringsShown()) {
        if (!tool->dragging()) {
            if (historyBusy()) {
                return;
            }
            targetWorkingMesh(*tool);
            tool->beginRingDrag(ring, int(x), int(y));
        }
    } else if (!tool->dragging() || tool->activeAxis() != ring) {
        return;
    }
    tool->dragRing(int(x), int(y));
    renderView();
}

// Ends a ring drag. For head alignment the tool finishes by itself and no command is made here.
// For ordinary alignment the command and the copies needed for a rollback are prepared first, then
// the drag is finished, and then the command is offered to the history.
void ToolSystem::onAlignRingRotationStopped()
{
    if (!refs_.tools) {
        return;
    }
    if (headAlignmentActive()) {
        if (viewport::IHeadAlignmentRingTool* headTool = headAlignmentTool()) {
            headTool->endRingDrag();
        }
        renderView();
        return;
    }
    viewport::IAlignmentRingTool* tool = alignmentTool();
    if (!tool) {
        return;
    }
    std::unique_ptr<mesh::RingAlignmentCommand> command;
    vtkSmartPointer<vtkPolyData> meshBefore;
    mesh::HeadMarkerHandler* headMarkers = refs_.meshModule ? refs_.meshModule->headMarkerHandler() : nullptr;
    mesh::HeadMarkerSnapshot headMarkersBefore;
    vtkActor* target = tool->targetActor();
    // If any of these is missing the rotation still finishes, but without an undo step.
    if (refs_.markerObject && refs_.commandManager && target && refs_.view && refs_.view->sceneView()) {
        // Must be built before finishRingDrag(), while the target is still in the state the drag
        // left it in.
        command =
            std::make_unique<mesh::RingAlignmentCommand>(target, refs_.view->sceneView(), &refs_.view->bodyPreview());
        if (auto* mapper = vtkPolyDataMapper::SafeDownCast(target->GetMapper()); mapper && mapper->GetInput()) {
            meshBefore = vtkSmartPointer<vtkPolyData>::New();
            // A deep copy is needed, because a shallow one would share its point arrays with the
            // mesh that is about to change.
            meshBefore->DeepCopy(mapper->GetInput());
        }
        headMarkersBefore = mesh::takeHeadMarkerSnapshot(headMarkers);
    }
    tool->finishRingDrag();
    // The order of the conditions matters: the command is executed whenever there is one, and
    // meshBefore is tested last because it only decides whether a refused rotation can be taken
    // back.
    if (command && !refs_.commandManager->executeCommand(std::move(command)) && meshBefore) {
        // Refused: a rotation without its undo step would be lost history, so take it back
        // from the mesh and from the head markers that turned with it.
        if (auto* mapper = vtkPolyDataMapper::SafeDownCast(target->GetMapper()); mapper && mapper->GetInput()) {
            // The old data is copied into the existing object instead of replacing it, so whoever
            // holds that object sees the restored mesh. Modified() makes the pipeline pick it up.
            mapper->GetInput()->DeepCopy(meshBefore);
            mapper->GetInput()->Modified();
        }
        mesh::restoreHeadMarkerSnapshot(headMarkers, headMarkersBefore);
    }
    renderView();
}

// Starts dragging one end of a measurement line of the selected slice. Nothing is stored until a
// line has been hit and the history is free, so an early return leaves no half-started drag.
void ToolSystem::grabSlicerLine(double x, double y)
{
    viewport::IHeadSliceEditing* editing = refs_.sliceEditing;
    if (!mainRenderer() || !refs_.tools || !editing) {
        return;
    }
    viewport::IHeadSliceEditing::Slice slice;
    const std::int32_t sliceId = editing->selectedSliceId();
    if (sliceId < 0 || !editing->findSlice(sliceId, slice) || !editing->lineEditingEnabled()) {
        return;
    }
    double cursor[3];
    // The cursor is projected onto the horizontal plane at the slice's height, which lets the
    // picking compare x and y alone.
    if (!viewport::head_slicer_lines::displayToPlaneZ(mainRenderer(), x, y, slice.height, cursor)) {
        return;
    }
    std::vector<viewport::head_slicer_lines::Candidate> candidates;
    for (int kind : {viewport::head_slicer_lines::kAp, viewport::head_slicer_lines::kMl,
                     viewport::head_slicer_lines::kDiagonal1, viewport::head_slicer_lines::kDiagonal2,
                     viewport::head_slicer_lines::kRmin, viewport::head_slicer_lines::kRmax}) {
        // A kind without a line source is left out of the candidates. The kind that is picked
        // therefore has a source, and the one fetched again below can be used without a null test.
        if (vtkLineSource* source = lineSourceOf(slice.lines[kind])) {
            viewport::head_slicer_lines::Candidate candidate;
            candidate.kind = kind;
            candidate.p1[0] = source->GetPoint1()[0];
            candidate.p1[1] = source->GetPoint1()[1];
            candidate.p2[0] = source->GetPoint2()[0];
            candidate.p2[1] = source->GetPoint2()[1];
            candidates.push_back(candidate);
        }
    }
    const viewport::head_slicer_lines::Grab grab =
        viewport::head_slicer_lines::pickLine(cursor[0], cursor[1], candidates);
    if (grab.kind == 0) {
        return;
    }
    // An edit that could not be recorded would be lost from the history: leave the press
    // to the camera while the history is busy.
    if (refs_.commandManager && refs_.commandManager->rejectIfBusy("headSlicerLineDrag")) {
        return;
    }
    vtkActor* actor = slice.lines[grab.kind];
    vtkLineSource* source = lineSourceOf(actor);
    sliceDragIndex_ = sliceId;
    // The ends as they were before the drag serve twice on release: as the old state in the
    // command, and to put the line back if the command is refused.
    source->GetPoint1(sliceStartPoint1_);
    source->GetPoint2(sliceStartPoint2_);
    sliceDragActive_ = true;
    sliceDragLine_ = grab.kind;
    sliceDragEnd_ = grab.end;
    sliceDragActor_ = actor;

    // Unit direction from the first end to the second, fixed for the whole drag. Ends at (-3, -4)
    // and (3, 4) give dx 6, dy 8, length 10 and direction (0.6, 0.8). A line shorter than 1e-9 has
    // no usable direction, so the x axis stands in and a division by zero is avoided.
    const double dx = sliceStartPoint2_[0] - sliceStartPoint1_[0];
    const double dy = sliceStartPoint2_[1] - sliceStartPoint1_[1];
    const double length = std::sqrt(dx * dx + dy * dy);
    sliceDragDirection_[0] = length < 1e-9 ? 1.0 : dx / length;
    sliceDragDirection_[1] = length < 1e-9 ? 0.0 : dy / length;
    sliceDragDirection_[2] = 0.0;

    // End 1 means the first point is moved and the second stays; any other value means the
    // reverse.
    const double* moved = grab.end == 1 ? sliceStartPoint1_ : sliceStartPoint2_;
    const double* fixed = grab.end == 1 ? sliceStartPoint2_ : sliceStartPoint1_;
    sliceFixedEnd_[0] = fixed[0];
    sliceFixedEnd_[1] = fixed[1];
    sliceHeight_ = slice.height;
    // Signed distance of the moved end from the slice centre along the direction. With the line
    // above and the centre at (0, 0), the first end gives -3 * 0.6 - 4 * 0.8 = -5 and side -1, the
    // second gives 5 and side 1. An end practically at the centre counts as side 1.
    const double side =
        (moved[0] - slice.centre[0]) * sliceDragDirection_[0] + (moved[1] - slice.centre[1]) * sliceDragDirection_[1];
    sliceDragSide_ = std::abs(side) < 1e-6 || side >= 0.0 ? 1 : -1;

    // The style and the view need no test here: mainRenderer() was not null, and it is reached
    // through both.
    router()->setSlicerLineGrabbed(true);
    refs_.view->setCursor(Qt::ClosedHandCursor);
}

// Moves the grabbed end while a line drag is active. The slice is fetched again on each move, so
// its current centre and height are used, while direction, side and fixed end stay as the press
// stored them.
void ToolSystem::onHeadSlicerMouseMove(double x, double y)
{
    viewport::IHeadSliceEditing* editing = refs_.sliceEditing;
    if (!sliceDragActive_ || !mainRenderer() || !refs_.tools || !editing) {
        return;
    }
    viewport::IHeadSliceEditing::Slice slice;
    const std::int32_t sliceId = editing->selectedSliceId();
    if (sliceId < 0 || !editing->findSlice(sliceId, slice)) {
        return;
    }
    double cursor[3];
    if (!viewport::head_slicer_lines::displayToPlaneZ(mainRenderer(), x, y, slice.height, cursor)) {
        return;
    }
    // The slot is a callable that returns the slicer; the slot can be empty and the slicer it
    // returns can be null, so both are tested.
    mesh::IHeadSlicer* slicer = editing->slicerSlot() ? editing->slicerSlot()() : nullptr;
    // Guards the call through kLineSetters below, whose entry 0 is null and whose last index is 6.
    if (sliceDragLine_ < 1 || sliceDragLine_ > 6 || !lineSourceOf(sliceDragActor_) || !slicer) {
        return;
    }
    // The cursor's offset from the centre is projected onto the line's direction, so sideways
    // movement has no effect. With the centre at (0, 0), direction (0.6, 0.8) and the cursor at
    // (5, 0), the projection is 3. If dragOffset returns that 3 unchanged, the end moves to (1.8,
    // 2.4).
    const double offset = viewport::head_slicer_lines::dragOffset(
        (cursor[0] - slice.centre[0]) * sliceDragDirection_[0] + (cursor[1] - slice.centre[1]) * sliceDragDirection_[1],
        sliceDragSide_);
    const double moved[3] = {slice.centre[0] + offset * sliceDragDirection_[0],
                             slice.centre[1] + offset * sliceDragDirection_[1], slice.height};
    const double fixed[3] = {sliceFixedEnd_[0], sliceFixedEnd_[1], slice.height};
    // The moved end is passed first, whichever end was grabbed. The view is refreshed only when
    // the setter reports success.
    if ((slicer->*kLineSetters[sliceDragLine_])(sliceId, moved, fixed)) {
        editing->refreshSelectedSliceView();
        renderView();
    }
}

// Also runs for a release that ends no line drag; then it just resets the state and the cursor.
void ToolSystem::onHeadSlicerLeftButtonUp()
{
    if (sliceDragActive_ && sliceDragLine_ != 0 && sliceDragIndex_ >= 0) {
        double point1[3] = {0.0, 0.0, 0.0};
        double point2[3] = {0.0, 0.0, 0.0};
        // The final ends are read from the line itself, so the command records what the last
        // successful move produced and not the raw cursor position.
        if (vtkLineSource* source = lineSourceOf(sliceDragActor_)) {
            source->GetPoint1(point1);
            source->GetPoint2(point2);
        }
        viewport::IHeadSliceEditing* editing = refs_.sliceEditing;
        mesh::HeadSlicerSlot slot = editing ? editing->slicerSlot() : mesh::HeadSlicerSlot{};
        mesh::IHeadSlicer* slicer = slot ? slot() : nullptr;
        if (refs_.markerObject && refs_.commandManager && refs_.tools && slicer) {
            // The command receives the slot and not the slicer pointer, so it does not depend on
            // the pointer fetched here.
            auto command = std::make_unique<mesh::HeadSlicerMeasurementCommand>(
                slot, sliceDragIndex_, kMeasurementTypes[sliceDragLine_], sliceStartPoint1_, sliceStartPoint2_, point1,
                point2);
            if (!refs_.commandManager->executeCommand(std::move(command))) {
                // Refused: put the line back rather than keep an edit the history lacks.
                (slicer->*kLineSetters[sliceDragLine_])(sliceDragIndex_, sliceStartPoint1_, sliceStartPoint2_);
                editing->refreshSelectedSliceView();
                renderView();
            }
        }
    }
    // Cleared whether or not a command was made, so that a later move cannot continue the finished
    // drag.
    sliceDragActive_ = false;
    sliceDragLine_ = 0;
    sliceDragEnd_ = 0;
    sliceDragActor_ = nullptr;
    sliceDragIndex_ = -1;
    if (refs_.view) {
        if (viewport::CustomInteractorStyle* style = router()) {
            style->setSlicerLineGrabbed(false);
        }
        // An open hand shows that lines can still be grabbed; otherwise the view returns to its
        // default cursor.
        if (refs_.sliceEditing && refs_.sliceEditing->lineEditingEnabled()) {
            refs_.view->setCursor(Qt::OpenHandCursor);
        } else {
            refs_.view->unsetCursor();
        }
    }
}

void ToolSystem::onActorAddRequested(vtkProp* prop)
{
    if (vtkRenderer* renderer = mainRenderer(); renderer && prop) {
        renderer->AddViewProp(prop);
    }
}

// The marker is added through a command, which puts the step under the control of the history.
void ToolSystem::onMarkerAddRequested(double x, double y, double z)
{
    if (!refs_.markerObject || !refs_.commandManager || !refs_.meshModule || !refs_.view || !refs_.tools) {
        return;
    }
    mesh::MarkerHandler* markers = refs_.meshModule->markerHandler();
    fendral::mesh::ISceneView* scene = refs_.view->sceneView();
    if (!markers || !scene) {
        return;
    }
    // The crop spline is the support tool under key 0. It is null for a product without one and is
    // passed on as it is.
    auto* cropSpline = refs_.tools->getSupportTool<mesh::ICropSpline>(0);
    refs_.commandManager->executeCommand(
        std::make_unique<mesh::MarkerCommand>(markers, scene, cropSpline, std::array<double, 3>{x, y, z}));
}

// Places the head marker type that the head alignment tool has pending at the point of the mesh
// under the cursor. Without a pending type, a default mesh or a hit, nothing is published or
// changed.
void ToolSystem::onHeadMarkerPlaceRequested(double x, double y)
{
    viewport::CustomInteractorStyle* style = router();
    if (!refs_.meshModule || !refs_.view || !refs_.commandManager || !style ||
        style->mode() != core::ToolHeadAlignment || !refs_.tools) {
        return;
    }
    auto* pending = dynamic_cast<viewport::IPendingHeadMarker*>(refs_.tools->findTool(core::ToolHeadAlignment));
    if (!pending || pending->pendingHeadMarkerType() == viewport::IPendingHeadMarker::kNoPendingMarker) {
        return;
    }
    const std::int32_t markerType = pending->pendingHeadMarkerType();
    mesh::MeshHandler* meshes = refs_.meshModule->meshHandler();
    mesh::Mesh* mesh = meshes ? meshes->getMesh("default") : nullptr;
    if (!mesh) {
        return;
    }
    const mesh::MeshPickResult pick = meshes->pickPoint(mesh, x, y, mainRenderer());
    if (!pick.hit) {
        return;
    }
    // Tested after the pick, so a click beside the mesh is not treated as a refused placement, and
    // before the interaction event, so a refused click is not announced.
    if (refs_.commandManager->rejectIfBusy("placeHeadMarker")) {
        return;
    }
    if (bus_) {
        bus_->publish(mesh::MeshInteractionEvent{pick.position[0], pick.position[1], pick.position[2], "head_marker",
                                                 "placement_click"});
    }
    // Recording may drop the oldest entry, so the stack's top tells, not its size.
    auto command = std::make_unique<mesh::PlaceHeadMarkerCommand>(refs_.meshModule->headMarkerHandler(),
                                                                  refs_.view->sceneView(), markerType, pick.position[0],
                                                                  pick.position[1], pick.position[2]);
    // Ownership moves to the command manager in the next call. This pointer is used just to
    // compare addresses and must not be dereferenced, because a refused command may already be
    // gone.
    const core::ICommand* placed = command.get();
    refs_.commandManager->executeCommand(std::move(command));
    const auto& undo = refs_.commandManager->undoStack();
    // If the new command is not on top of the undo stack it was not recorded, and the two events
    // that report a placed marker are held back.
    if (undo.empty() || undo.back().get() != placed || !bus_) {
        return;
    }
    bus_->publish(mesh::AlignmentOperationCompletedEvent{false});
    bus_->publish(viewport::HeadMarkerPlacedEvent{markerType});
}

// Drags a marker over the surface of the default mesh and passes the new marker positions to the
// crop spline. No command is made here.
void ToolSystem::onMarkerMouseMove(std::int32_t markerId, double x, double y)
{
    if (!router() || !refs_.meshModule || !refs_.tools) {
        return;
    }
    mesh::MeshHandler* meshes = refs_.meshModule->meshHandler();
    mesh::Mesh* mesh = meshes ? meshes->getMesh("default") : nullptr;
    const mesh::MeshPickResult pick =
        meshes ? meshes->pickPointOnMesh(mesh, x, y, mainRenderer()) : mesh::MeshPickResult{};
    mesh::MarkerHandler* markers = refs_.meshModule->markerHandler();
    // The marker is looked up only when the cursor hits the mesh; beside the mesh it stays at its
    // last place.
    mesh::Marker* marker = markers && pick.hit ? markers->getMarker(markerId) : nullptr;
    if (!marker || !marker->mesh || !marker->mesh->actor) {
        return;
    }
    vtkActor* actor = marker->mesh->actor;
    // An actor's position is an offset and need not be the centre of its geometry, so the position
    // is shifted by the distance from centre to pick. With position (0, 0, 0), centre (10, 0, 0)
    // and pick (12, 1, 0) the new position is (2, 1, 0), which brings the centre to the picked
    // point.
    const double* centre = actor->GetCenter();
    const double* position = actor->GetPosition();
    actor->SetPosition(position[0] + pick.position[0] - centre[0], position[1] + pick.position[1] - centre[1],
                       position[2] + pick.position[2] - centre[2]);

    // Collected after the move, so the dragged marker contributes its new centre. The whole list
    // is rebuilt in the order of the marker map, and markers without an actor are skipped.
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& [id, each] : markers->markers) {
        if (each && each->mesh && each->mesh->actor) {
            points->InsertNextPoint(each->mesh->actor->GetCenter());
        }
    }
    if (auto* cropSpline = refs_.tools->getSupportTool<mesh::ICropSpline>(0)) {
        cropSpline->setControlPoints(points);
    }
    renderView();
}

} // namespace fendral::workspace
