/*
 * Turns lasso strokes drawn in the main view into sets of mesh point ids, one set per segment, and
 * shows them by painting the vertex colours of the working mesh. Bus events drive it: a stroke
 * becomes an editable polygon, and confirming that replaces the points of the segment picked in
 * the list. Joint points clicked on a segment cut it into child pieces when joint mode is switched
 * off. The painting helpers work from the shared segment list, and a colour snapshot lets points
 * return to their earlier look. A workspace must be selected before the step's predefined segments
 * can be made.
 */
#include "tools/fingers/FingerRotationSelectionHandler.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/InteractiveRenderThrottle.h"
#include "mesh/Mesh.h"
#include "mesh/SceneEvents.h"
#include "tools/MeshEditEvents.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/fingers/FingerRotationEvents.h"
#include "viewport/InputEvents.h"
#include "viewport/NeighbourInputEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <vtkActor.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace fendral::tools::fingers {

namespace fingers = geometry::fingers;

namespace {

// The freehand stroke is resampled to this many vertices, and each of them becomes a handle the
// user can drag.
constexpr int kLassoVertices = 24;
// In display pixels, like the event coordinates. It is twice the drawn handle radius, so a press
// slightly beside a handle still grabs it.
constexpr double kHandleGrabRadius = 12.0;

std::uint8_t clampChannel(int value)
{
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

double boxDiagonal(const core::Vec3& lo, const core::Vec3& hi)
{
    return core::length(hi - lo);
}

} // namespace

// The modulo in nextColour relies on there being exactly six entries here.
const std::array<std::array<std::uint8_t, 3>, 6> FingerRotationSelectionHandler::kPalette = {
    {{45, 212, 191}, {59, 130, 246}, {249, 115, 22}, {248, 113, 113}, {16, 185, 129}, {168, 85, 247}}};

FingerRotationSelectionHandler::FingerRotationSelectionHandler(FingerRotationSelectionDeps deps)
    : deps_(std::move(deps))
{ }

// Subscriptions go first, so that no event reaches the handler while its overlays are being taken
// down. The renderer may already be gone, in which case the overlays are cleared with null.
FingerRotationSelectionHandler::~FingerRotationSelectionHandler()
{
    subscriptions_.clear();
    vtkRenderer* main = renderer();
    lassoOverlay_.clear(main);
    lassoEditOverlay_.clear(main);
    jointMarkers_.clear(main);
}

void FingerRotationSelectionHandler::subscribeEvents()
{
    // Dropping the old subscriptions first makes a second call harmless: without this, each event
    // would be handled twice. The lambdas below capture this, so the subscriptions must not
    // outlive the handler.
    subscriptions_.clear();
    core::EventBus* bus = deps_.bus;
    if (!bus) {
        return;
    }
    const auto add = [this, bus](std::uint64_t id) { subscriptions_.add(bus, id); };
    add(bus->subscribe<viewport::FingerRotationSelectionLassoStartedEvent>(
        [this](viewport::FingerRotationSelectionLassoStartedEvent& e) {
            // Drawing and editing exclude each other: the stroke events are ignored while a
            // polygon is being edited, and the handle events further down are ignored unless one
            // is.
            if (active_ && !lassoEditMode_) {
                startLasso(e.x, e.y);
            }
        }));
    add(bus->subscribe<viewport::FingerRotationSelectionLassoUpdatedEvent>(
        [this](viewport::FingerRotationSelectionLassoUpdatedEvent& e) {
            if (active_ && !lassoEditMode_ && lassoDrawing_) {
                extendLasso(e.x, e.y);
            }
        }));
    add(bus->subscribe<viewport::FingerRotationSelectionLassoFinishedEvent>(
        [this](viewport::FingerRotationSelectionLassoFinishedEvent&) {
            if (active_ && !lassoEditMode_) {
                finishLasso();
            }
        }));
    // Requests about the list itself (remove, add a region, select a region, toggle joint mode)
    // are not tied to active_, unlike the mouse events from the view.
    add(bus->subscribe<FingerRotationSelectionRemoveRequestedEvent>(
        [this](FingerRotationSelectionRemoveRequestedEvent& e) { removeSegment(e.selectionId); }));
    add(bus->subscribe<viewport::FingerRotationLassoEditGrabRequestedEvent>(
        [this](viewport::FingerRotationLassoEditGrabRequestedEvent& e) {
            if (active_ && lassoEditMode_) {
                grabHandle(e.x, e.y);
            }
        }));
    add(bus->subscribe<viewport::FingerRotationLassoEditMoveEvent>(
        [this](viewport::FingerRotationLassoEditMoveEvent& e) {
            if (active_ && lassoEditMode_ && grabbedHandle_ >= 0) {
                moveHandle(e.x, e.y);
            }
        }));
    add(bus->subscribe<viewport::FingerRotationLassoEditReleaseEvent>(
        [this](viewport::FingerRotationLassoEditReleaseEvent&) {
            if (active_ && lassoEditMode_ && grabbedHandle_ >= 0) {
                releaseHandle();
            }
        }));
    add(bus->subscribe<FingerRotationLassoEditConfirmRequestedEvent>(
        [this](FingerRotationLassoEditConfirmRequestedEvent&) {
            if (active_ && lassoEditMode_) {
                confirmLasso();
            }
        }));
    add(bus->subscribe<FingerRotationLassoEditCancelRequestedEvent>(
        [this](FingerRotationLassoEditCancelRequestedEvent&) {
            if (active_ && lassoEditMode_) {
                leaveLassoEditMode();
            }
        }));
    add(bus->subscribe<FingerRotationAddJointModeToggleRequestedEvent>(
        [this](FingerRotationAddJointModeToggleRequestedEvent& e) { toggleAddJointMode(e.enabled, e.targetId); }));
    add(bus->subscribe<FingerRotationAddRegionRequestedEvent>(
        [this](FingerRotationAddRegionRequestedEvent&) { addCustomRegion(); }));
    add(bus->subscribe<viewport::FingerRotationJointPointClickedEvent>(
        [this](viewport::FingerRotationJointPointClickedEvent& e) {
            // A click counts as a joint only while a segment is the target of joint mode, and not
            // during polygon editing.
            if (active_ && addJointSegmentId_ != -1 && !lassoEditMode_) {
                addJointPoint(e.x, e.y);
            }
        }));
    add(bus->subscribe<FingerRotationRegionSelectedEvent>(
        [this](FingerRotationRegionSelectedEvent& e) { selectRegion(e.selectionId); }));
    add(bus->subscribe<workspace::WorkspaceSelectedEvent>(
        [this](workspace::WorkspaceSelectedEvent& e) { selectWorkspace(e.name); }));
    add(bus->subscribe<workspace::StepActiveChangedEvent>([this](workspace::StepActiveChangedEvent& e) {
        if (e.stepKey == "finger_rotation")
            setStepActive(e.active);
    }));
    add(bus->subscribe<DefaultMeshSurfaceReplacedEvent>(
        [this](DefaultMeshSurfaceReplacedEvent&) { onSurfaceReplaced(); }));
}

// Looks the mesh up afresh on each call, since the surface can be replaced between events; callers
// should not keep the pointer beyond the current operation. A mesh without points counts as no
// mesh, so a non-null result has at least one point.
vtkPolyData* FingerRotationSelectionHandler::workingPolyData() const
{
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    vtkPolyData* poly = working ? working->polyData.Get() : nullptr;
    return poly && poly->GetPoints() && poly->GetNumberOfPoints() > 0 ? poly : nullptr;
}

vtkRenderer* FingerRotationSelectionHandler::renderer() const
{
    return deps_.mainRenderer ? deps_.mainRenderer() : nullptr;
}

void FingerRotationSelectionHandler::render()
{
    if (deps_.bus) {
        deps_.bus->publish(mesh::RenderRequestedEvent{});
    }
}

// The pointer leads into segments_, so adding or erasing a segment makes it invalid. Ids are
// handed out from 1 upwards, so looking up -1, the mark for no segment, gives null.
FingerRotationSegment* FingerRotationSelectionHandler::find(std::int32_t id)
{
    for (FingerRotationSegment& segment : segments_) {
        if (segment.id == id) {
            return &segment;
        }
    }
    return nullptr;
}

const FingerRotationSegment* FingerRotationSelectionHandler::find(std::int32_t id) const
{
    // The cast only shares the search loop, which changes nothing, and the result is const again
    // for the caller.
    return const_cast<FingerRotationSelectionHandler*>(this)->find(id);
}

// The counter starts at 1, so the first segment gets entry 0, the sixth entry 5, and the seventh
// entry 0 again. Removing a segment does not give its colour back.
std::array<std::uint8_t, 3> FingerRotationSelectionHandler::nextColour()
{
    const auto colour = kPalette[static_cast<std::size_t>((nextColourNumber_ - 1) % 6)];
    ++nextColourNumber_;
    return colour;
}

// Growing the list may move its elements, so references and pointers to segments taken before this
// call must not be used after it. The event is filled from the parameter and does not depend on
// the list's storage.
void FingerRotationSelectionHandler::appendSegment(FingerRotationSegment segment)
{
    segments_.push_back(segment);
    if (deps_.bus) {
        deps_.bus->publish(FingerRotationSelectionAddedEvent{segment.id, segment.parentId, segment.name,
                                                             segment.colour[0], segment.colour[1], segment.colour[2]});
    }
}

// Reports every segment, changed or not, because one lasso can take points from several segments
// at once. The flag tells whether the segment holds points.
void FingerRotationSelectionHandler::publishContentChanged()
{
    if (!deps_.bus) {
        return;
    }
    for (const FingerRotationSegment& segment : segments_) {
        deps_.bus->publish(FingerRotationSelectionContentChangedEvent{segment.id, !segment.pointIds.empty()});
    }
}

// Ends whichever interaction is under way but leaves the segments and their colours alone. Mode
// events go out only for a mode that was on, so calling this again publishes nothing more. Joint
// points not yet used for a split are dropped here, whereas switching joint mode off by its toggle
// applies them.
void FingerRotationSelectionHandler::deactivate()
{
    active_ = false;
    lassoDrawing_ = false;
    vtkRenderer* main = renderer();
    lassoOverlay_.clear(main);
    if (lassoEditMode_) {
        lassoEditOverlay_.clear(main);
        lassoEditMode_ = false;
        grabbedHandle_ = -1;
        if (deps_.bus) {
            deps_.bus->publish(viewport::FingerRotationLassoEditModeChangedEvent{false});
        }
    }
    if (addJointSegmentId_ != -1) {
        clearJoints();
        addJointSegmentId_ = -1;
        if (deps_.bus) {
            deps_.bus->publish(viewport::FingerRotationAddJointModeChangedEvent{false, -1});
        }
    }
}

// Leaves addJointSegmentId_ as it is: callers that end the mode reset it themselves, and a change
// of target sets the new id.
void FingerRotationSelectionHandler::clearJoints()
{
    jointMarkers_.clear(renderer());
    render();
    jointPoints_.clear();
}

// Starts over for another product: the strategy is replaced, the list emptied and the counters set
// back to 1. The predefined segments are not made here but when the step next becomes active.
void FingerRotationSelectionHandler::selectWorkspace(const std::string& productName)
{
    strategy_ = createFingerRotationSegmentStrategy(productName);
    // The ids are kept aside so that the removal events go out after the reset; a listener that
    // asks the handler during an event then finds the list already empty.
    std::vector<std::int32_t> previous;
    for (const FingerRotationSegment& segment : segments_) {
        previous.push_back(segment.id);
    }
    segments_.clear();
    baseSegmentIds_.clear();
    cascadeOrder_.clear();
    cascadeRootId_ = -1;
    addJointSegmentId_ = -1;
    selectedSegmentId_ = -1;
    nextSegmentId_ = nextColourNumber_ = nextPieceNumber_ = nextCustomNumber_ = 1;
    savedColours_ = nullptr;
    segmentPointCount_ = -1;
    if (deps_.bus) {
        for (std::int32_t id : previous) {
            deps_.bus->publish(FingerRotationSelectionRemovedEvent{id});
        }
    }
}

// Entering the step makes the predefined segments if the list is empty and then paints. On a later
// visit the same segments, with their ids and points, are still there and are just painted again.
// Leaving takes the paint off but keeps the points.
void FingerRotationSelectionHandler::setStepActive(bool active)
{
    if (!active) {
        restoreAllOnLeave();
        return;
    }
    if (segments_.empty() && strategy_) {
        const bool cascades = strategy_->cascadesToDistalSegments();
        for (const FingerRotationSegmentDefinition& definition : strategy_->segmentDefinitions()) {
            FingerRotationSegment segment;
            segment.id = nextSegmentId_++;
            segment.name = core::Lang::s(definition.labelKey.c_str()).toStdString();
            segment.colour = nextColour();
            // Base segments may share points with others, which applyLassoSelection relies on. In
            // a cascading strategy the base is also the root, for which rotationPointIds returns
            // no points.
            if (definition.isBase) {
                baseSegmentIds_.insert(segment.id);
                if (cascades) {
                    cascadeRootId_ = segment.id;
                }
            }
            // The order of the definitions is the order of the chain: whatever follows a segment
            // here turns along with it. Custom regions and split pieces are not entered, so they
            // turn alone.
            if (cascades) {
                cascadeOrder_.push_back(segment.id);
            }
            appendSegment(std::move(segment));
        }
    }
    paintAll();
}

void FingerRotationSelectionHandler::addCustomRegion()
{
    FingerRotationSegment segment;
    segment.id = nextSegmentId_++;
    segment.name = core::Lang::s("finger_rotation_custom_region_fmt")
                       .replace(QStringLiteral("%1"), QString::number(nextCustomNumber_++))
                       .toStdString();
    segment.colour = nextColour();
    // This flag decides what removal does: a custom region leaves the list, while a predefined
    // segment stays in it and is just emptied.
    segment.custom = true;
    appendSegment(std::move(segment));
}

void FingerRotationSelectionHandler::publishStatus(const char* key)
{
    if (deps_.bus) {
        deps_.bus->publish(FingerRotationStatusEvent{core::Lang::s(key).toStdString()});
    }
}

void FingerRotationSelectionHandler::startLasso(double x, double y)
{
    lassoDrawing_ = true;
    if (vtkRenderer* main = renderer()) {
        lassoOverlay_.begin(main, x, y);
        render();
    }
}

// Redraws through the throttle instead of a render request, as this runs for each mouse move. The
// interaction opened here has to be ended, which finishLasso does.
void FingerRotationSelectionHandler::extendLasso(double x, double y)
{
    lassoOverlay_.addPoint(x, y);
    vtkRenderer* main = renderer();
    if (main && main->GetRenderWindow()) {
        mesh::InteractiveRenderThrottle::instance().beginInteractionOn(main->GetRenderWindow(), main);
    }
}

// Turns the finished stroke into an editable polygon. No segment is changed yet; that waits for
// confirmLasso.
void FingerRotationSelectionHandler::finishLasso()
{
    if (!lassoDrawing_) {
        return;
    }
    lassoDrawing_ = false;
    vtkRenderer* main = renderer();
    if (!main) {
        return;
    }
    // Copied, because clearing the overlay on the next line would otherwise take the stroke away.
    const fingers::DisplayPolygon drawn = lassoOverlay_.vertices();
    lassoOverlay_.clear(main);
    auto& throttle = mesh::InteractiveRenderThrottle::instance();
    // Fewer than three points enclose no area. The throttled interaction is ended on this path as
    // well, so that a plain click does not leave it open.
    if (drawn.size() < 3) {
        throttle.endInteraction(main, main->GetRenderWindow());
        return;
    }
    const fingers::DisplayPolygon polygon = fingers::resampleClosedPolygon2D(drawn, kLassoVertices);
    throttle.endInteraction(main, main->GetRenderWindow());
    if (polygon.size() < 3) {
        return;
    }
    // A lasso fills the segment picked in the list: without one it would be confirmed into
    // nothing.
    const FingerRotationSegment* target = find(selectedSegmentId_);
    // A split segment is refused because its pieces hold copies of its points, and new points for
    // the parent would no longer match them. The two cases get different messages.
    if (!target || target->split) {
        publishStatus(target ? "finger_rotation_lasso_on_split" : "finger_rotation_lasso_needs_row");
        render();
        return;
    }
    lassoEditOverlay_.begin(main, polygon);
    lassoEditMode_ = true;
    grabbedHandle_ = -1;
    if (deps_.bus) {
        deps_.bus->publish(viewport::FingerRotationLassoEditModeChangedEvent{true});
    }
    render();
}

// A press that misses the handles leaves grabbedHandle_ at -1, and the move and release events
// that follow are then ignored by their subscriptions.
void FingerRotationSelectionHandler::grabHandle(double x, double y)
{
    grabbedHandle_ = lassoEditOverlay_.handleAt(x, y, kHandleGrabRadius);
    if (grabbedHandle_ >= 0) {
        lassoEditOverlay_.setHighlightedHandle(grabbedHandle_);
        render();
    }
}

// Expects a grabbed handle, which the subscription checks before calling. Like extendLasso it
// draws through the throttle, and releaseHandle ends that interaction.
void FingerRotationSelectionHandler::moveHandle(double x, double y)
{
    lassoEditOverlay_.moveHandle(grabbedHandle_, x, y);
    vtkRenderer* main = renderer();
    if (main && main->GetRenderWindow()) {
        mesh::InteractiveRenderThrottle::instance().beginInteractionOn(main->GetRenderWindow(), main);
    }
}

void FingerRotationSelectionHandler::releaseHandle()
{
    grabbedHandle_ = -1;
    lassoEditOverlay_.setHighlightedHandle(-1);
    vtkRenderer* main = renderer();
    if (main) {
        mesh::InteractiveRenderThrottle::instance().endInteraction(main, main->GetRenderWindow());
    }
}

void FingerRotationSelectionHandler::confirmLasso()
{
    // The vertices are copied before edit mode is left, since leaving clears the overlay that
    // holds them.
    const fingers::DisplayPolygon polygon = lassoEditOverlay_.vertices();
    leaveLassoEditMode();
    if (polygon.size() >= 3) {
        applyLassoSelection(polygon);
    }
}

// Shared by cancel and confirm. Cancelling ends here, so the segment keeps the points it had
// before the stroke.
void FingerRotationSelectionHandler::leaveLassoEditMode()
{
    lassoEditOverlay_.clear(renderer());
    lassoEditMode_ = false;
    grabbedHandle_ = -1;
    if (deps_.bus) {
        deps_.bus->publish(viewport::FingerRotationLassoEditModeChangedEvent{false});
    }
    render();
}

// Replaces the target's points with those inside the polygon; it does not add to them. An empty
// result leaves the old points in place and only shows a message.
void FingerRotationSelectionHandler::applyLassoSelection(const fingers::DisplayPolygon& polygon)
{
    vtkRenderer* main = renderer();
    vtkPolyData* poly = workingPolyData();
    // The target is looked up again because another row can be picked while the polygon is being
    // edited; the polygon goes to the row selected at confirmation.
    FingerRotationSegment* target = find(selectedSegmentId_);
    if (!main || !poly || !target || target->split) {
        return;
    }
    const std::vector<vtkIdType> inside = fingers::selectPointsInLasso(poly, main, polygon);
    if (inside.empty()) {
        publishStatus("finger_rotation_lasso_empty");
        return;
    }
    // The order matters: the snapshot needs a colour array to copy, and it must be taken before
    // any segment colour is painted into that array.
    ensureColourArray();
    saveColours();
    // Segments other than base ones do not share points through a lasso: the new target takes its
    // points away from them. With A = {1, 2, 3} and a lasso on B giving {3, 4}, A keeps {1, 2}.
    // Base segments neither lose points here nor take any from others, so they may overlap the
    // rest.
    if (baseSegmentIds_.count(target->id) == 0) {
        const std::unordered_set<vtkIdType> taken(inside.begin(), inside.end());
        for (FingerRotationSegment& other : segments_) {
            if (other.id == target->id || baseSegmentIds_.count(other.id) != 0) {
                continue;
            }
            auto& ids = other.pointIds;
            ids.erase(std::remove_if(ids.begin(), ids.end(), [&](vtkIdType id) { return taken.count(id) != 0; }),
                      ids.end());
        }
    }
    const std::vector<vtkIdType> old = std::move(target->pointIds);
    target->pointIds = inside;
    // Remembers which surface the ids belong to, by its point count, for the check in
    // onSurfaceReplaced.
    segmentPointCount_ = poly->GetNumberOfPoints();
    // The old points go back to their saved colours before everything is painted. The other way
    // round, points in both the old and the new set would lose the segment colour again.
    restoreColours(old);
    paintAll();
    publishContentChanged();
}

// Switching on checks the target and starts collecting joints; switching off applies the collected
// joints to the segment. When switching off, the given targetId is not used, as the mode remembers
// its own target.
void FingerRotationSelectionHandler::toggleAddJointMode(bool enabled, std::int32_t targetId)
{
    if (enabled) {
        if (lassoEditMode_) {
            return;
        }
        const FingerRotationSegment* target = find(targetId);
        if (!target || target->split || target->pointIds.empty()) {
            // A joint divides the points a finger already holds: with none, every click on the
            // mesh would be ignored without a word.
            if (deps_.bus) {
                deps_.bus->publish(viewport::FingerRotationAddJointModeChangedEvent{false, targetId});
            }
            publishStatus(target && target->split ? "finger_rotation_joint_on_split"
                                                  : "finger_rotation_joint_needs_lasso");
            return;
        }
        // Joints belong to one segment, so a change of target drops those collected so far.
        // Switching on again for the same segment keeps them.
        if (addJointSegmentId_ != -1 && addJointSegmentId_ != targetId) {
            clearJoints();
        }
        addJointSegmentId_ = targetId;
        if (deps_.bus) {
            deps_.bus->publish(viewport::FingerRotationAddJointModeChangedEvent{true, targetId});
        }
        return;
    }
    if (addJointSegmentId_ == -1) {
        return;
    }
    FingerRotationSegment* segment = find(addJointSegmentId_);
    // The split reads jointPoints_, so it has to run before clearJoints. It also grows the segment
    // list, after which this segment pointer must not be used.
    if (!jointPoints_.empty() && segment && !segment->split && !segment->pointIds.empty()) {
        splitSegment(*segment);
        render();
    }
    clearJoints();
    const std::int32_t previous = addJointSegmentId_;
    addJointSegmentId_ = -1;
    if (deps_.bus) {
        deps_.bus->publish(viewport::FingerRotationAddJointModeChangedEvent{false, previous});
    }
}

// Records a joint if the click hits the surface on or close to the target segment. Clicks
// elsewhere are ignored without a message.
void FingerRotationSelectionHandler::addJointPoint(double x, double y)
{
    vtkRenderer* main = renderer();
    vtkPolyData* poly = workingPolyData();
    const FingerRotationSegment* target = find(addJointSegmentId_);
    if (!main || !poly || !target || target->split || target->pointIds.empty()) {
        return;
    }
    core::Vec3 world;
    if (!fingers::pickSurfacePoint(main, x, y, world)) {
        return;
    }
    const vtkIdType nearest = fingers::nearestSegmentPoint(poly, world, target->pointIds);
    if (nearest < 0) {
        return;
    }
    double b[6];
    poly->GetBounds(b);
    // The nearest segment point can be far from the click, so its distance is limited to 4 % of
    // the mesh's box diagonal, but at least 1. A diagonal of 100 allows 4 units; one of 20 would
    // give 0.8 and so allows 1. GetBounds delivers min and max in turn for each axis, hence the
    // alternating indices.
    const double tolerance = std::max(1.0, 0.04 * boxDiagonal({b[0], b[2], b[4]}, {b[1], b[3], b[5]}));
    double p[3];
    poly->GetPoint(nearest, p);
    if (core::distance(world, {p[0], p[1], p[2]}) > tolerance) {
        return;
    }
    jointPoints_.push_back(world);
    // Starting with the corners reversed lets the first valid point set both of them.
    core::Vec3 lo{1e18, 1e18, 1e18};
    core::Vec3 hi{-1e18, -1e18, -1e18};
    for (vtkIdType id : target->pointIds) {
        if (id < 0 || id >= poly->GetNumberOfPoints()) {
            continue;
        }
        poly->GetPoint(id, p);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    // The marker grows with the segment, not with the whole mesh: a segment diagonal of 40 gives a
    // radius of 0.6, and one of 20 would give 0.3 and is raised to 0.4.
    jointMarkers_.addMarker(main, world, std::max(0.4, 0.015 * boxDiagonal(lo, hi)));
    render();
}

// Cuts a segment at the collected joints into child pieces. The parent stays in the list, marked
// as split and still holding all its points, which is what lets removeSegment undo the split.
void FingerRotationSelectionHandler::splitSegment(FingerRotationSegment& segment)
{
    vtkPolyData* poly = workingPolyData();
    if (!poly) {
        return;
    }
    std::vector<std::vector<vtkIdType>> kept;
    for (auto& group : fingers::splitPointsAtJoints(poly, segment.pointIds, jointPoints_)) {
        // A group as large as the segment means the joints separated nothing. If no smaller group
        // remains, the segment stays unsplit.
        if (!group.empty() && group.size() < segment.pointIds.size()) {
            kept.push_back(std::move(group));
        }
    }
    if (kept.empty()) {
        return;
    }
    segment.split = true;
    const FingerRotationSegment parent = segment; // the list grows below
    std::vector<FingerRotationSegment> pieces;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        FingerRotationSegment piece;
        piece.id = nextSegmentId_++;
        piece.parentId = parent.id;
        // The piece number runs on across all segments: if one segment was split into .1 and .2,
        // the pieces of the next start at .3.
        piece.name = parent.name + "." + std::to_string(nextPieceNumber_++);
        // Pieces are lighter and darker by turns so that neighbours in the list differ. A parent
        // of 249, 115, 22 gives 255, 150, 57 for the first piece and 214, 80, 0 for the second,
        // with clamping at both ends.
        const int shift = k % 2 == 0 ? 35 : -35;
        for (int c = 0; c < 3; ++c) {
            piece.colour[static_cast<std::size_t>(c)] =
                clampChannel(parent.colour[static_cast<std::size_t>(c)] + shift);
        }
        piece.pointIds = std::move(kept[k]);
        paintPoints(piece.pointIds, piece.colour);
        pieces.push_back(std::move(piece));
    }
    markColoursModified();
    // The pieces are appended after all have been built and painted, since appending may move the
    // list that the segment parameter refers to.
    for (FingerRotationSegment& piece : pieces) {
        appendSegment(std::move(piece));
    }
    publishContentChanged();
}

// Removal depends on the kind of segment. A piece takes all its siblings with it and the parent
// becomes whole again; a custom region goes together with its pieces; a predefined segment stays
// in the list without points, and its pieces go.
void FingerRotationSelectionHandler::removeSegment(std::int32_t id)
{
    const FingerRotationSegment* segment = find(id);
    if (!segment) {
        return;
    }
    std::vector<std::int32_t> going;
    std::int32_t emptied = -1;
    std::int32_t parentToRestore = -1;
    if (segment->parentId != -1) {
        parentToRestore = segment->parentId;
        for (const FingerRotationSegment& s : segments_) {
            if (s.parentId == parentToRestore) {
                going.push_back(s.id);
            }
        }
    } else if (segment->custom) {
        going.push_back(id);
        for (const FingerRotationSegment& s : segments_) {
            if (s.parentId == id) {
                going.push_back(s.id);
            }
        }
    } else {
        emptied = id;
        for (const FingerRotationSegment& s : segments_) {
            if (s.parentId == id) {
                going.push_back(s.id);
            }
        }
    }
    const std::unordered_set<std::int32_t> goingSet(going.begin(), going.end());
    vtkPolyData* poly = workingPolyData();
    const vtkIdType n = poly ? poly->GetNumberOfPoints() : 0;
    // The points that lose a segment, each listed once although parent and pieces hold the same
    // ids. They are gathered before the lists are emptied or erased below.
    std::vector<vtkIdType> collected;
    std::unordered_set<vtkIdType> collectedSet;
    for (const FingerRotationSegment& s : segments_) {
        if (goingSet.count(s.id) == 0 && s.id != emptied) {
            continue;
        }
        for (vtkIdType p : s.pointIds) {
            if (p >= 0 && p < n && collectedSet.insert(p).second) {
                collected.push_back(p);
            }
        }
    }
    if (FingerRotationSegment* target = find(emptied)) {
        target->pointIds.clear();
        target->split = false;
        if (addJointSegmentId_ == emptied) {
            clearJoints();
            addJointSegmentId_ = -1;
            if (deps_.bus) {
                deps_.bus->publish(viewport::FingerRotationAddJointModeChangedEvent{false, emptied});
            }
        }
    }
    // Without a usable colour array the list is still updated, and just the repainting is skipped.
    const bool colours = usableColours() != nullptr;
    if (colours) {
        restoreColours(collected);
    }
    segments_.erase(std::remove_if(segments_.begin(), segments_.end(),
                                   [&](const FingerRotationSegment& s) { return goingSet.count(s.id) != 0; }),
                    segments_.end());
    if (colours) {
        // Segments that remain may share some of these points, a base segment for example.
        // Restoring has just wiped their colour there, so exactly the shared points are painted
        // again.
        for (const FingerRotationSegment& s : segments_) {
            std::vector<vtkIdType> again;
            for (vtkIdType p : s.pointIds) {
                if (collectedSet.count(p) != 0) {
                    again.push_back(p);
                }
            }
            paintPoints(again, s.colour);
        }
        markColoursModified();
    }
    // Painted in full, as the parent's points had carried the lighter and darker colours of its
    // pieces.
    if (FingerRotationSegment* parent = find(parentToRestore)) {
        parent->split = false;
        paintPoints(parent->pointIds, parent->colour);
        markColoursModified();
    }
    for (std::int32_t gone : going) {
        // Joint mode cannot go on for a segment that no longer exists, so it is ended before that
        // segment's removal is announced.
        if (addJointSegmentId_ == gone) {
            clearJoints();
            addJointSegmentId_ = -1;
            if (deps_.bus) {
                deps_.bus->publish(viewport::FingerRotationAddJointModeChangedEvent{false, gone});
            }
        }
        if (deps_.bus) {
            deps_.bus->publish(FingerRotationSelectionRemovedEvent{gone});
        }
    }
    publishContentChanged();
    render();
}

// Drops all point ids when the new surface has another number of points. With an equal count, or
// before a lasso has been applied (count -1), nothing happens. Predefined and custom segments stay
// as empty rows, while pieces go, since they consist of nothing but their points.
void FingerRotationSelectionHandler::onSurfaceReplaced()
{
    vtkPolyData* poly = workingPolyData();
    const vtkIdType count = poly ? poly->GetNumberOfPoints() : 0;
    if (segmentPointCount_ < 0 || count == segmentPointCount_) {
        return;
    }
    // The ids were taken on another surface: on this one they would name unrelated points.
    std::vector<std::int32_t> pieces;
    for (FingerRotationSegment& segment : segments_) {
        segment.pointIds.clear();
        segment.split = false;
        if (segment.parentId != -1) {
            pieces.push_back(segment.id);
        }
    }
    segments_.erase(std::remove_if(segments_.begin(), segments_.end(),
                                   [](const FingerRotationSegment& s) { return s.parentId != -1; }),
                    segments_.end());
    if (addJointSegmentId_ != -1) {
        clearJoints();
        const std::int32_t previous = addJointSegmentId_;
        addJointSegmentId_ = -1;
        if (deps_.bus) {
            deps_.bus->publish(viewport::FingerRotationAddJointModeChangedEvent{false, previous});
        }
    }
    // The snapshot belongs to the old surface too; the next lasso takes a new one.
    savedColours_ = nullptr;
    segmentPointCount_ = -1;
    if (deps_.bus) {
        for (std::int32_t id : pieces) {
            deps_.bus->publish(FingerRotationSelectionRemovedEvent{id});
        }
        publishContentChanged();
        deps_.bus->publish(FingerRotationStatusEvent{core::Lang::s("finger_rotation_segments_dropped").toStdString()});
    }
}

// The segments after the given one in the chain that hold points. With the order 1, 2, 3, 4 and
// segment 3 empty, asking for 2 gives {4}. An id outside the chain, such as a custom region or a
// piece, gives an empty list.
std::vector<std::int32_t> FingerRotationSelectionHandler::distalSegmentIds(std::int32_t segmentId) const
{
    std::vector<std::int32_t> distal;
    const auto at = std::find(cascadeOrder_.begin(), cascadeOrder_.end(), segmentId);
    if (at == cascadeOrder_.end()) {
        return distal;
    }
    for (auto it = at + 1; it != cascadeOrder_.end(); ++it) {
        const FingerRotationSegment* s = find(*it);
        if (s && !s->pointIds.empty()) {
            distal.push_back(*it);
        }
    }
    return distal;
}

// The points that turn when this segment is rotated. Without cascading these are its own; with it,
// the points of the later segments in the chain join in. An unknown id and the root of the chain
// both give an empty list.
std::vector<vtkIdType> FingerRotationSelectionHandler::rotationPointIds(std::int32_t segmentId) const
{
    const FingerRotationSegment* segment = find(segmentId);
    if (!segment) {
        return {};
    }
    if (!strategy_ || !strategy_->cascadesToDistalSegments()) {
        return segment->pointIds;
    }
    if (segmentId == cascadeRootId_) {
        return {};
    }
    const std::vector<std::int32_t> distal = distalSegmentIds(segmentId);
    if (distal.empty()) {
        return segment->pointIds;
    }
    std::vector<vtkIdType> ids = segment->pointIds;
    std::unordered_set<vtkIdType> seen(ids.begin(), ids.end());
    for (std::int32_t d : distal) {
        // find cannot return null here, as distalSegmentIds has already looked up each of these
        // ids.
        for (vtkIdType p : find(d)->pointIds) {
            // Each added point is taken once, or a rotation that walks the list would turn it
            // twice: own points {5, 6} and a following segment with {6, 7} give {5, 6, 7}.
            if (seen.insert(p).second) {
                ids.push_back(p);
            }
        }
    }
    return ids;
}

// The gate for all painting: the scalars count only as unsigned char RGB with one tuple per point.
// Otherwise this is null and the painting helpers do nothing.
vtkUnsignedCharArray* FingerRotationSelectionHandler::usableColours() const
{
    vtkPolyData* poly = workingPolyData();
    if (!poly) {
        return nullptr;
    }
    auto* colours = vtkUnsignedCharArray::SafeDownCast(poly->GetPointData()->GetScalars());
    return colours && colours->GetNumberOfComponents() == 3 && colours->GetNumberOfTuples() == poly->GetNumberOfPoints()
               ? colours
               : nullptr;
}

// The actor's own colour as bytes, or white without an actor. The channels are clamped and
// rounded, so 0.5 becomes 128.
std::array<std::uint8_t, 3> FingerRotationSelectionHandler::baseColour() const
{
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!working || !working->actor) {
        return {255, 255, 255};
    }
    double c[3];
    working->actor->GetProperty()->GetColor(c);
    std::array<std::uint8_t, 3> result{};
    for (int k = 0; k < 3; ++k) {
        result[static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>(std::lround(std::clamp(c[k], 0.0, 1.0) * 255.0));
    }
    return result;
}

// Gives a mesh without byte colours an array filled with the actor's colour, so that it looks the
// same until a segment is painted. Unsigned char scalars that already exist are left alone.
void FingerRotationSelectionHandler::ensureColourArray()
{
    vtkPolyData* poly = workingPolyData();
    if (!poly || vtkUnsignedCharArray::SafeDownCast(poly->GetPointData()->GetScalars())) {
        return;
    }
    const auto base = baseColour();
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("Colors");
    colours->SetNumberOfComponents(3);
    colours->SetNumberOfTuples(poly->GetNumberOfPoints());
    for (vtkIdType i = 0; i < poly->GetNumberOfPoints(); ++i) {
        colours->SetTypedTuple(i, base.data());
    }
    poly->GetPointData()->SetScalars(colours);
}

void FingerRotationSelectionHandler::saveColours()
{
    vtkUnsignedCharArray* colours = usableColours();
    if (!colours) {
        return;
    }
    // A fitting snapshot is kept, because by the second lasso the array already contains segment
    // colours, and copying it would make those the colours to return to.
    if (!snapshotUsable()) {
        savedColours_ = vtkSmartPointer<vtkUnsignedCharArray>::New();
        savedColours_->DeepCopy(colours);
    }
}

bool FingerRotationSelectionHandler::snapshotUsable() const
{
    vtkPolyData* poly = workingPolyData();
    return poly && savedColours_ && savedColours_->GetNumberOfComponents() == 3 &&
           savedColours_->GetNumberOfTuples() == poly->GetNumberOfPoints();
}

// Puts the given points back to the snapshot, or to the actor's colour where no snapshot fits the
// mesh. Ids outside the array are skipped. Segments that still own some of these points have to be
// painted again afterwards.
void FingerRotationSelectionHandler::restoreColours(const std::vector<vtkIdType>& ids)
{
    vtkUnsignedCharArray* colours = usableColours();
    if (!colours) {
        return;
    }
    const bool fromSnapshot = snapshotUsable();
    const auto base = baseColour();
    const vtkIdType n = colours->GetNumberOfTuples();
    for (vtkIdType id : ids) {
        if (id < 0 || id >= n) {
            continue;
        }
        if (fromSnapshot) {
            // GetPointer counts single values, not tuples: with three components, point 10 starts
            // at value 30.
            colours->SetTypedTuple(id, savedColours_->GetPointer(3 * id));
        } else {
            colours->SetTypedTuple(id, base.data());
        }
    }
    markColoursModified();
}

// Writes the values without announcing the change, so that several segments can be painted in a
// row; the caller must finish with markColoursModified.
void FingerRotationSelectionHandler::paintPoints(const std::vector<vtkIdType>& ids,
                                                 const std::array<std::uint8_t, 3>& colour)
{
    vtkUnsignedCharArray* colours = usableColours();
    if (!colours) {
        return;
    }
    const vtkIdType n = colours->GetNumberOfTuples();
    for (vtkIdType id : ids) {
        if (id >= 0 && id < n) {
            colours->SetTypedTuple(id, colour.data());
        }
    }
}

// SetTypedTuple does not raise the modification time, so without these calls VTK could go on
// drawing the old colours.
void FingerRotationSelectionHandler::markColoursModified()
{
    if (vtkUnsignedCharArray* colours = usableColours()) {
        colours->Modified();
        vtkPolyData* poly = workingPolyData();
        poly->GetPointData()->Modified();
        poly->Modified();
    }
}

// Paints in list order, so where segments share points the later one shows. Pieces are appended
// behind their parent and therefore cover it.
void FingerRotationSelectionHandler::paintAll()
{
    if (segments_.empty() || !usableColours()) {
        return;
    }
    for (const FingerRotationSegment& segment : segments_) {
        paintPoints(segment.pointIds, segment.colour);
    }
    markColoursModified();
    render();
}

// Takes the segment colours off when the step is left. The point ids remain, which is what lets
// paintAll bring the colours back on return. Without a fitting snapshot nothing is changed, as
// there is no fallback to the actor's colour here.
void FingerRotationSelectionHandler::restoreAllOnLeave()
{
    if (segments_.empty() || !usableColours() || !snapshotUsable()) {
        return;
    }
    vtkUnsignedCharArray* colours = usableColours();
    const vtkIdType n = colours->GetNumberOfTuples();
    for (const FingerRotationSegment& segment : segments_) {
        for (vtkIdType id : segment.pointIds) {
            if (id >= 0 && id < n) {
                colours->SetTypedTuple(id, savedColours_->GetPointer(3 * id));
            }
        }
    }
    markColoursModified();
    render();
}

} // namespace fendral::tools::fingers
