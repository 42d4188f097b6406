/*
 * Turns ring drags, typed angles, resets and apply requests into rotations of finger segments on
 * the working mesh, with one rotation record per segment id in states_. An edit runs in a fixed
 * order: snapshot of mesh and records, angle changes that each pose the selected segment, then
 * rebase, gizmo refresh and the recording of an undo step. Drags arrive over the event bus and
 * typed angles through the angle target interface, and both finish in finishDrag. Records name
 * points by index, so they are dropped when the surface comes back with another point count.
 */
#include "tools/fingers/FingerRotationHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/BodyPreview.h"
#include "mesh/Mesh.h"
#include "mesh/SceneEvents.h"
#include "mesh/ViewCoordinates.h"
#include "tools/MeshEditEvents.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/fingers/FingerRotationDragCommand.h"
#include "tools/fingers/FingerRotationEvents.h"
#include "tools/fingers/FingerRotationSelectionHandler.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/GizmoAngleTargetRegistry.h"
#include "viewport/GizmoReadoutStrategies.h"
#include "viewport/InputEvents.h"
#include "viewport/RotationAngleOverlay.h"

#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>

#include <cmath>

namespace fendral::tools::fingers {

namespace fingers = geometry::fingers;

namespace {

constexpr double kDegrees = 180.0 / M_PI;
constexpr double kRadians = M_PI / 180.0;

vtkSmartPointer<vtkPolyData> deepCopyOf(vtkPolyData* poly)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(poly);
    return copy;
}

} // namespace

bool displayRay(vtkRenderer* renderer, double x, double y, core::Vec3& origin, core::Vec3& direction)
{
    if (!renderer) {
        return false;
    }
    // Depth 0 lies on the near clipping plane and depth 1 on the far one; joining the two gives
    // the right ray for perspective and parallel views alike.
    const core::Vec3 near = mesh::displayToWorld(renderer, x, y, 0.0);
    const core::Vec3 far = mesh::displayToWorld(renderer, x, y, 1.0);
    origin = near;
    direction = core::normalized(far - near);
    return core::length(direction) > 0.0;
}

FingerRotationHandler::FingerRotationHandler(FingerRotationDeps deps)
    : deps_(std::move(deps))
{
    snap_.reset(0.0);
}

FingerRotationHandler::~FingerRotationHandler()
{
    // Subscriptions go first, so that no event reaches the handler while the rest is taken down.
    subscriptions_.clear();
    viewport::GizmoAngleTargetRegistry::instance().releaseTarget(this);
    if (viewport::CustomInteractorStyle* style = deps_.interactorStyle ? deps_.interactorStyle() : nullptr) {
        // The style keeps a plain pointer to our gizmo, which must not outlive it. It is cleared
        // only when it is still ours, since someone else may have put another gizmo there.
        if (style->fingerRotationGizmo == &gizmo_) {
            style->fingerRotationGizmo = nullptr;
            style->fingerRotationRenderer = nullptr;
        }
    }
    if (angleOverlay_) {
        angleOverlay_->detach();
    }
    gizmo_.hide(nullptr);
}

void FingerRotationHandler::subscribeEvents()
{
    // Clearing first makes a second call harmless; otherwise one event would be handled twice.
    subscriptions_.clear();
    core::EventBus* bus = deps_.bus;
    if (!bus) {
        return;
    }
    const auto add = [this, bus](std::uint64_t id) { subscriptions_.add(bus, id); };
    // Selection, reset and surface replacement also take effect while the step is inactive; the
    // drag and apply callbacks test active_ themselves.
    add(bus->subscribe<FingerRotationRegionSelectedEvent>(
        [this](FingerRotationRegionSelectedEvent& e) { selectSegment(e.selectionId); }));
    add(bus->subscribe<viewport::FingerRotationDragStartedEvent>([this](viewport::FingerRotationDragStartedEvent& e) {
        if (active_) {
            beginDrag(e.x, e.y);
        }
    }));
    add(bus->subscribe<viewport::FingerRotationDragUpdatedEvent>([this](viewport::FingerRotationDragUpdatedEvent& e) {
        if (active_) {
            updateDrag(e.x, e.y);
        }
    }));
    add(bus->subscribe<viewport::FingerRotationDragFinishedEvent>([this](viewport::FingerRotationDragFinishedEvent&) {
        if (active_) {
            finishDrag();
        }
    }));
    add(bus->subscribe<FingerRotationResetRequestedEvent>(
        [this](FingerRotationResetRequestedEvent&) { resetRotation(); }));
    add(bus->subscribe<FingerRotationApplyRequestedEvent>([this, bus](FingerRotationApplyRequestedEvent&) {
        if (active_) {
            const bool applied = applyRotation();
            publishStatus(applied ? "finger_rotation_applied" : "finger_rotation_apply_nothing");
            bus->publish(FingerRotationApplyFinishedEvent{applied});
        }
    }));
    add(bus->subscribe<DefaultMeshSurfaceReplacedEvent>(
        [this](DefaultMeshSurfaceReplacedEvent&) { onSurfaceReplaced(); }));
}

vtkPolyData* FingerRotationHandler::workingPolyData() const
{
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    vtkPolyData* poly = working ? working->polyData.Get() : nullptr;
    // A surface without points counts as no surface, so callers may use GetPoints() of a non-null
    // result without testing it.
    return poly && poly->GetPoints() ? poly : nullptr;
}

vtkRenderer* FingerRotationHandler::renderer() const
{
    return deps_.mainRenderer ? deps_.mainRenderer() : nullptr;
}

void FingerRotationHandler::render()
{
    if (deps_.bus) {
        deps_.bus->publish(mesh::RenderRequestedEvent{});
    }
}

void FingerRotationHandler::publishStatus(const char* key)
{
    if (deps_.bus) {
        // A null key sends an empty text, which beginDrag uses to remove an earlier refusal.
        deps_.bus->publish(FingerRotationStatusEvent{key ? core::Lang::s(key).toStdString() : std::string()});
    }
}

void FingerRotationHandler::activate()
{
    // The flag must be set before refreshGizmo below, which hides the rings while the step is
    // inactive.
    active_ = true;
    if (viewport::CustomInteractorStyle* style = deps_.interactorStyle ? deps_.interactorStyle() : nullptr) {
        style->fingerRotationGizmo = &gizmo_;
        style->fingerRotationRenderer = renderer();
    }
    if (vtkPolyData* mesh = workingPolyData()) {
        // Posing updates a float normal array that is already there and does not create one, so
        // the normals are prepared before the first drag.
        fingers::ensurePointNormals(mesh);
        syncSegmentStates(mesh);
        refreshGizmo(mesh);
    }
}

void FingerRotationHandler::deactivate()
{
    // Only the interaction is taken down. The records and the reset snapshot stay, so a later
    // activate goes on from them and a reset still reaches back to the first edit.
    active_ = false;
    dragging_ = false;
    dragAxis_ = -1;
    gizmo_.hide(renderer());
    viewport::GizmoAngleTargetRegistry::instance().releaseTarget(this);
    if (angleOverlay_) {
        angleOverlay_->hide();
        angleOverlay_->detach();
    }
    if (viewport::CustomInteractorStyle* style = deps_.interactorStyle ? deps_.interactorStyle() : nullptr) {
        style->fingerRotationGizmo = nullptr;
        style->fingerRotationRenderer = nullptr;
    }
    render();
}

// Brings the records in line with the segments: drops those of removed or resized segments, builds
// missing ones, and leaves the others with their angles untouched.
void FingerRotationHandler::syncSegmentStates(vtkPolyData* mesh)
{
    if (!selectionHandler_ || !mesh || !mesh->GetPoints()) {
        return;
    }
    links_.ensure(mesh);
    const auto& segments = selectionHandler_->segments();
    std::unordered_map<std::int32_t, std::vector<vtkIdType>> rotationIds;
    for (const FingerRotationSegment& segment : segments) {
        rotationIds[segment.id] = selectionHandler_->rotationPointIds(segment.id);
    }
    for (auto it = states_.begin(); it != states_.end();) {
        const auto found = rotationIds.find(it->first);
        const bool gone = found == rotationIds.end();
        // restPositions and weights hold one entry per segment point. A segment that grew from 200
        // to 230 points therefore loses its record here and gets a fresh one in the loop below.
        const bool resized = !gone && (it->second.restPositions.size() != found->second.size() ||
                                       it->second.weights.size() != found->second.size());
        // erase already returns the following element, so the iterator advances by one or the
        // other, not both.
        it = gone || resized ? states_.erase(it) : std::next(it);
    }
    if (selectedSegmentId_ != -1 && rotationIds.count(selectedSegmentId_) == 0) {
        selectedSegmentId_ = -1;
    }
    for (const FingerRotationSegment& segment : segments) {
        const std::vector<vtkIdType>& ids = rotationIds[segment.id];
        // A segment without points gets no record; selecting it makes selectedState return null
        // and no rings appear.
        if (states_.count(segment.id) != 0 || ids.empty()) {
            continue;
        }
        fingers::SegmentRotationState state = fingers::buildSegmentRotationState(mesh, ids);
        fingers::buildBodyPreviewPart(previewMap_, deps_.bodyPreview, mesh, state);
        states_.emplace(segment.id, std::move(state));
    }
    if (!states_.empty()) {
        // onSurfaceReplaced compares against this count to tell whether the point indices in the
        // records still hold.
        recordPointCount_ = mesh->GetNumberOfPoints();
    }
    // With nothing selected, the first record of the table is taken, so rings appear as soon as
    // one segment can be turned.
    if (selectedSegmentId_ == -1 && !states_.empty()) {
        selectedSegmentId_ = states_.begin()->first;
    }
}

void FingerRotationHandler::rebaseSegmentStates()
{
    vtkPolyData* mesh = workingPolyData();
    if (!selectionHandler_ || !mesh) {
        return;
    }
    // Syncing first gives newly added segments a record, so the loop covers them too. This runs
    // when an edit ends and before the selection changes, so that the next edit starts from the
    // surface as it stands.
    syncSegmentStates(mesh);
    for (const FingerRotationSegment& segment : selectionHandler_->segments()) {
        const auto found = states_.find(segment.id);
        if (found != states_.end()) {
            fingers::rebaseSegmentRotationState(mesh, found->second);
            fingers::captureBodyPreviewRest(found->second, deps_.bodyPreview);
        }
    }
}

// The pointer leads into states_ and dies when its record is erased or the table is replaced, so
// it is fetched anew in each method and must not be kept across a sync or a restore.
fingers::SegmentRotationState* FingerRotationHandler::selectedState()
{
    const auto found = states_.find(selectedSegmentId_);
    return found == states_.end() ? nullptr : &found->second;
}

void FingerRotationHandler::hideGizmo(vtkRenderer* main)
{
    gizmo_.hide(main);
    viewport::GizmoAngleTargetRegistry::instance().releaseTarget(this);
    if (angleOverlay_) {
        angleOverlay_->hide();
        angleOverlay_->detach();
    }
}

void FingerRotationHandler::refreshGizmo(vtkPolyData* mesh)
{
    vtkRenderer* main = renderer();
    if (!main) {
        return;
    }
    fingers::SegmentRotationState* state = selectedState();
    // Rings need the active step, a selection and a record for it; if one is missing, the rings,
    // the angle target and the readout all go.
    if (active_ && selectedSegmentId_ != -1 && selectionHandler_ && state) {
        vtkPolyData* poly = mesh ? mesh : workingPolyData();
        if (!poly) {
            hideGizmo(main);
            return;
        }
        // The box starts inside out, so the first valid point sets both corners.
        core::Vec3 lo{1e18, 1e18, 1e18};
        core::Vec3 hi{-1e18, -1e18, -1e18};
        const vtkIdType n = poly->GetNumberOfPoints();
        for (vtkIdType id : state->pointIds) {
            if (id < 0 || id >= n) {
                continue;
            }
            double p[3];
            poly->GetPoint(id, p);
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        }
        // The box diagonal sets the ring size: extents of 30, 40 and 0 give a diagonal of 50 and a
        // radius of 30, a little more than the 25 that would reach the corners from the middle.
        gizmoRadius_ = 0.6 * core::length(hi - lo);
        gizmo_.show(main, state->pivot, state->axes, gizmoRadius_);
        if (!angleOverlay_) {
            angleOverlay_ = std::make_unique<viewport::RotationAngleOverlay>(
                std::make_unique<viewport::TransientRotationAngleStrategy>(), 7.6);
        }
        angleOverlay_->attachToRenderer(main);
        viewport::GizmoAngleTargetRegistry::instance().setActiveTarget(this);
        render();
        return;
    }
    hideGizmo(main);
    render();
}

void FingerRotationHandler::selectSegment(std::int32_t id)
{
    if (active_) {
        // The sync inside the rebase may change selectedSegmentId_ itself, so the requested id is
        // stored afterwards.
        rebaseSegmentStates();
    }
    selectedSegmentId_ = id;
    if (active_) {
        refreshGizmo(nullptr);
    }
}

// Gives the vector from the pivot to the spot where the pointer's ray meets the ring's plane. With
// the pivot at the origin, axis z and a ray from (5, 2, 100) along (0, 0, -1), facing is -1, t is
// 100 and the vector is (5, 2, 0).
bool FingerRotationHandler::planeVector(const fingers::SegmentRotationState& state, int axis, double x, double y,
                                        core::Vec3& vector) const
{
    core::Vec3 origin;
    core::Vec3 direction;
    if (!displayRay(renderer(), x, y, origin, direction)) {
        return false;
    }
    const core::Vec3& a = state.axes[static_cast<std::size_t>(axis)];
    const double facing = core::dot(a, direction);
    // A ring seen edge-on has its plane parallel to the ray: there is no single meeting point, and
    // the division below would blow up.
    if (std::abs(facing) < 1e-10) {
        return false;
    }
    const double t = core::dot(state.pivot - origin, a) / facing;
    vector = origin + t * direction - state.pivot;
    return true;
}

void FingerRotationHandler::beginDrag(double x, double y)
{
    // Cleared before any test, so that after an early return updateDrag has nothing to move.
    dragging_ = false;
    dragAxis_ = -1;
    vtkRenderer* main = renderer();
    if (!main || !gizmo_.visible()) {
        return;
    }
    if (deps_.commandManager && deps_.commandManager->isBusy()) {
        // The step could not be recorded: the drag would stay on the mesh without undo.
        publishStatus("finger_rotation_history_busy");
        return;
    }
    const int axis = gizmo_.pickPart(static_cast<int>(x), static_cast<int>(y), main);
    fingers::SegmentRotationState* state = selectedState();
    // On success this also fills dragStartVector_. Later moves are measured from this vector and
    // not from the previous move, so rounding does not add up over a long drag.
    if (axis < 0 || !state || !planeVector(*state, axis, x, y, dragStartVector_)) {
        return;
    }
    dragAxis_ = axis;
    const std::size_t a = static_cast<std::size_t>(axis);
    // The record has two angles per axis: angles enters the pose, gizmoAngles is the value shown.
    // They need not be equal, so the drag keeps a start for each and adds the same change to both.
    dragStartAngle_ = state->angles[a];
    dragging_ = true;
    dragStartDegrees_ = dragDegrees_ = state->gizmoAngles[a] * kDegrees;
    snap_.reset(dragStartDegrees_);
    if (angleOverlay_) {
        angleOverlay_->setAnchor(state->pivot.data(), state->axes[a].data(), 0.72 * gizmoRadius_);
        angleOverlay_->showValue(axis);
        // The readout is fed by changes, so the standing angle goes in as the first one.
        angleOverlay_->addDelta(axis, dragStartDegrees_);
    }
    // Taken after the last refusal: a press beside the rings leaves no snapshot, and finishDrag
    // then records nothing.
    takeEditSnapshots();
    gizmo_.highlightPart(axis);
    publishStatus(nullptr);
}

void FingerRotationHandler::updateDrag(double x, double y)
{
    if (!dragging_ || dragAxis_ == -1 || selectedSegmentId_ == -1) {
        return;
    }
    fingers::SegmentRotationState* state = selectedState();
    core::Vec3 current;
    if (!state || !renderer() || !planeVector(*state, dragAxis_, x, y, current)) {
        return;
    }
    const core::Vec3& s = dragStartVector_;
    const double ls = core::length(s);
    const double lc = core::length(current);
    // This close to the pivot the vector has no usable direction; the move is skipped and the last
    // pose stays.
    if (ls < 1e-6 || lc < 1e-6) {
        return;
    }
    const std::size_t a = static_cast<std::size_t>(dragAxis_);
    const core::Vec3& axis = state->axes[a];
    // atan2 of sine and cosine gives a signed angle between -180 and 180 degrees, positive by the
    // right-hand rule about the axis. With axis z, a start of (10, 0, 0) and a current vector of
    // (0, 5, 0), sine is 50 / 50 and cosine 0, so the angle is 90.
    const double angle =
        std::atan2(core::dot(axis, core::cross(s, current)) / (ls * lc), core::dot(s, current) / (ls * lc)) * kDegrees;
    if (!std::isfinite(angle)) {
        return;
    }
    const double previous = dragDegrees_;
    // Snapping works on the shown angle and not on the change: a ring at 20 degrees dragged by 25
    // passes 45 to snap_. If 45 comes back, the line below adds 25 degrees, about 0.436 radians,
    // to the starting pose angle.
    dragDegrees_ = snap_.apply(dragStartDegrees_ + angle);
    const double newAngle = (dragDegrees_ - dragStartDegrees_) * kRadians + dragStartAngle_;
    if (!std::isfinite(newAngle)) {
        return;
    }
    state->angles[a] = newAngle;
    state->gizmoAngles[a] = dragDegrees_ * kRadians;
    if (angleOverlay_ && std::abs(dragDegrees_ - previous) > 1e-9) {
        angleOverlay_->addDelta(dragAxis_, dragDegrees_ - previous);
    }
    poseSelectedSegment();
}

void FingerRotationHandler::poseSelectedSegment()
{
    fingers::SegmentRotationState* state = selectedState();
    vtkPolyData* mesh = workingPolyData();
    if (selectedSegmentId_ == -1 || !selectionHandler_ || !state || !mesh) {
        return;
    }
    // The points come first, because the normals below are computed from their new positions. Only
    // points that the pose changes get new normals; without a float normal array, only the
    // positions move.
    fingers::poseSegmentPoints(*state, mesh->GetPoints(), mesh->GetNumberOfPoints());
    fingers::poseBodyPreview(*state, deps_.bodyPreview);
    mesh->GetPoints()->Modified();
    if (auto* normals = vtkFloatArray::SafeDownCast(mesh->GetPointData()->GetNormals())) {
        links_.ensure(mesh);
        fingers::recomputePointNormals(mesh, normals, fingers::changedPointIds(*state));
    }
    mesh->Modified();
    render();
}

bool FingerRotationHandler::takeEditSnapshots()
{
    vtkPolyData* mesh = workingPolyData();
    if (mesh) {
        editSnapshot_ = deepCopyOf(mesh);
    }
    editStates_ = states_;
    // The edit snapshot is renewed for each edit, while this one is taken at the first edit and
    // kept. After three drags, a reset therefore goes back to the surface before the first of
    // them.
    if (!resetSnapshot_ && mesh) {
        resetSnapshot_ = deepCopyOf(mesh);
        resetStates_ = states_;
    }
    return mesh != nullptr;
}

void FingerRotationHandler::finishDrag()
{
    dragging_ = false;
    dragAxis_ = -1;
    gizmo_.highlightPart(-1);
    dragDegrees_ = 0.0;
    snap_.reset(0.0);
    if (angleOverlay_) {
        angleOverlay_->hide();
    }
    // No snapshot means no edit was under way, for example when the press missed the rings or was
    // refused.
    if (!editSnapshot_) {
        render();
        return;
    }
    if (!workingPolyData()) {
        return;
    }
    // Must come before recordStep, which stores states_ as the records a redo brings back; they
    // have to be the rebased ones that belong to the final surface.
    rebaseSegmentStates();
    refreshGizmo(nullptr);
    recordStep(editSnapshot_, editStates_);
    // Besides freeing the copy, this closes the edit: setAngle refuses to work without a snapshot.
    editSnapshot_ = nullptr;
    render();
}

void FingerRotationHandler::recordStep(vtkSmartPointer<vtkPolyData> before, fingers::SegmentRotationTable beforeStates)
{
    vtkPolyData* mesh = workingPolyData();
    if (!mesh) {
        return;
    }
    // The rotation is already on the mesh, so a copy of its present state serves as the state
    // after. The earlier mesh and records are passed without being moved from, because a refused
    // push needs them again below.
    auto command = std::make_unique<FingerRotationDragCommand>(this, deps_.meshModule, deps_.sceneView, deps_.bus,
                                                               before, beforeStates, deepCopyOf(mesh), states_);
    // A missing command manager counts as a refusal, so the edit is taken back in that case too.
    if (deps_.commandManager && deps_.commandManager->pushCommand(std::move(command))) {
        return;
    }
    // Not recorded: a change without undo would be lost work later; take it back.
    copyPointsAndNormals(before, mesh);
    restoreSegmentStates(beforeStates);
    publishStatus("finger_rotation_history_busy");
}

void FingerRotationHandler::restoreSegmentStates(const fingers::SegmentRotationTable& table)
{
    // The whole table is replaced, including the records of segments that were not turned. Callers
    // put the points back first, since refreshGizmo measures the mesh to size the rings.
    states_ = table;
    fingers::restoreBodyPreview(states_, deps_.bodyPreview);
    refreshGizmo(nullptr);
}

std::vector<viewport::AngleField> FingerRotationHandler::angleFields() const
{
    const auto found = states_.find(selectedSegmentId_);
    if (!active_ || selectedSegmentId_ == -1 || !gizmo_.visible() || found == states_.end()) {
        return {};
    }
    std::vector<viewport::AngleField> fields;
    for (int i = 0; i < 3; ++i) {
        viewport::AngleField field;
        field.axis = i;
        field.label = std::to_string(i + 1);
        // Records hold radians and the fields show degrees: a stored pi / 4 appears as 45.
        field.value = found->second.gizmoAngles[static_cast<std::size_t>(i)] * kDegrees;
        field.minimum = -360.0;
        field.maximum = 360.0;
        field.color = kFingerGizmoColours[static_cast<std::size_t>(i)];
        fields.push_back(field);
    }
    return fields;
}

bool FingerRotationHandler::anchorDisplayPosition(int& x, int& y) const
{
    const auto found = states_.find(selectedSegmentId_);
    vtkRenderer* main = renderer();
    if (!active_ || selectedSegmentId_ == -1 || !gizmo_.visible() || found == states_.end() || !main ||
        !main->GetActiveCamera()) {
        return false;
    }
    const core::Vec3& pivot = found->second.pivot;
    double up[3];
    main->GetActiveCamera()->GetViewUp(up);
    // The anchor sits at the top of the rings however the camera is turned: x comes from the
    // pivot, y from a point one ring radius along the view's up direction. A pivot at display
    // (400, 300) with that point at (400, 380) gives (400, 380).
    const core::Vec3 above = pivot + gizmoRadius_ * core::Vec3{up[0], up[1], up[2]};
    const core::Vec3 display[2] = {mesh::worldToDisplay(main, pivot.data()), mesh::worldToDisplay(main, above.data())};
    // lround has no defined result for infinity or NaN, so the two coordinates used are tested
    // first.
    if (!std::isfinite(display[0][0]) || !std::isfinite(display[1][1])) {
        return false;
    }
    x = static_cast<int>(std::lround(display[0][0]));
    y = static_cast<int>(std::lround(display[1][1]));
    return true;
}

void FingerRotationHandler::beginAngleEdit(int axis)
{
    fingers::SegmentRotationState* state = selectedState();
    if (!active_ || selectedSegmentId_ == -1 || axis < 0 || axis > 2 || !state) {
        return;
    }
    if (deps_.commandManager && deps_.commandManager->isBusy()) {
        publishStatus("finger_rotation_history_busy");
        return;
    }
    // These snapshots open the edit for setAngle and later become the state before in the undo
    // step.
    takeEditSnapshots();
    if (angleOverlay_) {
        const std::size_t a = static_cast<std::size_t>(axis);
        angleOverlay_->setAnchor(state->pivot.data(), state->axes[a].data(), 0.72 * gizmoRadius_);
        angleOverlay_->showValue(axis);
        angleOverlay_->addDelta(axis, state->gizmoAngles[a] * kDegrees);
    }
}

void FingerRotationHandler::setAngle(int axis, double degrees)
{
    fingers::SegmentRotationState* state = selectedState();
    // Without the edit's snapshot (refused at its start) the change could not be recorded.
    if (!active_ || selectedSegmentId_ == -1 || axis < 0 || axis > 2 || !state || !editSnapshot_) {
        return;
    }
    const std::size_t a = static_cast<std::size_t>(axis);
    const double value = degrees * kRadians;
    // The typed value is absolute, but the pose angle may differ from the shown one, so the
    // difference is applied to both. Typing 45 at a shown 30 adds 15 degrees, about 0.262 radians,
    // to angles.
    const double diff = value - state->gizmoAngles[a];
    // A repeated value changes nothing and is spared a new pose and render.
    if (!std::isfinite(diff) || std::abs(diff) < 1e-9) {
        return;
    }
    state->angles[a] += diff;
    state->gizmoAngles[a] = value;
    if (angleOverlay_) {
        angleOverlay_->addDelta(axis, diff * kDegrees);
    }
    poseSelectedSegment();
}

void FingerRotationHandler::endAngleEdit(int, bool commit)
{
    // A committed edit ends as a drag does, with the rebase and one undo step for all the values
    // set in between.
    if (commit) {
        finishDrag();
        return;
    }
    editSnapshot_ = nullptr;
    editStates_.clear();
    if (angleOverlay_) {
        angleOverlay_->hide();
    }
    snap_.reset(0.0);
    rebaseSegmentStates();
    refreshGizmo(nullptr);
    render();
}

void FingerRotationHandler::resetRotation()
{
    vtkPolyData* mesh = workingPolyData();
    if (!mesh || !selectionHandler_ || !resetSnapshot_) {
        return;
    }
    // A snapshot with another point count no longer fits the mesh point by point; it is dropped,
    // and the next edit takes a new one.
    if (!resetSnapshot_->GetPoints() || resetSnapshot_->GetNumberOfPoints() != mesh->GetNumberOfPoints()) {
        resetSnapshot_ = nullptr;
        resetStates_.clear();
        return;
    }
    // The reset is an undoable step of its own, so the present mesh and records are kept before
    // they are overwritten.
    vtkSmartPointer<vtkPolyData> before = deepCopyOf(mesh);
    const fingers::SegmentRotationTable beforeStates = states_;
    copyPointsAndNormals(resetSnapshot_, mesh);
    if (mesh::Mesh* working = findWorkingMesh(deps_.meshModule); working && working->mapper) {
        working->mapper->Modified();
    }
    restoreSegmentStates(resetStates_);
    recordStep(before, beforeStates);
    // With the snapshot gone, the next edit sets a new surface to reset to.
    resetSnapshot_ = nullptr;
    resetStates_.clear();
    render();
}

// Makes the present pose the rest shape. The result is false when no segment has a record; records
// whose angles are all zero still count as applied.
bool FingerRotationHandler::applyRotation()
{
    vtkPolyData* mesh = workingPolyData();
    if (!selectionHandler_ || !mesh) {
        return false;
    }
    bool any = false;
    std::vector<vtkIdType> changed;
    vtkPoints* points = mesh->GetPoints();
    const vtkIdType n = mesh->GetNumberOfPoints();
    for (const FingerRotationSegment& segment : selectionHandler_->segments()) {
        const auto found = states_.find(segment.id);
        if (found == states_.end()) {
            continue;
        }
        any = true;
        fingers::SegmentRotationState& state = found->second;
        // Posing first makes sure the mesh shows the record's angles, because the positions read
        // back below become the new rest shape.
        fingers::poseSegmentPoints(state, points, n);
        fingers::poseBodyPreview(state, deps_.bodyPreview);
        for (std::size_t i = 0; i < state.pointIds.size() && i < state.restPositions.size(); ++i) {
            const vtkIdType id = state.pointIds[i];
            if (id >= 0 && id < n) {
                double p[3];
                points->GetPoint(id, p);
                state.restPositions[i] = {p[0], p[1], p[2]};
                changed.push_back(id);
            }
        }
        // Blend points keep rest positions in a list of their own; left at the old ones, they
        // would return there at the next pose while the segment stayed.
        for (fingers::BlendPoint& blend : state.blendPoints) {
            if (blend.pointId >= 0 && blend.pointId < n) {
                double p[3];
                points->GetPoint(blend.pointId, p);
                blend.restPosition = {p[0], p[1], p[2]};
                changed.push_back(blend.pointId);
            }
        }
        fingers::captureBodyPreviewRest(state, deps_.bodyPreview);
        // The rotation is now part of the rest positions. A segment applied at 30 degrees goes on
        // from 0, and leaving the 30 in place would turn it a second time.
        state.angles = {0.0, 0.0, 0.0};
        state.gizmoAngles = {0.0, 0.0, 0.0};
    }
    if (any) {
        points->Modified();
        // Normals wait until all segments are posed, since a point's normal also depends on
        // neighbours that a later segment may move.
        if (auto* normals = vtkFloatArray::SafeDownCast(mesh->GetPointData()->GetNormals())) {
            links_.ensure(mesh);
            fingers::recomputePointNormals(mesh, normals, changed);
        }
        mesh->Modified();
        render();
    }
    return any;
}

void FingerRotationHandler::onSurfaceReplaced()
{
    vtkPolyData* mesh = workingPolyData();
    const vtkIdType count = mesh ? mesh->GetNumberOfPoints() : 0;
    // A count of -1 means no records exist. An equal count is taken as the same point numbering,
    // so the records survive; records made on 52000 points are dropped when 48000 come back, or 0
    // because the mesh is gone.
    if (recordPointCount_ < 0 || count == recordPointCount_) {
        return;
    }
    // Records and snapshots name points of the earlier surface; a later rotation would move
    // unrelated points, and a reset would put the whole earlier surface back.
    states_.clear();
    editStates_.clear();
    resetStates_.clear();
    editSnapshot_ = nullptr;
    resetSnapshot_ = nullptr;
    dragging_ = false;
    dragAxis_ = -1;
    // Later replacements are ignored until syncSegmentStates has built records again.
    recordPointCount_ = -1;
    previewMap_ = {};
    selectedSegmentId_ = -1;
    if (active_) {
        refreshGizmo(nullptr);
    }
    publishStatus("finger_rotation_records_dropped");
}

} // namespace fendral::tools::fingers
