/*
 * Turns bus events into edits of one slot list, and that list into changes of the working mesh.
 * Edits keep slots_ and the overlay on the same indices and redraw afterwards. An apply takes
 * busy_, copies the mesh and the slots into a Job, computes through runSlotJob and comes back in
 * complete or completeQueued, which compare the geometry stamp before they run an undoable
 * command. Add slots waiting for the volume step sit in queued_, which survives deactivate; slots_
 * does not.
 */
#include "tools/splint/StrapSlotHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/Mesh.h"
#include "mesh/ViewCoordinates.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/import/ReplaceWorkingSurfaceCommand.h"
#include "tools/splint/SplintEvents.h"
#include "tools/splint/SplintJob.h"
#include "tools/volume/VolumeEvents.h"
#include "ui/UiEvents.h"
#include "ui/panels/SplintRequestEvents.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/GizmoAngleTargetRegistry.h"
#include "viewport/GizmoReadoutStrategies.h"
#include "viewport/InputEvents.h"
#include "viewport/VtkWidget.h"
#include "workspace/WorkspaceEvents.h"

#include <vtkCamera.h>
#include <vtkCell.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkTriangle.h>

#include <cmath>
#include <utility>

namespace fendral::tools::splint {

namespace splint = geometry::splint;

namespace {

std::string slotToolText(const char* key)
{
    return toolMessage(key, "tool_strap_slot");
}

// Brings an angle into [-180, 180] by whole turns. Both ends stay as they are: 190 becomes -170,
// 540 becomes 180, and -180 remains -180.
double wrapDegrees(double angle)
{
    while (angle > 180.0) {
        angle -= 360.0;
    }
    while (angle < -180.0) {
        angle += 360.0;
    }
    return angle;
}

// The event type has to be named by the caller, while the handler type is deduced. The
// subscription goes straight into the set, so clearing the set covers it.
template <typename Event, typename Handler>
void subscribeSlotEvent(core::BusSubscriptions& subscriptions, core::EventBus* bus, Handler handler)
{
    subscriptions.add(bus, bus->subscribe<Event>(std::move(handler)));
}

// The add slots of a list in their original order; empty when the list holds only cuts.
std::vector<StrapSlot> addSlotsOf(const std::vector<StrapSlot>& slotList)
{
    std::vector<StrapSlot> adds;
    for (const StrapSlot& slot : slotList) {
        if (slot.addMode) {
            adds.push_back(slot);
        }
    }
    return adds;
}

} // namespace

// Everything one apply needs, shared by the worker, the finishing step and the undo hooks. The
// worker writes after and errorKey before the finishing step is posted, so the GUI thread reads
// them without a lock.
struct StrapSlotHandler::Job {
    // Deep copy of the working mesh, so the worker never touches the live one.
    vtkSmartPointer<vtkPolyData> before;
    // Stays null on a failure, a cancel or an exception in the worker; the finishing steps take
    // null as "no result".
    vtkSmartPointer<vtkPolyData> after;
    std::string errorKey;
    // Taken from the live mesh at the start and compared again at the end, to notice a mesh that
    // changed while the worker ran.
    splint::GeometryStamp stamp;
    std::vector<StrapSlot> cuts;
    std::vector<StrapSlot> adds;
    // Add slots held back because the volume step has not been applied; they go to the queue
    // instead of the worker.
    std::vector<StrapSlot> deferred;
    // The full list at the start of the apply, cuts and adds in the order placed, for undo to
    // bring back.
    std::vector<StrapSlot> snapshot;
    // Slots handed to the worker, without the deferred ones.
    int count = 0;
};

StrapSlotHandler::StrapSlotHandler(SplintToolDeps deps)
    : deps_(std::move(deps))
{ }

// The order matters. Clearing alive_ first turns steps already posted to the GUI thread into
// no-ops, and the cancel flag shortens the wait. The wait itself is needed because the worker
// holds a pointer to cancelRequested_, a member of this object.
StrapSlotHandler::~StrapSlotHandler()
{
    viewport::GizmoAngleTargetRegistry::instance().releaseTarget(this);
    alive_->store(false);
    cancelRequested_.store(true);
    if (task_.valid()) {
        task_.wait();
    }
    attachToView(false);
    if (deps_.view && deps_.view->interactorStyle()) {
        // The interactor style holds a raw pointer to overlay_, which dies with this object.
        deps_.view->interactorStyle()->strapSlotDrag.overlay = nullptr;
    }
}

void StrapSlotHandler::subscribeEvents()
{
    // Dropping earlier subscriptions first keeps a second call from handling each event twice.
    subscriptions_.clear();
    core::EventBus* bus = deps_.eventBus;
    if (!bus) {
        return;
    }
    auto& subs = subscriptions_;
    subscribeSlotEvent<ui::StrapSlotActivateRequestedEvent>(
        subs, bus, [this](ui::StrapSlotActivateRequestedEvent&) { activate(); });
    // Leaving the step takes the slots, the gizmo and its angle box off the view; queued add
    // slots stay queued for the volume step, and the page lists them again on a return.
    subscribeSlotEvent<workspace::WorkflowStepEnteredEvent>(subs, bus, [this](workspace::WorkflowStepEnteredEvent& e) {
        if (active_ && e.stepKey != "strap_slot") {
            deactivate();
        }
    });
    subscribeSlotEvent<ui::StrapSlotPickModeStartRequestedEvent>(
        subs, bus, [this](ui::StrapSlotPickModeStartRequestedEvent&) { armPick(); });
    subscribeSlotEvent<ui::StrapSlotClearAllRequestedEvent>(
        subs, bus, [this](ui::StrapSlotClearAllRequestedEvent&) { clearAll(); });
    subscribeSlotEvent<ui::StrapSlotRemoveRequestedEvent>(
        subs, bus, [this](ui::StrapSlotRemoveRequestedEvent& e) { removeSlot(e.slotIndex); });
    subscribeSlotEvent<viewport::MeshPickedForSlotEvent>(
        subs, bus, [this](viewport::MeshPickedForSlotEvent& e) { placeSlot(e.position, e.cellId); });
    subscribeSlotEvent<ui::StrapSlotEditRequestedEvent>(subs, bus, [this](ui::StrapSlotEditRequestedEvent& e) {
        editSlot(e.slotIndex, e.lengthMm, e.widthMm, e.extrusionMm, e.rotationDeg);
    });
    subscribeSlotEvent<volume::VolumeApplyFinishedEvent>(subs, bus, [this](volume::VolumeApplyFinishedEvent& e) {
        // A volume step that succeeds is what releases the queue; a failed one leaves it waiting.
        if (e.success && !queued_.empty()) {
            applyQueuedAddSlots();
        }
    });
    subscribeSlotEvent<ui::ApplyStrapSlotsRequestedEvent>(subs, bus,
                                                          [this](ui::ApplyStrapSlotsRequestedEvent&) { applySlots(); });
    subscribeSlotEvent<ui::StrapSlotEditModeChangedEvent>(
        subs, bus, [this](ui::StrapSlotEditModeChangedEvent& e) { setEditMode(e.enabled); });
    subscribeSlotEvent<ui::StrapSlotCutAddModeChangedEvent>(
        subs, bus, [this](ui::StrapSlotCutAddModeChangedEvent& e) { setAddMode(e.addMode); });
    subscribeSlotEvent<StrapSlotRestoreListEvent>(subs, bus,
                                                  [this](StrapSlotRestoreListEvent& e) { restoreList(e.slotList); });
    subscribeSlotEvent<ui::StrapSlotActiveSlotChangedEvent>(
        subs, bus, [this](ui::StrapSlotActiveSlotChangedEvent& e) { setActiveSlot(e.slotIndex); });
    subscribeSlotEvent<viewport::StrapSlotGizmoDragStartEvent>(
        subs, bus, [this](viewport::StrapSlotGizmoDragStartEvent& e) { dragStart(e.slot, e.rotate); });
    subscribeSlotEvent<viewport::StrapSlotGizmoDragMoveEvent>(
        subs, bus, [this](viewport::StrapSlotGizmoDragMoveEvent& e) { dragMove(e.position, e.cellId); });
    subscribeSlotEvent<viewport::StrapSlotGizmoRotateMoveEvent>(
        subs, bus, [this](viewport::StrapSlotGizmoRotateMoveEvent& e) { rotateMove(e.angleStep); });
    subscribeSlotEvent<viewport::StrapSlotGizmoDragEndEvent>(
        subs, bus, [this](viewport::StrapSlotGizmoDragEndEvent&) { dragEnd(); });
}

void StrapSlotHandler::render()
{
    renderRegionTool(deps_);
}

// Points the view's drag state at this overlay and switches gizmo dragging on or off. Does nothing
// without a view or interactor style.
void StrapSlotHandler::attachToView(bool editEnabled)
{
    if (deps_.view && deps_.view->interactorStyle()) {
        viewport::StrapSlotDrag& drag = deps_.view->interactorStyle()->strapSlotDrag;
        drag.overlay = &overlay_;
        drag.enabled = editEnabled;
    }
}

void StrapSlotHandler::activate()
{
    // Must be set before restoreList below, which returns at once while the step is inactive.
    active_ = true;
    attachToView(editMode_);
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    // Queued add slots are listed again only if no slot is placed and the volume step is still to
    // come. A copy is passed because restoreList publishes events while it walks the list, and a
    // handler of those could change queued_.
    if (!queued_.empty() && slots_.empty() && working && working->polyData && !working->volumeApplied) {
        restoreList(std::vector<StrapSlot>(queued_));
    }
}

void StrapSlotHandler::deactivate()
{
    viewport::GizmoAngleTargetRegistry::instance().releaseTarget(this);
    active_ = false;
    pickArmed_ = false;
    activeSlot_ = -1;
    // The overlay and the read-out go before render, so the last frame drawn for this step shows
    // neither. queued_ is left alone for the volume step.
    overlay_.clear();
    if (readout_) {
        readout_->hide();
        readout_->detach();
    }
    render();
    slots_.clear();
}

// Shows the turn read-out around the slot's axis. It is created on the first turn and reused
// later. It starts from the slot's current angle, since rotateMove and setAngle add only
// differences to it.
void StrapSlotHandler::startReadout(const StrapSlot& slot)
{
    vtkRenderer* renderer = regionToolRenderer(deps_);
    if (!renderer) {
        return;
    }
    if (!readout_) {
        readout_ = std::make_unique<viewport::RotationAngleOverlay>(
            std::make_unique<viewport::TransientRotationAngleStrategy>(), 7.6);
    }
    readout_->attachToRenderer(renderer);
    const SlotFrame frame = slotFrame(slot);
    readout_->setAnchor(slot.center.data(), frame.n.data(), 0.6 * slot.lengthMm);
    readout_->showValue(2);
    readout_->addDelta(2, slot.rotationDeg);
}

void StrapSlotHandler::armPick()
{
    pickArmed_ = true;
    // Picking and gizmo editing exclude each other. Edit mode is ended through the event, not by a
    // direct call, so this handler's own subscription runs setEditMode(false) and other listeners
    // hear of it too.
    if (editMode_ && deps_.eventBus) {
        deps_.eventBus->publish(ui::StrapSlotEditModeChangedEvent{false});
    }
}

// Normal of the picked cell from its first three points, read from the current working mesh. Falls
// back to +Z for no mesh, an id out of range, a cell of fewer than three points or a triangle
// without area, so callers get a usable axis in each case.
SlotVector StrapSlotHandler::surfaceNormalAt(long long cellId) const
{
    SlotVector normal{0.0, 0.0, 1.0};
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!working || !working->polyData || cellId < 0 || cellId >= working->polyData->GetNumberOfCells()) {
        return normal;
    }
    vtkCell* cell = working->polyData->GetCell(static_cast<vtkIdType>(cellId));
    if (!cell || cell->GetNumberOfPoints() <= 2) {
        return normal;
    }
    double a[3], b[3], c[3], n[3];
    cell->GetPoints()->GetPoint(0, a);
    cell->GetPoints()->GetPoint(1, b);
    cell->GetPoints()->GetPoint(2, c);
    vtkTriangle::ComputeNormal(a, b, c, n);
    if (n[0] * n[0] + n[1] * n[1] + n[2] * n[2] >= 1e-12) {
        normal = {n[0], n[1], n[2]};
    }
    return normal;
}

void StrapSlotHandler::placeSlot(const SlotVector& point, long long cellId)
{
    if (!pickArmed_) {
        return;
    }
    // One arming places one slot; further clicks are ignored until armPick runs again.
    pickArmed_ = false;
    StrapSlot slot;
    slot.normal = surfaceNormalAt(cellId);
    slot.center = point;
    // The length direction is a reference axis with its part along the normal removed. The
    // reference is Z, or Y when the normal is within about 18 degrees of Z, where little of Z
    // would be left. For the normal (0, 0.6, 0.8), along is 0.8, d is (0, -0.48, 0.36) with length
    // 0.6, and the direction becomes (0, -0.8, 0.6).
    const SlotVector r = std::abs(slot.normal[2]) > 0.95 ? SlotVector{0.0, 1.0, 0.0} : SlotVector{0.0, 0.0, 1.0};
    const double along = r[0] * slot.normal[0] + r[1] * slot.normal[1] + r[2] * slot.normal[2];
    SlotVector d{r[0] - slot.normal[0] * along, r[1] - slot.normal[1] * along, r[2] - slot.normal[2] * along};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length > 1e-12) {
        d = {d[0] / length, d[1] / length, d[2] / length};
    }
    slot.direction = d;
    slot.addMode = addMode_;
    appendSlot(slot);
    render();
}

// Adds to the list and to the overlay together so that their indices match. The push comes first
// because the event names the new slot by size minus one. Callers render themselves, so a whole
// list can be added with one redraw.
void StrapSlotHandler::appendSlot(const StrapSlot& slot)
{
    slots_.push_back(slot);
    overlay_.addSlot(slot, regionToolRenderer(deps_));
    if (deps_.eventBus) {
        deps_.eventBus->publish(StrapSlotAddedEvent{static_cast<int>(slots_.size()) - 1, slot.center[0], slot.center[1],
                                                    slot.center[2], slot.lengthMm, slot.widthMm});
    }
}

// Tells listeners the full state of one slot; an index outside the list is ignored, so callers may
// pass -1 for "no slot".
void StrapSlotHandler::publishUpdated(int index)
{
    if (!deps_.eventBus || !valid(index)) {
        return;
    }
    const StrapSlot& s = slots_[static_cast<std::size_t>(index)];
    deps_.eventBus->publish(StrapSlotUpdatedEvent{index, s.center[0], s.center[1], s.center[2], s.lengthMm, s.widthMm,
                                                  s.extrusionMm, s.rotationDeg});
}

void StrapSlotHandler::removeSlot(int index)
{
    if (!valid(index)) {
        return;
    }
    overlay_.removeSlot(index);
    slots_.erase(slots_.begin() + index);
    // The active slot keeps naming the same slot (the gizmo must not turn its neighbour).
    if (activeSlot_ == index) {
        activeSlot_ = -1;
    } else if (activeSlot_ > index) {
        // With slot 3 active, removing slot 1 moves it to index 2, so the active index follows.
        --activeSlot_;
    }
    // A queue in use is rebuilt from what is left, so a removed add slot is not attached later. An
    // empty queue stays empty: slots not yet applied must not enter it here.
    if (!queued_.empty()) {
        queued_ = addSlotsOf(slots_);
    }
    announceList();
    render();
}

void StrapSlotHandler::announceList()
{
    if (!deps_.eventBus) {
        return;
    }
    deps_.eventBus->publish(StrapSlotListResetEvent{});
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const StrapSlot& s = slots_[i];
        deps_.eventBus->publish(
            StrapSlotAddedEvent{static_cast<int>(i), s.center[0], s.center[1], s.center[2], s.lengthMm, s.widthMm});
    }
}

void StrapSlotHandler::clearAll()
{
    overlay_.clear();
    slots_.clear();
    activeSlot_ = -1;
    // The queue is emptied too, otherwise the volume step would attach parts the user has just
    // cleared.
    queued_.clear();
    announceList();
    render();
}

// Takes sizes and angle as given and redraws. It publishes no update event, unlike the gizmo and
// angle box paths.
void StrapSlotHandler::editSlot(int index, double lengthMm, double widthMm, double extrusionMm, double rotationDeg)
{
    if (!valid(index)) {
        return;
    }
    StrapSlot& slot = slots_[static_cast<std::size_t>(index)];
    slot.lengthMm = lengthMm;
    slot.widthMm = widthMm;
    slot.extrusionMm = extrusionMm;
    slot.rotationDeg = rotationDeg;
    overlay_.updateSlot(index, slot);
    render();
}

// Switches the angle box target, the overlay's gizmo and the view's dragging together. It
// publishes nothing, so being called from the mode event cannot start a loop.
void StrapSlotHandler::setEditMode(bool enabled)
{
    editMode_ = enabled;
    if (enabled) {
        viewport::GizmoAngleTargetRegistry::instance().setActiveTarget(this);
    } else {
        viewport::GizmoAngleTargetRegistry::instance().releaseTarget(this);
    }
    overlay_.setEditMode(enabled);
    attachToView(enabled);
    render();
}

// Any index is accepted, -1 meaning none; users of activeSlot_ test it with valid before indexing.
void StrapSlotHandler::setActiveSlot(int index)
{
    activeSlot_ = index;
    overlay_.setActiveSlot(index);
    render();
    publishUpdated(index);
}

// Replaces the list and announces it as a reset followed by one added event per slot. While the
// step is inactive nothing happens, which is why the undo hooks set the queue themselves and do
// not rely on this call.
void StrapSlotHandler::restoreList(const std::vector<StrapSlot>& slotList)
{
    if (!active_) {
        return;
    }
    activeSlot_ = -1;
    overlay_.setActiveSlot(-1);
    overlay_.clear();
    slots_.clear();
    if (deps_.eventBus) {
        deps_.eventBus->publish(StrapSlotListResetEvent{});
    }
    for (const StrapSlot& slot : slotList) {
        appendSlot(slot);
    }
    render();
}

// Kind 0 moves the slot and needs no more than the index; 1 and above turn it. A turn starts with
// the snap and the read-out set to the slot's present angle.
void StrapSlotHandler::dragStart(int index, int kind)
{
    dragSlot_ = index;
    dragKind_ = kind;
    if (kind <= 0 || !valid(index)) {
        return;
    }
    const double angle = slots_[static_cast<std::size_t>(index)].rotationDeg;
    editStartAngle_ = editCurrentAngle_ = angle;
    editAccumulated_ = 0.0;
    angleSnap_.reset(angle);
    startReadout(slots_[static_cast<std::size_t>(index)]);
}

void StrapSlotHandler::dragMove(const SlotVector& point, long long cellId)
{
    if (!valid(dragSlot_) || dragKind_ != 0) {
        return;
    }
    StrapSlot& slot = slots_[static_cast<std::size_t>(dragSlot_)];
    slot.center = point;
    const SlotVector n = surfaceNormalAt(cellId);
    if (n[0] * n[0] + n[1] * n[1] + n[2] * n[2] > 1e-12) {
        slot.normal = n;
        // Projects the old direction onto the new surface plane, so the slot keeps its heading as
        // it slides. Direction (1, 0, 0) on the normal (0.6, 0, 0.8): along is 0.6, d is (0.64, 0,
        // -0.48), and the unit result is (0.8, 0, -0.6).
        SlotVector& d = slot.direction;
        const double along = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
        d = {d[0] - n[0] * along, d[1] - n[1] * along, d[2] - n[2] * along};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (length > 1e-9) {
            d = {d[0] / length, d[1] / length, d[2] / length};
        }
    }
    overlay_.updateSlot(dragSlot_, slot);
    publishUpdated(dragSlot_);
    render();
}

void StrapSlotHandler::rotateMove(double deltaDeg)
{
    if (!valid(dragSlot_) || dragKind_ < 1) {
        return;
    }
    // The raw steps are summed and the sum is snapped. Adding steps to the snapped angle instead
    // would swallow small movements, and the slot could hardly leave a snap position.
    editAccumulated_ += deltaDeg;
    const double previous = editCurrentAngle_;
    editCurrentAngle_ = angleSnap_.apply(editStartAngle_ + editAccumulated_);
    // While the snap holds the angle nothing has changed, so no event or redraw is spent.
    if (std::abs(editCurrentAngle_ - previous) < 1e-9) {
        return;
    }
    if (readout_) {
        readout_->addDelta(2, editCurrentAngle_ - previous);
    }
    StrapSlot& slot = slots_[static_cast<std::size_t>(dragSlot_)];
    // Only the stored angle is wrapped; the running one goes on past 180. Turning from 175 to 185
    // adds 10 to the read-out and stores -175.
    slot.rotationDeg = wrapDegrees(editCurrentAngle_);
    overlay_.updateSlot(dragSlot_, slot);
    publishUpdated(dragSlot_);
    render();
}

void StrapSlotHandler::dragEnd()
{
    dragSlot_ = dragKind_ = -1;
    editStartAngle_ = editAccumulated_ = editCurrentAngle_ = 0.0;
    angleSnap_.reset(0.0);
    if (readout_) {
        readout_->hide();
    }
}

// Offers one angle field, for the active slot while editing; an empty list otherwise. Its limits
// are the range wrapDegrees keeps.
std::vector<viewport::AngleField> StrapSlotHandler::angleFields() const
{
    if (!active_ || !editMode_ || !valid(activeSlot_)) {
        return {};
    }
    viewport::AngleField field;
    field.axis = 2;
    field.label = "\u21BB";
    field.value = slots_[static_cast<std::size_t>(activeSlot_)].rotationDeg;
    field.minimum = -180.0;
    field.maximum = 180.0;
    field.color = {1.0, 0.78, 0.25};
    return {field};
}

// Places the angle box above the active slot: x from the slot's centre, y from a point 0.6 of the
// length away along the camera's up direction. A 25 mm slot gives 15 mm, 2.5 mm more than its half
// length. Returns false, with x and y untouched, when there is nothing to anchor to.
bool StrapSlotHandler::anchorDisplayPosition(int& x, int& y) const
{
    vtkRenderer* renderer = regionToolRenderer(deps_);
    if (!active_ || !editMode_ || !valid(activeSlot_) || !renderer || !renderer->GetActiveCamera()) {
        return false;
    }
    const StrapSlot& slot = slots_[static_cast<std::size_t>(activeSlot_)];
    double up[3];
    renderer->GetActiveCamera()->GetViewUp(up);
    const double cx = mesh::worldToDisplay(renderer, slot.center.data())[0];
    const double reach = 0.6 * slot.lengthMm;
    const double top[3] = {slot.center[0] + up[0] * reach, slot.center[1] + up[1] * reach,
                           slot.center[2] + up[2] * reach};
    const double ty = mesh::worldToDisplay(renderer, top)[1];
    // Checked before rounding, because lround has no defined result for infinity or NaN.
    if (!std::isfinite(cx) || !std::isfinite(ty)) {
        return false;
    }
    x = static_cast<int>(std::lround(cx));
    y = static_cast<int>(std::lround(ty));
    return true;
}

void StrapSlotHandler::beginAngleEdit(int)
{
    if (!active_ || !valid(activeSlot_)) {
        return;
    }
    const double angle = slots_[static_cast<std::size_t>(activeSlot_)].rotationDeg;
    editStartAngle_ = editCurrentAngle_ = angle;
    editAccumulated_ = 0.0;
    angleSnap_.reset(angle);
    startReadout(slots_[static_cast<std::size_t>(activeSlot_)]);
}

// Takes the angle box's value wrapped but not snapped, so exact angles such as 29.5 can be
// entered.
void StrapSlotHandler::setAngle(int, double degrees)
{
    if (!active_ || !valid(activeSlot_)) {
        return;
    }
    StrapSlot& slot = slots_[static_cast<std::size_t>(activeSlot_)];
    const double angle = wrapDegrees(degrees);
    if (std::abs(angle - slot.rotationDeg) < 1e-9) {
        return;
    }
    if (readout_) {
        readout_->addDelta(2, angle - slot.rotationDeg);
    }
    slot.rotationDeg = angle;
    // Keeps the running angle equal to the stored one during the edit.
    editCurrentAngle_ = angle;
    overlay_.updateSlot(activeSlot_, slot);
    publishUpdated(activeSlot_);
    render();
}

void StrapSlotHandler::endAngleEdit(int, bool)
{
    editStartAngle_ = editAccumulated_ = 0.0;
    angleSnap_.reset(valid(activeSlot_) ? slots_[static_cast<std::size_t>(activeSlot_)].rotationDeg : 0.0);
    editCurrentAngle_ = 0.0;
    if (readout_) {
        readout_->hide();
    }
}

// Replaces the whole queue; nothing is appended to what waited before.
void StrapSlotHandler::queue(const std::vector<StrapSlot>& addSlots)
{
    queued_ = addSlots;
}

void StrapSlotHandler::publishFinished(bool success, int count, const std::string& message)
{
    if (deps_.eventBus) {
        deps_.eventBus->publish(StrapSlotApplyFinishedEvent{success, count, message});
    }
}

void StrapSlotHandler::hint(const std::string& text, int durationMs)
{
    if (deps_.eventBus) {
        deps_.eventBus->publish(ui::OverlayHintRequestedEvent{text, durationMs});
    }
}

namespace {

// Runs work on a new worker thread (inline without a dispatcher) and posts its progress and
// then done to the GUI thread, each only while alive holds.
void runSlotJob(std::future<void>& task, core::IMainThreadDispatcher* dispatcher,
                const std::shared_ptr<std::atomic<bool>>& alive, std::function<void(const SlotProgress&)> work,
                std::function<void(int)> progress, std::function<void()> done)
{
    // Without a dispatcher everything has happened by the time this returns, finishing step
    // included.
    if (!dispatcher) {
        work(progress);
        done();
        return;
    }
    // busy_ is cleared by the posted finishing step, which may run just before the previous worker
    // has fully returned; this waits out that remainder.
    if (task.valid()) {
        task.wait();
    }
    task = std::async(std::launch::async, [dispatcher, alive, work = std::move(work), progress = std::move(progress),
                                           done = std::move(done)]() {
        const auto post = [dispatcher, alive](std::function<void()> step) {
            // alive is tested on the GUI thread, the thread the handler also lives on, so it
            // cannot be destroyed between the test and the step.
            dispatcher->post([alive, step = std::move(step)]() {
                if (alive->load()) {
                    step();
                }
            });
        };
        try {
            // An exception ends the work but not the job: done is still posted, finds no result
            // and reports failure. Without that busy_ would stay set and block every later apply.
            work([post, progress](int percent) { post([progress, percent]() { progress(percent); }); });
        } catch (...) { }
        post(done);
    });
}

} // namespace

void StrapSlotHandler::applySlots()
{
    bool idle = false;
    // Claims the handler in one step; a second request while an apply runs is dropped without a
    // message. Each early return below has to give busy_ back.
    if (!busy_.compare_exchange_strong(idle, true)) {
        return;
    }
    cancelRequested_.store(false);
    if (slots_.empty()) {
        busy_.store(false);
        publishFinished(false, 0, core::Lang::s("strap_slot_status_no_slots").toStdString());
        return;
    }
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!working || !working->polyData) {
        busy_.store(false);
        publishFinished(false, 0, slotToolText("status_failed_no_mesh_fmt"));
        return;
    }
    auto job = std::make_shared<Job>();
    for (const StrapSlot& slot : slots_) {
        (slot.addMode ? job->adds : job->cuts).push_back(slot);
    }
    const bool volume = working->volumeApplied;
    if (volume) {
        queued_.clear();
    } else {
        // Before the volume step only cuts can run. With 2 cuts and 3 adds the worker gets the 2
        // cuts, count is 2, and the 3 adds wait in deferred.
        job->deferred = job->adds;
        job->adds.clear();
    }
    // Only add slots are left, so no worker starts: they are queued, and the event carries false
    // because no cut was made.
    if (job->cuts.empty() && job->adds.empty()) {
        busy_.store(false);
        queue(job->deferred);
        if (deps_.eventBus) {
            deps_.eventBus->publish(StrapSlotAddRequiresVolumeEvent{false});
        }
        return;
    }
    if (deps_.eventBus) {
        deps_.eventBus->publish(StrapSlotApplyStartedEvent{});
    }
    job->before = mesh::deepCopyPolyData(working->polyData);
    job->stamp = splint::geometryStamp(working->polyData);
    job->snapshot = slots_;
    job->count = static_cast<int>(job->cuts.size() + job->adds.size());
    const std::atomic<bool>* cancel = &cancelRequested_;
    runSlotJob(
        task_, deps_.dispatcher, alive_,
        [job, cancel](const SlotProgress& progress) {
            // Cuts come first and the parts are united with their result. A null from the cut
            // skips the union and leaves after null, with no error key.
            vtkSmartPointer<vtkPolyData> result = job->before;
            if (!job->cuts.empty()) {
                result = cutStrapSlots(result, job->cuts, progress, cancel);
            }
            if (result && !job->adds.empty()) {
                auto united = addStrapSlots(result, job->adds, progress, cancel);
                result = united.value;
                job->errorKey = united.errorKey;
            }
            job->after = result;
        },
        [this](int percent) {
            if (deps_.eventBus) {
                deps_.eventBus->publish(
                    StrapSlotApplyProgressEvent{percent, percentMessage("strap_slot_status_fmt", percent)});
            }
        },
        [this, job]() { complete(job); });
}

void StrapSlotHandler::complete(const std::shared_ptr<Job>& job)
{
    // Released before anything is published, so a listener to the finished event can start the
    // next apply.
    busy_.store(false);
    if (cancelRequested_.load()) {
        publishFinished(false, 0, slotToolText("status_cancelled_fmt"));
        return;
    }
    if (!job->after) {
        std::string message = slotToolText("status_failed_fmt");
        if (!job->errorKey.empty()) {
            message += " — " + core::Lang::s(job->errorKey.c_str()).toStdString();
        }
        publishFinished(false, 0, message);
        return;
    }
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    // The result was computed from an older copy; committing it over a changed mesh would discard
    // that change.
    if (!working || !working->polyData || splint::geometryStamp(working->polyData) != job->stamp) {
        publishFinished(false, 0, slotToolText("status_stale_fmt"));
        return;
    }
    auto command = std::make_unique<ReplaceWorkingSurfaceCommand>(deps_.meshModule, regionToolScene(deps_),
                                                                  deps_.eventBus, job->after, "StrapSlotApplyCommand");
    core::EventBus* bus = deps_.eventBus;
    // The command can outlive this handler in the history, so its hooks hold alive_, the bus and
    // the job by themselves and touch the handler only while alive_ is true.
    const auto alive = alive_;
    // The first hook brings back the list from before the apply, the second the state after it,
    // where only the deferred slots remain. The queue is set directly because the list event has
    // no effect while the step is inactive.
    command->setRestoreHooks(
        [this, alive, bus, job]() {
            if (alive->load()) {
                queue(addSlotsOf(job->snapshot));
            }
            if (bus) {
                bus->publish(StrapSlotRestoreListEvent{job->snapshot});
            }
        },
        [this, alive, bus, job]() {
            if (alive->load()) {
                queue(job->deferred);
            }
            if (bus) {
                bus->publish(StrapSlotRestoreListEvent{job->deferred});
            }
        });
    // A missing command manager counts as a refusal, the same as a command that is not accepted.
    const bool recorded = deps_.commandManager && deps_.commandManager->executeCommand(std::move(command));
    if (!recorded) {
        // The list stays as it was, so the same apply can run once the history is free.
        publishFinished(false, 0, core::Lang::s("history_locked_hint").toStdString());
        return;
    }
    overlay_.clear();
    slots_.clear();
    activeSlot_ = -1;
    if (editMode_ && deps_.eventBus) {
        deps_.eventBus->publish(ui::StrapSlotEditModeChangedEvent{false});
    }
    publishFinished(true, job->count, percentMessage("strap_slot_status_fmt", 100));
    // The deferred slots return as the new list, numbered from 0, and wait in the queue. The event
    // carries true because cuts were made.
    if (!job->deferred.empty()) {
        queue(job->deferred);
        for (const StrapSlot& slot : job->deferred) {
            appendSlot(slot);
        }
        render();
        if (deps_.eventBus) {
            deps_.eventBus->publish(StrapSlotAddRequiresVolumeEvent{true});
        }
    }
}

void StrapSlotHandler::applyQueuedAddSlots()
{
    bool idle = false;
    if (!busy_.compare_exchange_strong(idle, true)) {
        return;
    }
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!working || !working->polyData || !working->volumeApplied) {
        busy_.store(false);
        return;
    }
    auto job = std::make_shared<Job>();
    // The queue moves into the job, so another volume event cannot attach the same parts twice.
    // completeQueued puts them back if nothing comes of it.
    job->adds = queued_;
    queued_.clear();
    cancelRequested_.store(false);
    job->before = mesh::deepCopyPolyData(working->polyData);
    job->stamp = splint::geometryStamp(working->polyData);
    job->count = static_cast<int>(job->adds.size());
    hint(core::Lang::s("strap_slot_queue_applying").toStdString(), 4000);
    const std::atomic<bool>* cancel = &cancelRequested_;
    runSlotJob(
        task_, deps_.dispatcher, alive_,
        [job, cancel](const SlotProgress&) {
            auto united = addStrapSlots(job->before, job->adds, {}, cancel);
            job->after = united.value;
            job->errorKey = united.errorKey;
        },
        [](int) {}, [this, job]() { completeQueued(job); });
}

// Ends a queued attachment. Unlike complete it reports through view hints, not the finished event,
// and treats a failure, a cancel, a changed mesh and a refused command alike: the parts go back to
// the queue.
void StrapSlotHandler::completeQueued(const std::shared_ptr<Job>& job)
{
    busy_.store(false);
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    const bool fresh = working && working->polyData && splint::geometryStamp(working->polyData) == job->stamp;
    bool recorded = false;
    if (job->after && fresh && !cancelRequested_.load()) {
        auto command = std::make_unique<ReplaceWorkingSurfaceCommand>(
            deps_.meshModule, regionToolScene(deps_), deps_.eventBus, job->after, "StrapSlotApplyCommand");
        core::EventBus* bus = deps_.eventBus;
        const auto alive = alive_;
        // Undoing the attachment puts the parts back in the queue for the next volume step.
        command->setRestoreHooks(
            [this, alive, bus, job]() {
                if (alive->load()) {
                    queue(job->adds);
                }
                if (bus) {
                    // The empty list clears the slots shown; the parts themselves are kept in the
                    // queue.
                    bus->publish(StrapSlotRestoreListEvent{});
                }
            },
            [this, alive, bus]() {
                if (alive->load()) {
                    queued_.clear();
                }
                if (bus) {
                    bus->publish(StrapSlotRestoreListEvent{});
                }
            });
        recorded = deps_.commandManager && deps_.commandManager->executeCommand(std::move(command));
    }
    if (recorded) {
        hint(core::Lang::counted("strap_slot_queue_applied_fmt", job->count).arg(job->count).toStdString(), 6000);
        return;
    }
    // Nothing attached: the slots stay queued for the next volume step.
    queue(job->adds);
    hint(core::Lang::s("strap_slot_queue_kept").toStdString(), 6000);
}

} // namespace fendral::tools::splint
