/*
 * Lets the user mark two adjoining arcs on one rim loop and fills a bridge surface between them.
 * Three clicks set the start, the shared middle point and the end, while stage_ counts from 1 to
 * 4; at 4 the three points become handles that can be dragged. The two slots store vertex indices
 * into loops_, so they mean something only as long as the rim loops stay the same, and a changed
 * mesh leads to a reset. Preview and apply go through the same build step; apply then merges the
 * bridge into the working mesh through the command history. Events drive all of this, so
 * subscribeEvents must run first.
 */
#include "tools/splint/SplintBridgeHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "geometry/splint/SplintToolIds.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/ViewCellPicker.h"
#include "mesh/ViewCoordinates.h"
#include "tools/MeshEditEvents.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/import/ReplaceWorkingSurfaceCommand.h"
#include "tools/splint/RimOverlayActors.h"
#include "tools/splint/SplintEvents.h"
#include "ui/panels/SplintRequestEvents.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/InputEvents.h"
#include "viewport/VtkWidget.h"
#include "workspace/WorkspaceEvents.h"

#include <vtkActor.h>
#include <vtkAppendPolyData.h>
#include <vtkCellPicker.h>
#include <vtkCleanPolyData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <limits>

namespace fendral::tools::splint {

namespace splint = geometry::splint;

namespace {

// Indexed by slot: the first colour is for the first arc and its markers, the second for the
// other.
const geometry::splint::RimVector kSlotColours[2] = {{0.231, 0.51, 0.965}, {0.961, 0.62, 0.043}};

// The bus must not be null. The subscription goes into the handler's own set, so clearing that set
// ends it.
template <typename Event, typename Handler>
void subscribeBridgeEvent(core::BusSubscriptions& subscriptions, core::EventBus* bus, Handler handler)
{
    subscriptions.add(bus, bus->subscribe<Event>(std::move(handler)));
}

// Squared, which is enough for finding the nearest point and saves the root.
double distance2(const geometry::splint::RimVector& a, const geometry::splint::RimVector& b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

} // namespace

SplintBridgeHandler::SplintBridgeHandler(SplintToolDeps deps)
    : deps_(std::move(deps))
{ }

// Null while no preview is shown. The handler keeps ownership, and the pointer goes stale with the
// next preview or reset.
vtkActor* SplintBridgeHandler::previewActor() const
{
    return preview_;
}

// The event callbacks capture this, so the subscriptions end before anything else is taken down.
SplintBridgeHandler::~SplintBridgeHandler()
{
    subscriptions_.clear();
    removeOverlays();
    removeActor(preview_);
}

// Earlier subscriptions are dropped first, so a second call does not make each event arrive twice.
// Without a bus the handler receives no events.
void SplintBridgeHandler::subscribeEvents()
{
    subscriptions_.clear();
    core::EventBus* bus = deps_.eventBus;
    if (!bus) {
        return;
    }
    auto& subs = subscriptions_;
    subscribeBridgeEvent<ui::BridgeSegmentPickRequestedEvent>(
        subs, bus, [this](ui::BridgeSegmentPickRequestedEvent& e) { requestPick(e.value); });
    subscribeBridgeEvent<viewport::BridgeSegmentClickedEvent>(
        subs, bus, [this](viewport::BridgeSegmentClickedEvent& e) { clicked(e.x, e.y, e.hit, e.position); });
    // The start of a drag just records the handle; the moves that follow read it to know which
    // vertex to shift.
    subscribeBridgeEvent<viewport::BridgePointDragStartedEvent>(
        subs, bus, [this](viewport::BridgePointDragStartedEvent& e) { draggedHandle_ = e.handle; });
    subscribeBridgeEvent<viewport::BridgePointDragMoveEvent>(
        subs, bus, [this](viewport::BridgePointDragMoveEvent& e) { dragMove(e.x, e.y); });
    subscribeBridgeEvent<viewport::BridgePointDragEndEvent>(subs, bus,
                                                            [this](viewport::BridgePointDragEndEvent&) { dragEnd(); });
    subscribeBridgeEvent<ui::SplintBridgePreviewRequestedEvent>(
        subs, bus, [this](ui::SplintBridgePreviewRequestedEvent& e) { preview(e.resolutionN, e.leanStrength); });
    subscribeBridgeEvent<ui::ApplySplintBridgeRequestedEvent>(
        subs, bus, [this](ui::ApplySplintBridgeRequestedEvent& e) { apply(e.resolutionN, e.leanStrength); });
    subscribeBridgeEvent<ui::SplintBridgeClearRequestedEvent>(subs, bus, [this](ui::SplintBridgeClearRequestedEvent&) {
        reset(true);
        render();
    });
    subscribeBridgeEvent<workspace::WorkspaceTeardownEvent>(
        subs, bus, [this](workspace::WorkspaceTeardownEvent&) { reset(true); });
    // The loops are marked stale in either case. Unless the step is suspended, they are read again
    // at once and the selection is dropped, because its vertex indices belong to the old rim.
    const auto meshChanged = [this]() {
        loopsKnown_ = false;
        if (!suspended_) {
            refreshLoops();
            reset(true);
            render();
        }
    };
    subscribeBridgeEvent<mesh::SculptSetTargetMeshEvent>(
        subs, bus, [meshChanged](mesh::SculptSetTargetMeshEvent&) { meshChanged(); });
    subscribeBridgeEvent<DefaultMeshSurfaceReplacedEvent>(
        subs, bus, [meshChanged](DefaultMeshSurfaceReplacedEvent&) { meshChanged(); });
    subscribeBridgeEvent<workspace::StepActiveChangedEvent>(subs, bus, [this](workspace::StepActiveChangedEvent& e) {
        if (e.stepKey == "splint_bridge")
            setStepActive(e.active);
    });
}

void SplintBridgeHandler::render()
{
    renderRegionTool(deps_);
}

// Called before the loops are used, so that indices and positions match the current mesh. A new
// extraction replaces loops_, so pointers and references into it must be taken after this call and
// not kept across another one.
void SplintBridgeHandler::refreshLoops()
{
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!working || !working->polyData) {
        loops_.clear();
        loopsKnown_ = false;
        return;
    }
    const splint::GeometryStamp stamp = splint::geometryStamp(working->polyData);
    // Extraction is skipped while the geometry stamp is the same. An empty result does not count
    // as known, so a mesh without rim loops is examined again at each call.
    if (loopsKnown_ && stamp == loopsStamp_ && !loops_.empty()) {
        return;
    }
    loops_ = geometry::splint::extractRimLoops(working->polyData);
    loopsStamp_ = stamp;
    loopsKnown_ = true;
}

// The loop index must be valid, as it is not checked here. Gives -1 for a loop without points; of
// several equally near vertices the first one wins.
vtkIdType SplintBridgeHandler::nearestOnLoop(int loop, const geometry::splint::RimVector& point) const
{
    vtkIdType best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    const geometry::splint::RimLoop& rim = loops_[static_cast<std::size_t>(loop)];
    for (std::size_t k = 0; k < rim.points.size(); ++k) {
        const double d = distance2(rim.points[k], point);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<vtkIdType>(k);
        }
    }
    return best;
}

// Takes the member by reference and sets it to null even if there is no renderer, so a second call
// does nothing.
void SplintBridgeHandler::removeActor(vtkSmartPointer<vtkActor>& actor)
{
    if (actor) {
        if (vtkRenderer* renderer = regionToolRenderer(deps_)) {
            renderer->RemoveActor(actor);
        }
    }
    actor = nullptr;
}

void SplintBridgeHandler::removeOverlays()
{
    for (Slot& slot : slots_) {
        removeActor(slot.arc);
        removeActor(slot.startMarker);
        removeActor(slot.endMarker);
    }
}

// The old arc is removed before the checks, so a slot that lacks an end shows no arc.
void SplintBridgeHandler::drawArc(int slotIndex)
{
    Slot& slot = slots_[slotIndex];
    removeActor(slot.arc);
    vtkRenderer* renderer = regionToolRenderer(deps_);
    if (!renderer || !validLoop(slot.loopIndex) || slot.startVertex < 0 || slot.endVertex < 0) {
        return;
    }
    slot.arc = makeRimLineActor(geometry::splint::rimArcPolyline(loops_[static_cast<std::size_t>(slot.loopIndex)],
                                                                 slot.startVertex, slot.endVertex, slot.forward),
                                kSlotColours[slotIndex], 4.5);
    // The actor is null if no polyline came back for the arc.
    if (slot.arc) {
        renderer->AddActor(slot.arc);
    }
}

// The checks come before the removal here, so a call with an unset vertex leaves the present
// marker alone.
void SplintBridgeHandler::drawMarker(int slotIndex, bool start)
{
    Slot& slot = slots_[slotIndex];
    vtkSmartPointer<vtkActor>& marker = start ? slot.startMarker : slot.endMarker;
    const vtkIdType k = start ? slot.startVertex : slot.endVertex;
    vtkRenderer* renderer = regionToolRenderer(deps_);
    if (!renderer || !validLoop(slot.loopIndex) || k < 0 ||
        k >= static_cast<vtkIdType>(loops_[static_cast<std::size_t>(slot.loopIndex)].points.size())) {
        return;
    }
    removeActor(marker);
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    // The marker grows with the mesh: a length scale of 0.4 gives a radius of 0.6. The lower bound
    // keeps the radius above zero, since makeRimMarkerActor returns null at zero.
    const double radius =
        std::max(1.5 * geometry::splint::meshLengthScale(working ? working->polyData.Get() : nullptr), 0.0005);
    marker = makeRimMarkerActor(loops_[static_cast<std::size_t>(slot.loopIndex)].points[static_cast<std::size_t>(k)],
                                radius, kSlotColours[slotIndex]);
    if (marker) {
        renderer->AddActor(marker);
    }
}

// Copies the handle positions into the interactor style, which does not see the slots. It has to
// run after every change of stage_ or of a slot vertex, or the style would go on using old
// positions.
void SplintBridgeHandler::syncHandles()
{
    viewport::CustomInteractorStyle* style = deps_.view ? deps_.view->interactorStyle() : nullptr;
    if (!style) {
        return;
    }
    viewport::BridgeHandleDrag& drag = style->bridgeHandleDrag;
    drag.enabled = stage_ == 4;
    // Leaving stage 4 also ends a drag in progress, so that the style does not hold on to a handle
    // that is gone.
    if (!drag.enabled) {
        drag.dragging = false;
        drag.handle = -1;
    }
    // Three handles serve four arc ends, because the end of the first arc and the start of the
    // second are the same vertex. The order here fixes the numbers that dragMove tests: 0 start, 1
    // shared point, 2 end.
    const std::pair<int, vtkIdType> handles[3] = {{slots_[0].loopIndex, slots_[0].startVertex},
                                                  {slots_[0].loopIndex, slots_[0].endVertex},
                                                  {slots_[1].loopIndex, slots_[1].endVertex}};
    for (int h = 0; h < 3; ++h) {
        const auto [loop, vertex] = handles[h];
        const bool valid = drag.enabled && validLoop(loop) && vertex >= 0 &&
                           vertex < static_cast<vtkIdType>(loops_[static_cast<std::size_t>(loop)].points.size());
        drag.handles[static_cast<std::size_t>(h)].valid = valid;
        if (valid) {
            drag.handles[static_cast<std::size_t>(h)].position =
                loops_[static_cast<std::size_t>(loop)].points[static_cast<std::size_t>(vertex)];
        }
    }
}

// Value 1 starts a new selection and clears both slots; other values change the stage and keep
// what is selected. The preview goes in each case. Value 0 switches the picker tool off.
void SplintBridgeHandler::requestPick(int value)
{
    stage_ = value;
    refreshLoops();
    removeActor(preview_);
    if (value == 1) {
        removeOverlays();
        for (Slot& slot : slots_) {
            slot.loopIndex = -1;
            slot.startVertex = slot.endVertex = -1;
            slot.forward = true;
        }
    }
    draggedHandle_ = -1;
    syncHandles();
    render();
    if (deps_.eventBus) {
        deps_.eventBus->publish(core::SetActiveToolEvent{stage_ != 0 ? core::ToolSplintBridgePicker : core::ToolNone});
    }
}

// Takes a point in mesh coordinates and moves the selection on by one stage. The nearest rim
// vertex is used however far away it is; limiting the distance is left to clicked.
void SplintBridgeHandler::picked(const geometry::splint::RimVector& point)
{
    if (stage_ < 1 || stage_ > 3) {
        return;
    }
    refreshLoops();
    if (loops_.empty()) {
        return;
    }
    int loopHit = -1;
    vtkIdType vertexHit = -1;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t e = 0; e < loops_.size(); ++e) {
        for (std::size_t d = 0; d < loops_[e].points.size(); ++d) {
            const double dist = distance2(loops_[e].points[d], point);
            if (dist < best) {
                best = dist;
                loopHit = static_cast<int>(e);
                vertexHit = static_cast<vtkIdType>(d);
            }
        }
    }
    // The first click may choose any loop. The later ones are bound to that loop.
    if (stage_ == 1) {
        slots_[0].loopIndex = loopHit;
        slots_[0].startVertex = vertexHit;
        slots_[0].endVertex = -1;
        slots_[0].forward = true;
        drawMarker(0, true);
        render();
        stage_ = 2;
        return;
    }
    Slot& slot = slots_[stage_ == 2 ? 0 : 1];
    // If the nearest vertex belongs to another loop, the nearest one on the slot's own loop is
    // taken instead, so an arc never joins two loops.
    const vtkIdType vertex = loopHit == slot.loopIndex ? vertexHit : nearestOnLoop(slot.loopIndex, point);
    // Start and end on one vertex would give no arc. The click is ignored and the stage stays, so
    // the user can click again.
    if (vertex == slot.startVertex) {
        return;
    }
    const geometry::splint::RimLoop& loop = loops_[static_cast<std::size_t>(slot.loopIndex)];
    slot.endVertex = vertex;
    // Two vertices on a closed loop are joined by two arcs; the shorter one is chosen.
    slot.forward = geometry::splint::isForwardArcShorter(loop, slot.startVertex, vertex);
    if (stage_ == 2) {
        drawMarker(0, false);
        drawArc(0);
        // The second arc starts where the first one ends. Clicks on vertices 10, 40 and 70 give
        // the arcs 10 to 40 and 40 to 70.
        slots_[1].loopIndex = slots_[0].loopIndex;
        slots_[1].startVertex = vertex;
        slots_[1].endVertex = -1;
        slots_[1].forward = true;
        drawMarker(1, true);
        render();
        stage_ = 3;
        if (deps_.eventBus) {
            deps_.eventBus->publish(BridgeSegmentSelectedEvent{0, false});
        }
        return;
    }
    drawMarker(1, false);
    drawArc(1);
    // The stage must be set before syncHandles, which enables the handles at stage 4 only.
    stage_ = 4;
    syncHandles();
    render();
    const bool ready = slots_[0].loopIndex >= 0 && slots_[1].loopIndex >= 0 && slots_[0].startVertex >= 0 &&
                       slots_[0].endVertex >= 0 && slots_[1].startVertex >= 0 && slots_[1].endVertex >= 0;
    if (deps_.eventBus) {
        deps_.eventBus->publish(BridgeSegmentSelectedEvent{1, ready});
    }
}

// Looks for a rim vertex near the click on the screen first and falls back to the surface hit.
// This lets a click beside the mesh still select a rim.
void SplintBridgeHandler::clicked(double x, double y, bool hit, const geometry::splint::RimVector& surfacePoint)
{
    // A rim seen edge on is a line a pixel or two wide: a click on it lands just beside the
    // surface or on the wall behind it as often as on it.
    constexpr double rimSnapPixels = 10.0;
    if (stage_ < 1 || stage_ > 3) {
        return;
    }
    refreshLoops();
    vtkRenderer* renderer = regionToolRenderer(deps_);
    if (loops_.empty() || !renderer) {
        if (hit) {
            picked(surfacePoint);
        }
        return;
    }
    // At stage 1 all loops are searched, which -1 stands for; later just the loop chosen by the
    // first click.
    const int onlyLoop = stage_ == 1 ? -1 : slots_[stage_ == 2 ? 0 : 1].loopIndex;
    // Squared pixels, to match d below. The limit itself counts: a vertex 6 pixels across and 8 up
    // has d = 100 and is accepted.
    double best = rimSnapPixels * rimSnapPixels;
    const geometry::splint::RimVector* nearest = nullptr;
    for (std::size_t e = 0; e < loops_.size(); ++e) {
        if (onlyLoop >= 0 && static_cast<int>(e) != onlyLoop) {
            continue;
        }
        for (const geometry::splint::RimVector& p : loops_[e].points) {
            const core::Vec3 display = mesh::worldToDisplay(renderer, p.data());
            const double d = (display[0] - x) * (display[0] - x) + (display[1] - y) * (display[1] - y);
            if (d <= best) {
                best = d;
                nearest = &p;
            }
        }
    }
    if (nearest) {
        // Copied because picked refreshes the loops, which can replace the storage that nearest
        // points into.
        const geometry::splint::RimVector point = *nearest;
        picked(point);
    } else if (hit) {
        picked(surfacePoint);
    }
}

// Moves the dragged vertex along the rim to the place nearest to the surface point under the
// pointer. If the pointer misses the surface, the handle stays where it was.
void SplintBridgeHandler::dragMove(double x, double y)
{
    if (draggedHandle_ < 0) {
        return;
    }
    refreshLoops();
    vtkRenderer* renderer = regionToolRenderer(deps_);
    if (!validLoop(slots_[0].loopIndex) || !renderer) {
        return;
    }
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!picker_) {
        picker_ = mesh::newViewCellPicker();
        picker_->SetTolerance(0.005);
    }
    if (working && working->polyData && working->polyData->GetNumberOfPoints() > 0) {
        const splint::GeometryStamp stamp = splint::geometryStamp(working->polyData);
        // Building the locator is costly on a large mesh, so it is kept over the moves of a drag
        // and renewed when the geometry stamp changes. The old one is taken out of the picker
        // first, or picks could still meet the former surface.
        if (!locator_ || stamp != locatorStamp_) {
            picker_->RemoveAllLocators();
            locator_ = vtkSmartPointer<vtkStaticCellLocator>::New();
            locator_->SetDataSet(working->polyData);
            locator_->BuildLocator();
            picker_->AddLocator(locator_);
            locatorStamp_ = stamp;
        }
    }
    if (!picker_->Pick(x, y, 0.0, renderer) || picker_->GetCellId() < 0) {
        return;
    }
    double p[3];
    picker_->GetPickPosition(p);
    // Searching the loop of the first slot serves all three handles, since both slots share it.
    const vtkIdType w = nearestOnLoop(slots_[0].loopIndex, {p[0], p[1], p[2]});
    const geometry::splint::RimLoop& loop = loops_[static_cast<std::size_t>(slots_[0].loopIndex)];
    Slot& a = slots_[0];
    Slot& b = slots_[1];
    if (draggedHandle_ == 0) {
        // The two ends of an arc must stay on different vertices, so the handle waits until the
        // pointer has moved past the other end.
        if (w == a.endVertex) {
            return;
        }
        a.startVertex = w;
        a.forward = geometry::splint::isForwardArcShorter(loop, a.startVertex, a.endVertex);
        drawMarker(0, true);
        drawArc(0);
    } else if (draggedHandle_ == 1) {
        if (w == a.startVertex || w == b.endVertex) {
            return;
        }
        // Both slots get the new vertex in one step, so the arcs stay joined. Each arc then
        // chooses its shorter way again, as the move may have changed which one that is.
        a.endVertex = b.startVertex = w;
        a.forward = geometry::splint::isForwardArcShorter(loop, a.startVertex, a.endVertex);
        b.forward = geometry::splint::isForwardArcShorter(loop, b.startVertex, b.endVertex);
        drawMarker(0, false);
        drawMarker(1, true);
        drawArc(0);
        drawArc(1);
    } else if (draggedHandle_ == 2) {
        if (w == b.startVertex) {
            return;
        }
        b.endVertex = w;
        b.forward = geometry::splint::isForwardArcShorter(loop, b.startVertex, b.endVertex);
        drawMarker(1, false);
        drawArc(1);
    } else {
        return;
    }
    // The style holds copies of the positions and needs the new one to find the handle at the next
    // press.
    syncHandles();
    render();
}

// The surface is rebuilt once at the end of a drag, not on each move, and only if a preview was
// showing. It uses the resolution and lean of the last preview request.
void SplintBridgeHandler::dragEnd()
{
    draggedHandle_ = -1;
    if (preview_) {
        preview(resolutionN_, leanStrength_);
    }
}

// The key is translated first and then put into the translated frame text.
std::string SplintBridgeHandler::errorText(const std::string& key) const
{
    return core::Lang::s("splint_bridge_status_error_fmt").arg(core::Lang::s(key.c_str())).toStdString();
}

void SplintBridgeHandler::publishCompleted(bool success, const std::string& text)
{
    if (deps_.eventBus) {
        deps_.eventBus->publish(SplintBridgeCompletedEvent{success, text});
    }
}

// Returns null on failure. The checks made here put a translation key for the reason into
// errorKey, which the callers turn into the status text.
vtkSmartPointer<vtkPolyData> SplintBridgeHandler::build(int resolutionN, double leanStrength, std::string& errorKey)
{
    for (const Slot& slot : slots_) {
        if (slot.loopIndex < 0 || slot.startVertex < 0 || slot.endVertex < 0) {
            errorKey = "splint_bridge_err_select_both";
            return nullptr;
        }
    }
    refreshLoops();
    // The refresh above may have brought in different loops, so the stored indices are tested
    // again before they are used.
    if (!validLoop(slots_[0].loopIndex) || !validLoop(slots_[1].loopIndex)) {
        errorKey = "splint_bridge_err_topology_changed";
        return nullptr;
    }
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!working || !working->polyData) {
        errorKey = "splint_bridge_err_no_mesh";
        return nullptr;
    }
    splint::BridgeInput input;
    // The input borrows pointers into loops_, so the loops must not be refreshed until the surface
    // has been built.
    input.loopA = &loops_[static_cast<std::size_t>(slots_[0].loopIndex)];
    input.loopB = &loops_[static_cast<std::size_t>(slots_[1].loopIndex)];
    input.arcA = {slots_[0].loopIndex, slots_[0].startVertex, slots_[0].endVertex, slots_[0].forward};
    input.arcB = {slots_[1].loopIndex, slots_[1].startVertex, slots_[1].endVertex, slots_[1].forward};
    input.mesh = working->polyData;
    input.resolutionN = resolutionN;
    input.leanStrength = leanStrength;
    return splint::buildBridgeSurface(input, errorKey);
}

void SplintBridgeHandler::preview(int resolutionN, double leanStrength)
{
    // Kept for dragEnd, which repeats the preview with the same values.
    resolutionN_ = resolutionN;
    leanStrength_ = leanStrength;
    std::string errorKey;
    vtkSmartPointer<vtkPolyData> bridge = build(resolutionN, leanStrength, errorKey);
    // The previous preview is removed after this check, so a failed build leaves it on screen.
    if (!bridge) {
        publishCompleted(false, errorText(errorKey));
        return;
    }
    removeActor(preview_);
    if (vtkRenderer* renderer = regionToolRenderer(deps_)) {
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputData(bridge);
        preview_ = vtkSmartPointer<vtkActor>::New();
        preview_->SetMapper(mapper);
        preview_->GetProperty()->SetColor(0.2, 0.85, 0.45);
        preview_->GetProperty()->SetOpacity(0.65);
        preview_->PickableOff();
        renderer->AddActor(preview_);
    }
    render();
    publishCompleted(true, core::Lang::s("splint_bridge_status_preview_ready").toStdString());
}

// The bridge is built anew from the values given here; an earlier preview is neither needed nor
// reused.
void SplintBridgeHandler::apply(int resolutionN, double leanStrength)
{
    std::string errorKey;
    vtkSmartPointer<vtkPolyData> bridge = build(resolutionN, leanStrength, errorKey);
    if (!bridge) {
        publishCompleted(false, errorText(errorKey));
        return;
    }
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!working || !working->polyData) {
        publishCompleted(false, errorText("splint_bridge_err_no_mesh"));
        return;
    }
    vtkSmartPointer<vtkPolyData> before = mesh::deepCopyPolyData(working->polyData);
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(before);
    append->AddInputData(bridge);
    // The result keeps the point precision of the working mesh, whatever the bridge uses. Both
    // parts are then rounded alike, which matters for the exact comparison in the next filter.
    const bool doubles = before->GetPoints() && before->GetPoints()->GetDataType() == VTK_DOUBLE;
    append->SetOutputPointsPrecision(doubles ? vtkAlgorithm::DOUBLE_PRECISION : vtkAlgorithm::SINGLE_PRECISION);
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(append->GetOutputPort());
    // With tolerance 0 only points with identical coordinates are merged. That joins the bridge to
    // the rim where their vertices coincide and does not pull other close vertices together. Point
    // ids can change in this step.
    clean->SetTolerance(0.0);
    clean->Update();
    vtkSmartPointer<vtkPolyData> after = mesh::deepCopyPolyData(clean->GetOutput());
    // The mesh is changed through the command and not directly, so the step goes through the
    // history. Without a command manager nothing is changed and the call counts as failed.
    const bool recorded = deps_.commandManager &&
                          deps_.commandManager->executeCommand(std::make_unique<ReplaceWorkingSurfaceCommand>(
                              deps_.meshModule, regionToolScene(deps_), deps_.eventBus, after, "SplintBridgeCommand"));
    if (!recorded) {
        // The selection and the preview stay, so the same bridge can go in once the history is free.
        publishCompleted(false, core::Lang::s("history_locked_hint").toStdString());
        return;
    }
    // The stored vertices refer to the rim as it was before the bridge, so the selection cannot be
    // kept.
    reset(true);
    render();
    publishCompleted(true, core::Lang::s("splint_bridge_status_applied").toStdString());
}

// Does not render; a caller that wants the change on screen at once must do so itself. With
// publish set, listeners get slot -1 and not ready, meaning that nothing is selected.
void SplintBridgeHandler::reset(bool publish)
{
    removeOverlays();
    removeActor(preview_);
    for (Slot& slot : slots_) {
        slot.loopIndex = -1;
        slot.startVertex = slot.endVertex = -1;
        slot.forward = true;
    }
    stage_ = 0;
    draggedHandle_ = -1;
    // Runs after stage_ is back to 0, so the handles are switched off along with the selection.
    syncHandles();
    if (publish && deps_.eventBus) {
        deps_.eventBus->publish(BridgeSegmentSelectedEvent{-1, false});
    }
}

// Leaving the step hides the arcs, the markers and the preview, while the slots are not cleared
// here. The suspended_ flag makes a repeated leave do this work once and tells the mesh change
// callback to hold back.
void SplintBridgeHandler::setStepActive(bool active)
{
    if (active) {
        activate();
        suspended_ = false;
        return;
    }
    deactivate();
    if (!suspended_) {
        suspended_ = true;
        removeOverlays();
        removeActor(preview_);
        render();
    }
}

} // namespace fendral::tools::splint
