/*
 * Turns mouse presses, moves and releases into strap slot events on the bus. A press picks a part
 * of the overlay and so decides between moving and rotating; move then publishes mesh points or
 * angle steps, and release publishes the end and returns to idle. The grabbed slot is not pickable
 * from press to release.
 */
#include "viewport/StrapSlotDrag.h"

#include "core/events/EventBus.h"
#include "mesh/ViewCellPicker.h"
#include "mesh/ViewCoordinates.h"
#include "viewport/IStrapSlotOverlay.h"
#include "viewport/InputEvents.h"

#include <vtkCellPicker.h>
#include <vtkRenderer.h>

#include <cmath>

namespace fendral::viewport {

namespace {

constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
constexpr double kRotateDeadZonePixels = 2.0;

} // namespace

// Takes the short way round: from 179 to -179 the plain difference is -358, which becomes a step
// of 2.
double StrapSlotDrag::wrappedAngleStep(double lastDegrees, double currentDegrees)
{
    double step = currentDegrees - lastDegrees;
    while (step > 180.0) {
        step -= 360.0;
    }
    while (step < -180.0) {
        step += 360.0;
    }
    return step;
}

bool StrapSlotDrag::press(int x, int y, core::EventBus& bus, vtkRenderer* mainRenderer)
{
    if (!mainRenderer) {
        return false;
    }
    // Without an active overlay the mesh hit is only reported, and false leaves the press to other
    // handlers.
    if (!enabled || !overlay) {
        if (meshSlot_.pick(x, y, mainRenderer)) {
            const double* p = meshSlot_.picker()->GetPickPosition();
            bus.publish(MeshPickedForSlotEvent{{{p[0], p[1], p[2]}, meshSlot_.picker()->GetCellId()}});
        }
        return false;
    }
    if (!overlayPicker_) {
        overlayPicker_ = mesh::newViewCellPicker();
        overlayPicker_->SetTolerance(0.01);
    }
    vtkRenderer* renderer = overlay->renderer() ? overlay->renderer() : mainRenderer;
    if (!overlayPicker_->Pick(x, y, 0.0, renderer)) {
        return false;
    }
    const IStrapSlotOverlay::Part part = overlay->partOf(overlayPicker_->GetViewProp());
    if (part.slot < 0) {
        return false;
    }
    slot_ = part.slot;
    std::array<double, 3> position{};
    if (part.rotate) {
        position = overlay->slotCentre(slot_);
        // The centre is projected once, at the press; move measures its angles around this display
        // point.
        const core::Vec3 anchor = mesh::worldToDisplay(renderer, position.data());
        anchor_[0] = anchor[0];
        anchor_[1] = anchor[1];
        lastAngle_ = std::atan2(y - anchor_[1], x - anchor_[0]) * kRadToDeg;
        kind_ = 2;
    } else {
        overlayPicker_->GetPickPosition(position.data());
        kind_ = 1;
    }
    // Keeps picks made during the drag from landing on the slot itself; release undoes it.
    overlay->setSlotPickable(slot_, false);
    // The event carries 0 for a move and 1 for a rotation.
    bus.publish(StrapSlotGizmoDragStartEvent{slot_, kind_ - 1, position});
    return true;
}

bool StrapSlotDrag::move(int x, int y, core::EventBus& bus, vtkRenderer* mainRenderer)
{
    if (kind_ == 1) {
        if (meshSlot_.pick(x, y, mainRenderer)) {
            const double* p = meshSlot_.picker()->GetPickPosition();
            bus.publish(StrapSlotGizmoDragMoveEvent{{{p[0], p[1], p[2]}, meshSlot_.picker()->GetCellId()}});
        }
        // A move that misses the mesh publishes nothing but is still taken, so the drag goes on.
        return true;
    }
    if (kind_ == 2) {
        // Close to the centre a tiny motion swings the angle widely. Such moves leave lastAngle_
        // alone, so the next accepted step is measured from the last accepted angle.
        if (std::hypot(x - anchor_[0], y - anchor_[1]) >= kRotateDeadZonePixels) {
            const double angle = std::atan2(y - anchor_[1], x - anchor_[0]) * kRadToDeg;
            const double step = wrappedAngleStep(lastAngle_, angle);
            lastAngle_ = angle;
            bus.publish(StrapSlotGizmoRotateMoveEvent{step});
        }
        return true;
    }
    return false;
}

bool StrapSlotDrag::release(core::EventBus& bus)
{
    if (kind_ == 0) {
        return false;
    }
    kind_ = 0;
    if (overlay) {
        overlay->setSlotPickable(slot_, true);
    }
    slot_ = -1;
    bus.publish(StrapSlotGizmoDragEndEvent{});
    return true;
}

} // namespace fendral::viewport
