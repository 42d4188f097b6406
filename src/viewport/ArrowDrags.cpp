/*
 * Turns mouse input on tool arrows into drag events on the bus. For both drag classes, press()
 * starts a drag only if hitTest() finds an arrow, move() publishes the motion since the last
 * handled cursor position, and release() ends it. Neither class moves its arrows or writes its
 * anchor or base; those public fields are set from outside and read afresh on each move.
 */
#include "viewport/ArrowDrags.h"

#include "core/events/EventBus.h"
#include "mesh/ViewCellPicker.h"
#include "mesh/ViewCoordinates.h"
#include "viewport/InputEvents.h"

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cmath>

namespace fendral::viewport {

namespace {

// Cursor positions arrive as whole pixels, so this filters out only events that repeat the last
// position.
constexpr double kMinMovePixels = 0.5;

// Creates the picker on first use and then reuses it, so the tolerance counts only on the first
// call. The caller's smart pointer keeps ownership.
vtkCellPicker* listPicker(vtkSmartPointer<vtkCellPicker>& picker, double tolerance)
{
    if (!picker) {
        picker = mesh::newViewCellPicker();
        picker->SetTolerance(tolerance);
        picker->PickFromListOn();
    }
    return picker;
}

bool movedEnough(const double last[2], int x, int y)
{
    return std::abs(x - last[0]) >= kMinMovePixels || std::abs(y - last[1]) >= kMinMovePixels;
}

} // namespace

double projectDragOnDirection(vtkRenderer* renderer, const double point[3], const double direction[3], double lastX,
                              double lastY, double x, double y)
{
    if (!renderer) {
        return 0.0;
    }
    // Projects the point and the point plus direction to the screen, then divides the dot product
    // with the cursor motion by the squared screen length. If the direction spans 10 pixels to the
    // right, a drag of 25 pixels right gives 250 / 100 = 2.5 times the direction, and a purely
    // vertical drag gives 0.
    const double tip[3] = {point[0] + direction[0], point[1] + direction[1], point[2] + direction[2]};
    const core::Vec3 from = mesh::worldToDisplay(renderer, point);
    const core::Vec3 to = mesh::worldToDisplay(renderer, tip);
    const double dx = to[0] - from[0];
    const double dy = to[1] - from[1];
    const double lengthSquared = dx * dx + dy * dy;
    // Seen end-on, the direction has almost no screen length and the division would blow up.
    if (lengthSquared < 1e-6) {
        return 0.0;
    }
    return ((y - lastY) * dy + (x - lastX) * dx) / lengthSquared;
}

int AnchorArrowDrag::hitTest(int x, int y, vtkRenderer* renderer)
{
    if (!active() || !renderer) {
        return -1;
    }
    vtkCellPicker* picker = listPicker(picker_, 0.01);
    // The list is refilled on each test because the arrow actors are public and can be replaced
    // between calls.
    picker->InitializePickList();
    for (const auto& actor : arrows) {
        if (actor) {
            picker->AddPickList(actor);
        }
    }
    if (!picker->Pick(x, y, 0.0, renderer)) {
        return -1;
    }
    for (int i = 0; i < 4; ++i) {
        if (arrows[i] && picker->GetActor() == arrows[i]) {
            // Actors come in pairs: 0 and 1 are the X arrow, 2 and 3 the Y arrow.
            return i / 2;
        }
    }
    return -1;
}

bool AnchorArrowDrag::hover(int x, int y, vtkRenderer* renderer)
{
    return hitTest(x, y, renderer) >= 0;
}

bool AnchorArrowDrag::press(int x, int y, core::EventBus& bus, vtkRenderer* renderer)
{
    const int arrow = hitTest(x, y, renderer);
    if (arrow < 0) {
        return false;
    }
    arrow_ = arrow;
    dragging_ = true;
    // Kept so that release() can report where the anchor started as well as where it ended.
    pressAnchor_[0] = anchor[0];
    pressAnchor_[1] = anchor[1];
    last_[0] = x;
    last_[1] = y;
    bus.publish(AnchorExtensionArrowDragStartedEvent{arrow});
    return true;
}

void AnchorArrowDrag::move(int x, int y, core::EventBus& bus, vtkRenderer* renderer)
{
    if (!dragging_ || !renderer || !movedEnough(last_, x, y)) {
        return;
    }
    // Both cursor positions are unprojected at the anchor's own screen depth, so their difference
    // is the motion in the plane of the anchor. The component across the dragged arrow is dropped:
    // a motion of (3, 1) on the X arrow publishes (3, 0).
    const double depth = mesh::worldToDisplay(renderer, anchor.data())[2];
    const core::Vec3 from = mesh::displayToWorld(renderer, last_[0], last_[1], depth);
    const core::Vec3 to = mesh::displayToWorld(renderer, x, y, depth);
    const double dx = to[0] - from[0];
    const double dy = to[1] - from[1];
    bus.publish(arrow_ == 0 ? AnchorExtensionArrowDragEvent{dx, 0.0} : AnchorExtensionArrowDragEvent{0.0, dy});
    last_[0] = x;
    last_[1] = y;
}

bool AnchorArrowDrag::release(core::EventBus& bus)
{
    if (!dragging_) {
        return false;
    }
    bus.publish(AnchorExtensionArrowDragStoppedEvent{pressAnchor_[0], pressAnchor_[1], anchor[0], anchor[1]});
    dragging_ = false;
    arrow_ = -1;
    return true;
}

bool LimbArrowDrag::hitTest(int x, int y, vtkRenderer* renderer)
{
    if (!active() || !renderer) {
        return false;
    }
    vtkCellPicker* picker = listPicker(picker_, 0.006);
    picker->InitializePickList();
    picker->AddPickList(arrows[0]);
    picker->AddPickList(arrows[1]);
    return picker->Pick(x, y, 0.0, renderer) && (picker->GetActor() == arrows[0] || picker->GetActor() == arrows[1]);
}

bool LimbArrowDrag::hover(int x, int y, vtkRenderer* renderer)
{
    if (!active()) {
        return false;
    }
    // A running drag counts as a hit without picking, so the arrow stays lit when the cursor slips
    // off it.
    const bool hit = dragging_ || hitTest(x, y, renderer);
    if (hit != hovered_) {
        hovered_ = hit;
        for (const auto& actor : arrows) {
            actor->GetProperty()->SetOpacity(hit ? 1.0 : 0.95);
            actor->GetProperty()->SetAmbient(hit ? 0.48 : 0.18);
        }
        if (renderer && renderer->GetRenderWindow()) {
            renderer->GetRenderWindow()->Render();
        }
    }
    return hit;
}

bool LimbArrowDrag::press(int x, int y, core::EventBus& bus, vtkRenderer* renderer)
{
    if (!hitTest(x, y, renderer)) {
        return false;
    }
    dragging_ = true;
    last_[0] = x;
    last_[1] = y;
    bus.publish(LimbLengtheningArrowDragStartedEvent{});
    return true;
}

void LimbArrowDrag::move(int x, int y, core::EventBus& bus, vtkRenderer* renderer)
{
    if (!dragging_ || !movedEnough(last_, x, y)) {
        return;
    }
    const double up[3] = {0.0, 0.0, 1.0};
    const double t = projectDragOnDirection(renderer, base.data(), up, last_[0], last_[1], x, y);
    // Advances even when t is 0, so motion made while the axis is seen end-on is dropped and does
    // not arrive later as a jump.
    last_[0] = x;
    last_[1] = y;
    if (t != 0.0) {
        bus.publish(LimbLengtheningArrowDragEvent{t});
    }
}

bool LimbArrowDrag::release(core::EventBus& bus)
{
    if (!dragging_) {
        return false;
    }
    dragging_ = false;
    bus.publish(LimbLengtheningArrowDragStoppedEvent{});
    return true;
}

} // namespace fendral::viewport
