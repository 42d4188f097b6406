/*
 * Lets the user drag the slice height, the x and y handles and the cutting planes in the 3D view.
 * press() picks a surface point and chooses the handle nearest to it, move() publishes an event
 * for each cursor step, and release() ends the drag; hover() makes the same choice without
 * starting one. Nothing here writes to state or planes: each move starts from their current
 * values, so their owner must apply the published changes between moves.
 */
#include "viewport/HsdSliceDrag.h"

#include "core/events/EventBus.h"
#include "mesh/ViewCoordinates.h"
#include "viewport/ArrowDrags.h"
#include "viewport/InputEvents.h"
#include "viewport/PickerSlot.h"

#include <vtkCellPicker.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>

namespace fendral::viewport {

namespace {

// The slice tool reports its ranges; a range given the wrong way round still clamps.
constexpr double kTieToleranceMm = 1e-6;

double clampToRange(double value, double bound1, double bound2)
{
    return std::clamp(value, std::min(bound1, bound2), std::max(bound1, bound2));
}

} // namespace

double HsdSliceDrag::captureDistance() const
{
    const double range = state.maxHeight - state.minHeight;
    // The reach is 2 % of the height range but at least 1.5: a range of 200 gives 4 and one of 50
    // gives 1.5. An empty or reversed range falls back to 2.
    return std::max(1.5, range > 0.0 ? 0.02 * range : 2.0);
}

int HsdSliceDrag::chooseHandle(const double point[3]) const
{
    const double capture = captureDistance();
    double best = capture;
    int chosen = kNoHandle;
    // A plane through the x or y handle (the first cutting plane is) is only nearly as near
    // as the handle once its normal comes from angles; within the tolerance it is a tie.
    auto consider = [capture, &best, &chosen](double distance, int handle) {
        // A later candidate wins a tie, so the order of the calls below is a priority: with the x
        // handle at 1.0 and a plane at 1.0000005, the plane is chosen. best keeps the smaller
        // distance, so a run of ties cannot drift away from the nearest.
        if (distance <= capture && distance <= best + kTieToleranceMm) {
            best = std::min(best, distance);
            chosen = handle;
        }
    };
    consider(std::abs(point[2] - state.height), kSliceHeight);
    consider(std::abs(point[0] - state.xValue), kXHandle);
    consider(std::abs(point[1] - state.yValue), kYHandle);
    for (const HsdCuttingPlane& plane : planes) {
        // Signed distance along the normal, in the same measure as the other handles only while
        // the normal has unit length.
        const double distance = (point[0] - plane.origin[0]) * plane.normal[0] +
                                (point[1] - plane.origin[1]) * plane.normal[1] +
                                (point[2] - plane.origin[2]) * plane.normal[2];
        consider(std::abs(distance), plane.id);
    }
    return chosen;
}

bool HsdSliceDrag::press(int x, int y, vtkRenderer* renderer, PickerSlot& slot)
{
    // The pick has to succeed before the picker's position is read below. A press that hits
    // nothing leaves the drag fields untouched.
    if (!renderer || !slot.pick(x, y, renderer)) {
        return false;
    }
    const int handle = chooseHandle(slot.picker()->GetPickPosition());
    if (handle == kNoHandle) {
        return false;
    }
    dragging_ = true;
    handle_ = handle;
    last_[0] = x;
    last_[1] = y;
    return true;
}

void HsdSliceDrag::move(int x, int y, core::EventBus& bus, vtkRenderer* renderer)
{
    if (!dragging_ || !renderer) {
        return;
    }
    // Measures only the cursor step since the last event, projected on a world direction at the
    // handle's own position.
    auto along = [&](const double point[3], const double direction[3]) {
        return projectDragOnDirection(renderer, point, direction, last_[0], last_[1], x, y);
    };
    if (handle_ == kSliceHeight) {
        const double point[3] = {state.centreX, state.centreY, state.height};
        const double up[3] = {0.0, 0.0, 1.0};
        // The step is added before clamping: height 40 with a step of 3 and a maximum of 42
        // publishes 42.
        bus.publish(
            HsdSliceZChangedEvent{clampToRange(state.height + along(point, up), state.minHeight, state.maxHeight)});
    } else if (handle_ == kXHandle) {
        const double point[3] = {state.xValue, state.centreY, state.height};
        const double axis[3] = {1.0, 0.0, 0.0};
        bus.publish(
            HsdSlicePlaneMovedEvent{0, clampToRange(state.xValue + along(point, axis), state.xMin, state.xMax)});
    } else if (handle_ == kYHandle) {
        const double point[3] = {state.centreX, state.yValue, state.height};
        const double axis[3] = {0.0, 1.0, 0.0};
        bus.publish(
            HsdSlicePlaneMovedEvent{1, clampToRange(state.yValue + along(point, axis), state.yMin, state.yMax)});
    } else {
        // The plane is looked up by id on each move, so reordering the list during a drag does no
        // harm; if the id is gone, nothing is published.
        for (const HsdCuttingPlane& plane : planes) {
            if (plane.id == handle_) {
                const double t = along(plane.origin, plane.normal);
                // Carries a displacement along the normal, not a new position, and is not clamped
                // here, unlike the other handles.
                bus.publish(HsdCranialDragCuttingPlaneEvent{plane.id, t * plane.normal[0], t * plane.normal[1],
                                                            t * plane.normal[2]});
                break;
            }
        }
    }
    // Moves on after every step, even one that was clamped or published nothing; otherwise the
    // next move would count the same distance again.
    last_[0] = x;
    last_[1] = y;
}

bool HsdSliceDrag::hover(int x, int y, vtkRenderer* renderer)
{
    if (!renderer) {
        return false;
    }
    // The drawn surface's point under the cursor, from the depth of the last frame.
    const double depth = renderer->GetZ(x, y);
    // An untouched depth buffer reads 1, so a value this close to it means background and not a
    // surface.
    if (depth >= 0.9999) {
        return false;
    }
    const core::Vec3 point = mesh::displayToWorld(renderer, x, y, depth);
    return chooseHandle(point.data()) != kNoHandle;
}

bool HsdSliceDrag::release()
{
    // Saved before the reset so the caller learns whether a drag was really under way.
    const bool wasDragging = dragging_;
    dragging_ = false;
    handle_ = kNoHandle;
    return wasDragging;
}

} // namespace fendral::viewport
