/*
 * Translates presses, moves and releases into events for the ring, slice and plane tools. The
 * alignment and slice handlers publish the press first and then read the shared state, where the
 * grabbed ring or line shows up, so the publish must have been handled by the time it returns. A
 * ring index of -1 means that none is held. Moves return false while a grab or Alt gesture
 * consumes them and true otherwise.
 */
#include "viewport/input/RingModeHandlers.h"

#include "viewport/InputEvents.h"
#include "viewport/ViewportEvents.h"

namespace fendral::viewport {

AlignmentModeHandler::AlignmentModeHandler(InputModeContext& context, int mode)
    : ModeHandler(context, {mode})
{ }

PressResult AlignmentModeHandler::press(const PointerInput& input)
{
    // The order matters: read before the publish, the index would still describe the state before
    // this press. If ring 0 is grabbed the press is taken; with -1 it is passed on.
    ctx.publish(ClickedOnObjectEvent{{double(input.x), double(input.y)}});
    return ctx.sharedState().alignRingIndex != -1 ? PressResult::Take : PressResult::PassOn;
}

bool AlignmentModeHandler::move(const PointerInput& input)
{
    const int ring = ctx.sharedState().alignRingIndex;
    if (ring != -1) {
        ctx.publish(RingMouseMoveEvent{{ring, double(input.x), double(input.y)}});
        return false;
    }
    return true;
}

bool AlignmentModeHandler::release(const PointerInput&)
{
    SharedInputState& state = ctx.sharedState();
    if (state.alignRingIndex != -1) {
        // Published before the index is cleared, so a listener can still read which ring was
        // turning. Without a held ring the release publishes nothing.
        ctx.publish(AlignRingRotationStoppedEvent{});
        state.alignRingIndex = -1;
    }
    return true;
}

HeadAlignmentModeHandler::HeadAlignmentModeHandler(InputModeContext& context, int mode)
    : ModeHandler(context, {mode})
{ }

// Unlike the alignment mode, the press is taken even when no ring was grabbed, because a marker
// click may then be waiting for the release. This mode reads grabbedRing, not alignRingIndex.
PressResult HeadAlignmentModeHandler::press(const PointerInput& input)
{
    ctx.publish(ClickedOnObjectEvent{{double(input.x), double(input.y)}});
    if (ctx.sharedState().grabbedRing == -1) {
        ctx.deferClick(input.x, input.y, [this] {
            if (ctx.interactor() && ctx.renderer()) {
                ctx.publish(HeadMarkerPlaceRequestedEvent{{double(ctx.eventX()), double(ctx.eventY())}});
            }
        });
    }
    return PressResult::Take;
}

bool HeadAlignmentModeHandler::move(const PointerInput& input)
{
    const int ring = ctx.sharedState().grabbedRing;
    if (ring != -1) {
        ctx.publish(RingMouseMoveEvent{{ring, double(input.x), double(input.y)}});
        return false;
    }
    return true;
}

bool HeadAlignmentModeHandler::release(const PointerInput&)
{
    // The context ends the grab and reports whether it did so; the answer is inverted, so a
    // release that let go of a ring returns false.
    return !ctx.releaseHeadAlignmentRing();
}

HeadSlicesHandler::HeadSlicesHandler(InputModeContext& context, int mode)
    : ModeHandler(context, {mode})
{ }

PressResult HeadSlicesHandler::press(const PointerInput& input)
{
    // Set before the publish, so the handler already counts as pressed while the tool reacts to
    // the click.
    pressed_ = true;
    ctx.publish(ClickedOnObjectEvent{{double(input.x), double(input.y)}});
    return ctx.sharedState().slicePreviewActive ? PressResult::Take : PressResult::PassOn;
}

bool HeadSlicesHandler::move(const PointerInput& input)
{
    const double x = input.x;
    const double y = input.y;
    // The hover event goes out for every move, dragging or not. The grab flag is read after it and
    // once more for the return value, so a change made by a listener counts at once.
    ctx.publish(HeadSlicerHoverMoveEvent{x, y});
    if (pressed_ && ctx.sharedState().slicerLineGrabbed) {
        ctx.publish(HeadSlicerMouseMoveEvent{{x, y}});
    }
    return !ctx.sharedState().slicerLineGrabbed;
}

bool HeadSlicesHandler::release(const PointerInput& input)
{
    // The tool hears of the release while the line still counts as grabbed; only then are both
    // flags cleared.
    ctx.publish(HeadSlicerLeftButtonUpEvent{{double(input.x), double(input.y)}});
    pressed_ = false;
    ctx.sharedState().slicerLineGrabbed = false;
    return true;
}

ConstrictionHandler::ConstrictionHandler(InputModeContext& context, int mode)
    : ModeHandler(context, {mode})
{ }

PressResult ConstrictionHandler::press(const PointerInput& input)
{
    // Alt is sampled once here and decides whether this press is a constrained move. The click
    // event goes out either way, and before the begin event.
    constrainedMove_ = ctx.altHeld();
    ctx.publish(ClickedOnObjectForConstrictionEvent{double(input.x), double(input.y), 0.0});
    if (constrainedMove_) {
        ctx.publish(RingConstrainedMoveBeginEvent{});
    }
    return constrainedMove_ ? PressResult::Take : PressResult::PassOn;
}

bool ConstrictionHandler::move(const PointerInput& input)
{
    // Letting go of Alt during the drag only pauses the move: constrainedMove_ stays set, so
    // pressing Alt again resumes it.
    if (constrainedMove_ && ctx.altHeld()) {
        ctx.publish(RingConstrainedMoveEvent{{double(input.x), double(input.y)}});
        return false;
    }
    return true;
}

bool ConstrictionHandler::release(const PointerInput&)
{
    // The end event depends on how the press began and not on Alt now, so each begin gets its end
    // at the release.
    if (constrainedMove_) {
        ctx.publish(RingConstrainedMoveEndEvent{});
    }
    constrainedMove_ = false;
    return true;
}

DrawingPlaneHandler::DrawingPlaneHandler(InputModeContext& context, int mode)
    : ModeHandler(context, {mode})
{ }

// No gesture state is kept in this handler; Alt is asked anew at each input, and a press without
// it is passed on.
PressResult DrawingPlaneHandler::press(const PointerInput& input)
{
    if (!ctx.altHeld()) {
        return PressResult::PassOn;
    }
    ctx.publish(PlaneDrawStartedEvent{{double(input.x), double(input.y)}});
    return PressResult::Take;
}

bool DrawingPlaneHandler::move(const PointerInput& input)
{
    if (ctx.altHeld()) {
        ctx.publish(PlaneDrawUpdatedEvent{{double(input.x), double(input.y)}});
        return false;
    }
    return true;
}

bool DrawingPlaneHandler::release(const PointerInput& input)
{
    if (ctx.altHeld()) {
        ctx.publish(PlaneDrawFinishedEvent{{double(input.x), double(input.y)}});
    }
    return true;
}

} // namespace fendral::viewport
