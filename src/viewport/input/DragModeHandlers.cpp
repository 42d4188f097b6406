/*
 * Routes left-button gestures to draggable things in the scene: strap slots, slices, a rotation
 * gizmo, lassos and leg edge handles. The first two handlers delegate to drag objects held by
 * reference, which track the drag themselves; the others keep their own flags and report through
 * events or callbacks. In each, the press decides whether the tool or the camera gets the gesture,
 * and later moves and the release follow that decision. Some flags live in the shared input state,
 * where code outside the handler can read or change them.
 */
#include "viewport/input/DragModeHandlers.h"

#include "viewport/HsdSliceDrag.h"
#include "viewport/IFingerRotationGizmo.h"
#include "viewport/InputEvents.h"
#include "viewport/NeighbourInputEvents.h"
#include "viewport/StrapSlotDrag.h"

#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

namespace fendral::viewport {

StrapSlotModeHandler::StrapSlotModeHandler(InputModeContext& context, int mode, StrapSlotDrag& drag)
    : ModeHandler(context, {mode})
    , drag_(drag)
{ }

PressResult StrapSlotModeHandler::press(const PointerInput& input)
{
    // The bus and interactor are tested first because the drag object receives the bus by
    // reference. A press it declines goes to the camera.
    return ctx.bus() && ctx.interactor() && drag_.press(input.x, input.y, *ctx.bus(), ctx.renderer())
               ? PressResult::Take
               : PressResult::PassOn;
}

bool StrapSlotModeHandler::move(const PointerInput& input)
{
    // Only a move the drag object accepts triggers a render; otherwise the move is left for the
    // camera.
    if (ctx.bus() && drag_.move(input.x, input.y, *ctx.bus(), ctx.renderer())) {
        ctx.renderDuringInteraction();
        return false;
    }
    return true;
}

bool StrapSlotModeHandler::release(const PointerInput&)
{
    if (ctx.bus() && drag_.release(*ctx.bus())) {
        ctx.finishCameraInteraction();
        return false;
    }
    return true;
}

HsdSliceModeHandler::HsdSliceModeHandler(InputModeContext& context, int mode, HsdSliceDrag& drag, PickerSlot& slot)
    : ModeHandler(context, {mode})
    , drag_(drag)
    , slot_(slot)
{ }

PressResult HsdSliceModeHandler::press(const PointerInput& input)
{
    // The bus is not used by the press itself, but a drag begun without one could not report its
    // moves.
    return ctx.bus() && ctx.interactor() && drag_.press(input.x, input.y, ctx.renderer(), slot_) ? PressResult::Take
                                                                                                 : PressResult::PassOn;
}

bool HsdSliceModeHandler::move(const PointerInput& input)
{
    // A running drag keeps its moves from the camera even when there is no bus to report them to.
    if (drag_.dragging()) {
        if (ctx.bus()) {
            drag_.move(input.x, input.y, *ctx.bus(), ctx.renderer());
        }
        return false;
    }
    if (ctx.interactor()->GetRenderWindow()) {
        // Set on each hover move in both directions, so the cursor returns to its default once the
        // pointer leaves the slice.
        ctx.setCursorShape(drag_.hover(input.x, input.y, ctx.renderer()) ? input_cursor::kMove
                                                                         : input_cursor::kDefault);
    }
    return true;
}

bool HsdSliceModeHandler::release(const PointerInput&)
{
    if (drag_.release()) {
        ctx.finishCameraInteraction();
    }
    return true;
}

// The gizmo is taken as a reference to the caller's pointer, so one created or replaced later is
// seen here without rebuilding the handler. That pointer variable, like the renderer's smart
// pointer, must outlive the handler.
FingerRotationModeHandler::FingerRotationModeHandler(InputModeContext& context, int mode,
                                                     IFingerRotationGizmo* const& gizmo,
                                                     const vtkSmartPointer<vtkRenderer>& gizmoRenderer)
    : ModeHandler(context, {mode})
    , gizmo_(gizmo)
    , gizmoRenderer_(gizmoRenderer)
{ }

PressResult FingerRotationModeHandler::press(const PointerInput& input)
{
    // Negative means no part was hit. Part 0 is a valid hit and starts a drag.
    if (!gizmo_ || !gizmoRenderer_ || gizmo_->pickPart(input.x, input.y, gizmoRenderer_) < 0) {
        return PressResult::PassOn;
    }
    dragging_ = true;
    ctx.publish(FingerRotationDragStartedEvent{{double(input.x), double(input.y)}});
    return PressResult::Take;
}

bool FingerRotationModeHandler::move(const PointerInput& input)
{
    if (dragging_) {
        ctx.publish(FingerRotationDragUpdatedEvent{{double(input.x), double(input.y)}});
        return false;
    }
    return true;
}

bool FingerRotationModeHandler::release(const PointerInput&)
{
    // The finish event carries no position, so listeners have the last update to go by. The
    // release is passed on whether or not there was a drag.
    if (dragging_) {
        ctx.publish(FingerRotationDragFinishedEvent{});
    }
    dragging_ = false;
    return true;
}

FingerRotationSelectionModeHandler::FingerRotationSelectionModeHandler(InputModeContext& context, int mode)
    : ModeHandler(context, {mode})
{ }

PressResult FingerRotationSelectionModeHandler::press(const PointerInput& input)
{
    SharedInputState& state = ctx.sharedState();
    // Without an interactor both the lasso and the edit grab are dropped, so no later move
    // continues a stale gesture.
    if (!ctx.interactor()) {
        lassoActive_ = false;
        state.lassoEditGrab = false;
        return PressResult::PassOn;
    }
    const double x = input.x;
    const double y = input.y;
    // Editing a lasso wins over adding a joint, and adding a joint wins over a new lasso unless
    // Alt is held. With joint adding on and Alt down, the press starts a lasso.
    if (state.lassoEditMode) {
        // Set before publishing, so a listener that clears it during the call has the last word.
        state.lassoEditGrab = true;
        ctx.publish(FingerRotationLassoEditGrabRequestedEvent{{x, y}});
    } else if (state.addJointMode && !ctx.altHeld()) {
        ctx.publish(FingerRotationJointPointClickedEvent{{x, y}});
    } else {
        lassoActive_ = ctx.altHeld();
        if (lassoActive_) {
            ctx.publish(FingerRotationSelectionLassoStartedEvent{{x, y}});
        }
    }
    // Taken if any of the three conditions holds. A plain press with both modes off and no Alt
    // rotates through to the camera handling.
    return ctx.altHeld() || state.lassoEditMode || state.addJointMode ? PressResult::Take : PressResult::PassOn;
}

bool FingerRotationSelectionModeHandler::move(const PointerInput& input)
{
    const SharedInputState& state = ctx.sharedState();
    // While editing, moves are kept from the camera even if nothing is grabbed.
    if (state.lassoEditMode) {
        if (state.lassoEditGrab) {
            ctx.publish(FingerRotationLassoEditMoveEvent{{double(input.x), double(input.y)}});
        }
        return false;
    }
    // Letting go of Alt only pauses the lasso: moves pass on meanwhile, pressing Alt again resumes
    // it, and the release still finishes it.
    if (lassoActive_ && ctx.altHeld()) {
        ctx.publish(FingerRotationSelectionLassoUpdatedEvent{{double(input.x), double(input.y)}});
        return false;
    }
    return true;
}

bool FingerRotationSelectionModeHandler::release(const PointerInput&)
{
    SharedInputState& state = ctx.sharedState();
    if (state.lassoEditMode && state.lassoEditGrab) {
        ctx.publish(FingerRotationLassoEditReleaseEvent{});
        state.lassoEditGrab = false;
    } else if (lassoActive_) {
        ctx.publish(FingerRotationSelectionLassoFinishedEvent{});
        lassoActive_ = false;
    }
    // Depends on the edit mode alone, so a release that finishes a selection lasso is still passed
    // on.
    return !state.lassoEditMode;
}

LegEdgeCurlModeHandler::LegEdgeCurlModeHandler(InputModeContext& context, int mode)
    : ModeHandler(context, {mode})
{ }

PressResult LegEdgeCurlModeHandler::press(const PointerInput& input)
{
    SharedInputState& state = ctx.sharedState();
    // Cleared first, because the listeners answer through this flag while the press event is being
    // published. A value left from an earlier press would otherwise count as a hit. This relies on
    // the event being delivered before publish returns.
    state.legEdgeHandleGrabbed = false;
    ctx.publish(LegEdgePressEvent{{double(input.x), double(input.y), ctx.renderer()}});
    pressed_ = true;
    cameraTookPress_ = !state.legEdgeHandleGrabbed;
    return state.legEdgeHandleGrabbed ? PressResult::Take : PressResult::PassOn;
}

bool LegEdgeCurlModeHandler::move(const PointerInput& input)
{
    // Three cases: a camera gesture passes its moves on, a grabbed handle turns them into drag
    // events, and without a press they become hover events. Hover moves are kept from the camera
    // as well.
    if (pressed_) {
        if (cameraTookPress_) {
            return true;
        }
        if (ctx.leftButtonDown()) {
            ctx.publish(LegEdgeDragEvent{{double(input.x), double(input.y), ctx.renderer()}});
        }
        return false;
    }
    // The button is tested before the gate, so moves with the button down do not use up the hover
    // interval.
    if (!ctx.leftButtonDown() && hoverGate_.pass(input_timing::kHoverPublishMinMs)) {
        ctx.publish(LegEdgeHoverEvent{{double(input.x), double(input.y), ctx.renderer()}});
    }
    return false;
}

bool LegEdgeCurlModeHandler::release(const PointerInput&)
{
    // Worked out before the flags are reset. A press that missed the handles gives true, as does a
    // release with no press; only a grabbed handle gives false and a release event.
    const bool passOn = !pressed_ || cameraTookPress_;
    if (!passOn) {
        ctx.publish(LegEdgeReleaseEvent{});
    }
    pressed_ = false;
    cameraTookPress_ = false;
    ctx.sharedState().legEdgeHandleGrabbed = false;
    if (passOn) {
        // The camera's button-up is called directly here, and false is returned so that the caller
        // does not pass the same release on again.
        ctx.baseLeftUp();
    }
    return false;
}

// The callbacks are called without being tested, so press, drag, hover and release all have to be
// supplied.
SurfacePressHandler::SurfacePressHandler(InputModeContext& context, int mode, Events events)
    : ModeHandler(context, {mode})
    , events_(std::move(events))
{ }

PressResult SurfacePressHandler::press(const PointerInput& input)
{
    pressed_ = true;
    // Reset on each press, so a miss in an earlier gesture cannot turn this one into a camera
    // drag.
    offSurface_ = false;
    if (!ctx.isOnSurface(input.x, input.y)) {
        offSurface_ = true;
        return PressResult::PassOn;
    }
    events_.press(ctx, input.x, input.y);
    return PressResult::Take;
}

bool SurfacePressHandler::move(const PointerInput& input)
{
    // The decision made at the press holds for the whole gesture: a drag that began off the
    // surface stays with the camera even when it crosses the surface, and one that began on it
    // keeps reporting beyond the edge.
    if (pressed_) {
        if (offSurface_) {
            return true;
        }
        if (ctx.leftButtonDown()) {
            events_.drag(ctx, input.x, input.y);
        }
        return false;
    }
    if (!ctx.leftButtonDown() && hoverGate_.pass(input_timing::kHoverPublishMinMs)) {
        events_.hover(ctx, input.x, input.y);
    }
    return false;
}

bool SurfacePressHandler::release(const PointerInput&)
{
    // The outcome is saved and the flags cleared before the callback runs, so code it triggers
    // finds the handler idle. Here the camera gets its release through the return value.
    const bool kept = pressed_ && !offSurface_;
    pressed_ = false;
    offSurface_ = false;
    if (kept) {
        events_.release(ctx);
    }
    return !kept;
}

} // namespace fendral::viewport
