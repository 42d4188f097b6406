#include "viewport/input/MarkerModeHandlers.h"

#include "viewport/BridgeHandleDrag.h"
#include "viewport/ISplintPatternOverlay.h"
#include "viewport/InputEvents.h"
#include "viewport/NeighbourInputEvents.h"
#include "viewport/ViewportEvents.h"

#include <vtkCellPicker.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <cmath>

namespace fendral::viewport {

namespace {

constexpr double kPalmarInsertSlopPixels = 4.0;

} // namespace

CropMarkerHandler::CropMarkerHandler(InputModeContext& context, int mode)
    : ModeHandler(context, {mode})
{ }

PressResult CropMarkerHandler::press(const PointerInput& input)
{
    const double x = input.x;
    const double y = input.y;
    SharedInputState& state = ctx.sharedState();
    if (state.markerDragIndex != -1) {
        ctx.publish(MarkerDragEndedEvent{state.markerDragIndex});
        state.markerDragIndex = -1;
    }
    state.cropSegmentDragging = false;
    ctx.publish(CropSegmentPressEvent{{x, y, ctx.renderer()}});
    if (state.cropSegmentDragging) {
        return PressResult::PassOn;
    }
    ctx.publish(mesh::MarkerGrabProbeEvent{x, y, ctx.renderer()});
    if (state.markerDragIndex != -1) {
        return PressResult::PassOn;
    }
    ctx.deferClick(input.x, input.y, [this] {
        if (ctx.interactor() && ctx.renderer()) {
            ctx.publish(
                mesh::ClickedOnObjectForMarkerEvent{double(ctx.eventX()), double(ctx.eventY()), 0.0, ctx.renderer()});
        }
    });
    return PressResult::Take;
}

bool CropMarkerHandler::move(const PointerInput& input)
{
    const double x = input.x;
    const double y = input.y;
    SharedInputState& state = ctx.sharedState();
    if (state.cropSegmentDragging) {
        if (ctx.leftButtonDown()) {
            ctx.publish(CropSegmentDragMoveEvent{{x, y}});
        } else {
            ctx.publish(CropSegmentDragEndEvent{false});
            state.cropSegmentDragging = false;
        }
        return false;
    }
    if (state.markerDragIndex == -1) {
        if (!ctx.leftButtonDown() && hoverGate_.pass(input_timing::kHoverPublishMinMs)) {
            ctx.publish(CropMarkerHoverEvent{{x, y, ctx.renderer()}});
        }
        return true;
    }
    if (!ctx.leftButtonDown()) {
        state.markerDragIndex = -1;
    } else {
        ctx.publish(MarkerMouseMoveEvent{{state.markerDragIndex, x, y}});
    }
    return false;
}

bool CropMarkerHandler::release(const PointerInput&)
{
    SharedInputState& state = ctx.sharedState();
    if (state.cropSegmentDragging) {
        ctx.publish(CropSegmentDragEndEvent{false});
        state.cropSegmentDragging = false;
    } else if (state.markerDragIndex != -1) {
        ctx.publish(MarkerDragEndedEvent{state.markerDragIndex});
    }
    state.markerDragIndex = -1;
    return true;
}

MarkerToolHandler::MarkerToolHandler(InputModeContext& context, int mode, Events events, bool dropsDragWithRing)
    : ModeHandler(context, {mode})
    , events_(std::move(events))
    , dropsDragWithRing_(dropsDragWithRing)
{ }

PressResult MarkerToolHandler::press(const PointerInput& input)
{
    if (events_.doubleClick && ctx.interactor() && ctx.interactor()->GetRepeatCount() >= 1) {
        events_.doubleClick(ctx);
        return PressResult::PassOn;
    }
    // The tool grabs one of its markers while the probe is delivered (setGrabbedMarker).
    SharedInputState& state = ctx.sharedState();
    state.markerDragIndex = -1;
    events_.probe(ctx, input.x, input.y);
    dragIndex_ = state.markerDragIndex;
    if (dragIndex_ != -1) {
        return PressResult::PassOn;
    }
    ctx.deferClick(input.x, input.y, [this] {
        if (ctx.interactor() && ctx.renderer()) {
            events_.clicked(ctx, ctx.eventX(), ctx.eventY());
        }
    });
    return PressResult::Take;
}

bool MarkerToolHandler::move(const PointerInput& input)
{
    if (dragIndex_ != -1) {
        if (!ctx.leftButtonDown()) {
            dragIndex_ = -1;
            ctx.sharedState().markerDragIndex = -1;
        } else {
            events_.drag(ctx, dragIndex_, input.x, input.y);
        }
        return false;
    }
    if (!ctx.leftButtonDown() && hoverGate_.pass(input_timing::kHoverPublishMinMs)) {
        events_.hover(ctx, input.x, input.y);
    }
    return true;
}

bool MarkerToolHandler::release(const PointerInput&)
{
    if (dragIndex_ != -1) {
        events_.dragEnd(ctx, dragIndex_);
        dragIndex_ = -1;
        ctx.sharedState().markerDragIndex = -1;
    }
    return true;
}

void MarkerToolHandler::ringDragEnded()
{
    if (dropsDragWithRing_) {
        dragIndex_ = -1;
    }
}

ArchFillHandler::ArchFillHandler(InputModeContext& context, int mode)
    : ModeHandler(context, {mode})
{ }

PressResult ArchFillHandler::press(const PointerInput& input)
{
    // The tool grabs the handle it selected while the click is delivered (setGrabbedMarker).
    SharedInputState& state = ctx.sharedState();
    state.markerDragIndex = -1;
    ctx.publish(InsolesArchFillClickedEvent{{double(input.x), double(input.y), ctx.renderer()}});
    dragIndex_ = state.markerDragIndex;
    return dragIndex_ != -1 ? PressResult::Take : PressResult::PassOn;
}

bool ArchFillHandler::move(const PointerInput& input)
{
    if (dragIndex_ == -1) {
        return true;
    }
    if (!ctx.leftButtonDown()) {
        ctx.publish(InsolesArchFillHandleDragEndEvent{{dragIndex_}});
        dragIndex_ = -1;
        ctx.sharedState().markerDragIndex = -1;
    } else {
        ctx.publish(InsolesArchFillHandleDragEvent{{dragIndex_, double(input.x), double(input.y)}});
    }
    return false;
}

bool ArchFillHandler::release(const PointerInput&)
{
    if (dragIndex_ != -1) {
        ctx.publish(InsolesArchFillHandleDragEndEvent{{dragIndex_}});
        dragIndex_ = -1;
        ctx.sharedState().markerDragIndex = -1;
    }
    return true;
}

SplintPatternModeHandler::SplintPatternModeHandler(InputModeContext& context, int mode,
                                                   ISplintPatternOverlay* const& overlay)
    : ModeHandler(context, {mode})
    , overlay_(overlay)
{ }

PressResult SplintPatternModeHandler::press(const PointerInput& input)
{
    if (!overlay_ || !ctx.renderer() || !slot_.pick(input.x, input.y, ctx.renderer())) {
        return PressResult::PassOn;
    }
    const int index = overlay_->markerIndexForActor(slot_.picker()->GetViewProp());
    if (index == -1) {
        return PressResult::PassOn;
    }
    dragging_ = true;
    markerIndex_ = index;
    ctx.publish(MarkerSelectedEvent{{index, double(input.x), double(input.y)}});
    return PressResult::Take;
}

bool SplintPatternModeHandler::move(const PointerInput& input)
{
    if (dragging_) {
        ctx.publish(MarkerDragEvent{{markerIndex_, double(input.x), double(input.y)}});
        return false;
    }
    return true;
}

bool SplintPatternModeHandler::release(const PointerInput&)
{
    ringDragEnded();
    ctx.publish(MarkerReleasedEvent{});
    return true;
}

void SplintPatternModeHandler::ringDragEnded()
{
    dragging_ = false;
    markerIndex_ = -1;
}

PalmarCutModeHandler::PalmarCutModeHandler(InputModeContext& context, int mode)
    : ModeHandler(context, {mode})
{ }

PressResult PalmarCutModeHandler::press(const PointerInput& input)
{
    SharedInputState& state = ctx.sharedState();
    pressed_ = true;
    insertArmed_ = false;
    state.palmarHandleIndex = -1;
    ctx.publish(PalmarCutHandleClickEvent{{double(input.x), double(input.y)}});
    if (state.palmarHandleIndex != -1) {
        return PressResult::Take;
    }
    pressAt_[0] = input.x;
    pressAt_[1] = input.y;
    insertArmed_ = true;
    return PressResult::PassOn;
}

bool PalmarCutModeHandler::move(const PointerInput& input)
{
    if (!ctx.bus() || !pressed_) {
        return false;
    }
    if (ctx.sharedState().palmarHandleIndex != -1) {
        ctx.publish(PalmarCutHandleDragEvent{{double(input.x), double(input.y)}});
        return false;
    }
    if (std::hypot(double(input.x - pressAt_[0]), double(input.y - pressAt_[1])) > kPalmarInsertSlopPixels) {
        insertArmed_ = false;
    }
    return true;
}

bool PalmarCutModeHandler::release(const PointerInput& input)
{
    SharedInputState& state = ctx.sharedState();
    if (state.palmarHandleIndex != -1) {
        ctx.publish(PalmarCutHandleDragEndEvent{});
        state.palmarHandleIndex = -1;
    } else {
        ctx.baseLeftUp();
        if (insertArmed_) {
            ctx.publish(PalmarCutHandleInsertEvent{{double(input.x), double(input.y)}});
        }
    }
    pressed_ = false;
    insertArmed_ = false;
    return false;
}

BridgeHandler::BridgeHandler(InputModeContext& context, int mode, BridgeHandleDrag& drag)
    : ModeHandler(context, {mode})
    , drag_(drag)
{ }

PressResult BridgeHandler::press(const PointerInput& input)
{
    if (!drag_.enabled) {
        ctx.deferClick(input.x, input.y, [this] {
            vtkRenderer* renderer = ctx.renderer();
            if (!ctx.interactor() || !renderer) {
                return;
            }
            const double x = ctx.eventX();
            const double y = ctx.eventY();
            BridgeSegmentClickedEvent clicked{x, y, false, {0.0, 0.0, 0.0}};
            if (slot_.pick(x, y, renderer) && slot_.picker()->GetCellId() >= 0) {
                clicked.hit = true;
                slot_.picker()->GetPickPosition(clicked.position.data());
            }
            ctx.publish(clicked);
        });
        return PressResult::Take;
    }
    const int handle = drag_.nearestHandle(input.x, input.y, ctx.renderer());
    if (handle < 0) {
        return PressResult::PassOn;
    }
    drag_.dragging = true;
    drag_.handle = handle;
    ctx.publish(BridgePointDragStartedEvent{handle});
    return PressResult::Take;
}

bool BridgeHandler::move(const PointerInput& input)
{
    if (drag_.dragging) {
        ctx.publish(BridgePointDragMoveEvent{{double(input.x), double(input.y)}});
        return false;
    }
    return true;
}

bool BridgeHandler::release(const PointerInput&)
{
    if (drag_.dragging) {
        ctx.publish(BridgePointDragEndEvent{});
        drag_.dragging = false;
        drag_.handle = -1;
    }
    return true;
}

} // namespace fendral::viewport
