/*
 * Turns left-button presses, moves and releases into brush strokes and a cleanup lasso, which
 * leave as published events or through supplied callbacks. A press chooses the gesture's owner: a
 * taken press sets a flag, moves report the stroke while it is set, and release clears it. From
 * move and release, true passes the input on to the camera and false keeps it. The brush handlers
 * share a cursor object they hold by reference, so it must outlive them.
 */
#include "viewport/input/BrushModeHandlers.h"

#include "mesh/InteractiveRenderThrottle.h"
#include "viewport/InputEvents.h"

#include <vtkActor2D.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

namespace fendral::viewport {

namespace {

// Moves the circle without drawing it. A hidden circle is left where it was, and the radius is
// refreshed with each placement.
void placeBrush(BrushCursor& cursor, int x, int y)
{
    if (cursor.actor && cursor.visible) {
        cursor.actor->SetPosition(x, y);
        cursor.updateRadius();
    }
}

// Draws the brush circle where it was placed, at most at the hover rate. During a stroke this
// runs after the move was published: a frame the tool asked for is then drawn here already,
// and a move that changed nothing (a stroke over paint, an erase over clean surface) still
// shows the circle under the pointer.
void drawBrush(InputModeContext& ctx, BrushCursor& cursor)
{
    vtkRenderWindowInteractor* interactor = ctx.interactor();
    // The gate is asked last, so a move that has nothing to draw does not use up the interval. It
    // belongs to the shared cursor, so handlers using the same cursor also share the limit.
    if (cursor.actor && cursor.visible && interactor && cursor.renderGate.pass(input_timing::kHoverPublishMinMs)) {
        mesh::InteractiveRenderThrottle::instance().renderIfDue(interactor->GetRenderWindow());
    }
}

} // namespace

ImportCleanupHandler::ImportCleanupHandler(InputModeContext& context, int mode, BrushCursor& brush)
    : ModeHandler(context, {mode})
    , brush_(brush)
{ }

PressResult ImportCleanupHandler::press(const PointerInput& input)
{
    if (!ctx.isOnSurface(input.x, input.y)) {
        return PressResult::PassOn;
    }
    leftPainting_ = true;
    ctx.publish(ImportCleanupStartedEvent{double(input.x), double(input.y), false});
    return PressResult::Take;
}

bool ImportCleanupHandler::move(const PointerInput& input)
{
    // The right-button stroke is tracked in the shared state and only read here, while the left
    // one is this handler's own. Either makes a move publish an update and keeps it from the
    // camera.
    const bool painting = leftPainting_ || ctx.sharedState().importCleanupRightPainting;
    // Placed before publishing, so a frame drawn by a listener already has the circle at the new
    // point.
    placeBrush(brush_, input.x, input.y);
    if (painting) {
        ctx.publish(ImportCleanupUpdatedEvent{{double(input.x), double(input.y)}});
    }
    drawBrush(ctx, brush_);
    return !painting;
}

bool ImportCleanupHandler::release(const PointerInput& input)
{
    // A right-button stroke gets no finish event from here. The result is true even after a left
    // stroke.
    if (leftPainting_) {
        ctx.publish(ImportCleanupFinishedEvent{{double(input.x), double(input.y)}});
    }
    leftPainting_ = false;
    return true;
}

SculptModeHandler::SculptModeHandler(InputModeContext& context, int mode, BrushCursor& brush)
    : ModeHandler(context, {mode})
    , brush_(brush)
{ }

PressResult SculptModeHandler::press(const PointerInput& input)
{
    // Recorded for presses off the surface too, so that move can tell a camera drag from plain
    // hovering, where no button was pressed.
    pressSeen_ = true;
    pressOnSurface_ = ctx.isOnSurface(input.x, input.y);
    if (!pressOnSurface_) {
        return PressResult::PassOn;
    }
    painting_ = true;
    ctx.publish(SculptPaintStartEvent{ctx.altHeld()});
    return PressResult::Take;
}

bool SculptModeHandler::move(const PointerInput& input)
{
    // During a camera drag the circle stays put. Hovering gets past this test: the circle follows
    // the pointer, and the move is kept from the camera.
    if (pressSeen_ && !pressOnSurface_) {
        return true;
    }
    placeBrush(brush_, input.x, input.y);
    if (painting_) {
        ctx.publish(SculptMouseMoveEvent{{double(input.x), double(input.y)}});
    }
    drawBrush(ctx, brush_);
    return false;
}

bool SculptModeHandler::release(const PointerInput&)
{
    // True only for a gesture that began on the surface. After a press off it, or a release
    // without a press, this is false, no end event goes out and the release is passed on.
    const bool kept = pressSeen_ && pressOnSurface_;
    if (kept && painting_) {
        ctx.publish(SculptPaintEndEvent{});
    }
    if (kept) {
        painting_ = false;
    }
    pressSeen_ = false;
    pressOnSurface_ = false;
    return !kept;
}

// The three callbacks are called without a check, and an empty std::function throws when called,
// so all of them must be set.
PaintBrushHandler::PaintBrushHandler(InputModeContext& context, int mode, BrushCursor& brush, Events events,
                                     bool rateLimited)
    : ModeHandler(context, {mode})
    , brush_(brush)
    , events_(std::move(events))
    , rateLimited_(rateLimited)
{ }

PressResult PaintBrushHandler::press(const PointerInput& input)
{
    if (!ctx.isOnSurface(input.x, input.y)) {
        return PressResult::PassOn;
    }
    painting_ = true;
    events_.start(ctx);
    return PressResult::Take;
}

bool PaintBrushHandler::move(const PointerInput& input)
{
    placeBrush(brush_, input.x, input.y);
    // The stroke flag is tested first, so hovering never touches the stroke gate. A move the gate
    // drops is not sent later, though the circle is still placed for it.
    if (painting_ && (!rateLimited_ || strokeGate_.pass(input_timing::kHoverPublishMinMs))) {
        events_.stroke(ctx, input.x, input.y);
    }
    drawBrush(ctx, brush_);
    return !painting_;
}

bool PaintBrushHandler::release(const PointerInput&)
{
    if (painting_) {
        events_.end(ctx);
    }
    painting_ = false;
    return true;
}

LassoCleanupHandler::LassoCleanupHandler(InputModeContext& context, int mode)
    : ModeHandler(context, {mode})
{ }

PressResult LassoCleanupHandler::press(const PointerInput& input)
{
    // There is no surface test, so a lasso may begin over the empty background.
    active_ = true;
    ctx.publish(LassoCleanupStartedEvent{{double(input.x), double(input.y)}});
    return PressResult::Take;
}

bool LassoCleanupHandler::move(const PointerInput& input)
{
    if (active_) {
        ctx.publish(LassoCleanupUpdatedEvent{{double(input.x), double(input.y)}});
        return false;
    }
    return true;
}

bool LassoCleanupHandler::release(const PointerInput& input)
{
    // Unlike the brush handlers above that pass on each release, this one keeps the release that
    // closes a lasso.
    if (active_) {
        ctx.publish(LassoCleanupFinishedEvent{{double(input.x), double(input.y)}});
        active_ = false;
        return false;
    }
    return true;
}

} // namespace fendral::viewport
