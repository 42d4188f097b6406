#pragma once

#include "core/events/EventBus.h"

#include <cstdint>
#include <functional>
#include <utility>

class vtkRenderWindowInteractor;
class vtkRenderer;

namespace fendral::viewport {

class PickerSlot;

// State the router shares with its mode handlers: what tools answered to a probe during
// its delivery (through the router's accessors) and what the router's other inputs (right
// and middle buttons, wheel, keys, bus subscriptions) look at.
struct SharedInputState {
    std::int32_t markerDragIndex = -1;
    bool cropSegmentDragging = false;
    int alignRingIndex = -1;
    int grabbedRing = -1;
    bool slicePreviewActive = false;
    bool slicerLineGrabbed = false;
    int palmarHandleIndex = -1;
    bool legEdgeHandleGrabbed = false;
    bool lassoEditMode = false;
    bool lassoEditGrab = false;
    bool addJointMode = false;
    bool importCleanupRightPainting = false;
    bool cropCircleDragging = false;
};

// What the router offers its mode handlers: the bus, the view, the button state and the
// camera. GUI thread only.
class InputModeContext {
public:
    virtual core::EventBus* bus() const = 0;
    virtual vtkRenderer* renderer() const = 0;
    virtual vtkRenderWindowInteractor* interactor() const = 0;
    // The interactor's current event position; deferred clicks read it when they run.
    virtual int eventX() = 0;
    virtual int eventY() = 0;
    virtual bool altHeld() = 0;
    virtual bool leftButtonDown() = 0;
    virtual bool isOnSurface(int x, int y) = 0;
    virtual SharedInputState& sharedState() = 0;

    // Runs the click at the release unless the pointer leaves the click slop first, in
    // which case the press becomes a camera drag.
    virtual void deferClick(int x, int y, std::function<void()> click) = 0;
    // A deferred click that picks the slot at the release position and hands over the
    // pick when the picker reports a hit (or, with cellIdCounts, when it hit a cell).
    virtual void deferPick(PickerSlot& slot, std::function<void(const double*, std::int64_t)> onHit,
                           bool cellIdCounts = false) = 0;

    virtual void setCursorShape(int shape) = 0;
    // Ends the trackball interaction the left button started.
    virtual void baseLeftUp() = 0;
    virtual void renderDuringInteraction() = 0;
    virtual void finishCameraInteraction() = 0;
    // The release of a grabbed head-alignment ring; true when one was grabbed.
    virtual bool releaseHeadAlignmentRing() = 0;

    template <typename E> void publish(E event)
    {
        if (core::EventBus* target = bus()) {
            target->publish(std::move(event));
        }
    }

protected:
    ~InputModeContext() = default;
};

namespace input_cursor {
constexpr int kDefault = 0;
constexpr int kMove = 8;
constexpr int kHand = 9;
constexpr int kCrosshair = 10;
} // namespace input_cursor

} // namespace fendral::viewport
