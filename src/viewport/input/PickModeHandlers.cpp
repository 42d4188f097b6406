/*
 * Turns presses in the picking tools' modes into picked points and published events, answering
 * each press with Take or PassOn. The surface and plain click handlers leave a callback with the
 * context for the release, the angle and measure handlers pick inside the press, and the crop
 * circle handler does one or the other. The callbacks capture the handler, so it must outlive a
 * pending click. Flags and the handle actor are held by reference and read at each press, so their
 * owners must outlive the handlers too.
 */
#include "viewport/input/PickModeHandlers.h"

#include "mesh/InteractiveRenderThrottle.h"
#include "viewport/InputEvents.h"
#include "viewport/PerimeterRingTargets.h"

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

namespace fendral::viewport {

// slot_ refers to this object's own ownSlot_, so a copied handler would still pick through the
// source's slot.
SurfacePointPickHandler::SurfacePointPickHandler(InputModeContext& context, std::initializer_list<int> modes,
                                                 double tolerance, PointPicked picked, bool cellIdCounts)
    : ModeHandler(context, modes)
    , ownSlot_(tolerance)
    , slot_(ownSlot_)
    , picked_(std::move(picked))
    , cellIdCounts_(cellIdCounts)
{ }

// ownSlot_ is left default-built here; picks go through sharedSlot, which must outlive the
// handler.
SurfacePointPickHandler::SurfacePointPickHandler(InputModeContext& context, std::initializer_list<int> modes,
                                                 PickerSlot& sharedSlot, PointPicked picked)
    : ModeHandler(context, modes)
    , slot_(sharedSlot)
    , picked_(std::move(picked))
    , cellIdCounts_(false)
{ }

PressResult SurfacePointPickHandler::press(const PointerInput&)
{
    // Nothing is published by the press itself; picked_ runs later with the position and cell id
    // of the hit.
    ctx.deferPick(
        slot_, [this](const double* position, std::int64_t cellId) { picked_(ctx, position, cellId); }, cellIdCounts_);
    return PressResult::Take;
}

DeferredClickHandler::DeferredClickHandler(InputModeContext& context, int mode, Clicked clicked)
    : ModeHandler(context, {mode})
    , clicked_(std::move(clicked))
{ }

PressResult DeferredClickHandler::press(const PointerInput& input)
{
    ctx.deferClick(input.x, input.y, [this] {
        // Tested when the callback runs, since what held at the press need not hold at the
        // release.
        if (ctx.interactor() && ctx.renderer()) {
            clicked_(ctx, double(ctx.eventX()), double(ctx.eventY()));
        }
    });
    return PressResult::Take;
}

AngleMeasureHandler::AngleMeasureHandler(InputModeContext& context, int mode, const bool& enabled)
    : ModeHandler(context, {mode})
    , enabled_(enabled)
{ }

PressResult AngleMeasureHandler::press(const PointerInput& input)
{
    // enabled_ is tested first, so a switched-off tool costs no pick. A miss passes the press on
    // as well.
    if (!enabled_ || !ctx.renderer() || !slot_.pick(input.x, input.y, ctx.renderer())) {
        return PressResult::PassOn;
    }
    // The pointer leads into the picker, whose next pick overwrites it, so the coordinates are
    // copied into the event at once.
    const double* position = slot_.picker()->GetPickPosition();
    ctx.publish(AngleMeasurePointPickedEvent{{{position[0], position[1], position[2]}}});
    vtkRenderWindowInteractor* interactor = ctx.interactor();
    mesh::InteractiveRenderThrottle::instance().renderNow(interactor ? interactor->GetRenderWindow() : nullptr);
    return PressResult::Take;
}

MeasurePickHandler::MeasurePickHandler(InputModeContext& context, int distanceMode, int perimeterMode,
                                       const bool& pickEnabled, const bool& perimeterPick,
                                       PerimeterRingTargets& perimeterRings)
    : ModeHandler(context, {distanceMode, perimeterMode})
    , perimeterMode_(perimeterMode)
    , pickEnabled_(pickEnabled)
    , perimeterPick_(perimeterPick)
    , perimeterRings_(perimeterRings)
{ }

PressResult MeasurePickHandler::press(const PointerInput& input)
{
    // The bus must be known to exist before it is dereferenced, and the rings are asked only in
    // the perimeter mode. A press that misses their handles falls through to the point pick.
    if (input.mode == perimeterMode_ && ctx.bus() && perimeterRings_.hasTargets() &&
        perimeterRings_.press(input.x, input.y, *ctx.bus(), ctx.renderer())) {
        ctx.setCursorShape(input_cursor::kMove);
        return PressResult::Take;
    }
    return pickPoint(input.x, input.y);
}

PressResult MeasurePickHandler::pickPoint(int x, int y)
{
    if (!pickEnabled_ || !ctx.bus() || !ctx.interactor() || !slot_.pick(x, y, ctx.renderer())) {
        return PressResult::PassOn;
    }
    const double* p = slot_.picker()->GetPickPosition();
    ctx.publish(DistanceMeasurePointPickedEvent{{p[0], p[1], p[2]}, perimeterPick_});
    return PressResult::Take;
}

CropCircleHandler::CropCircleHandler(InputModeContext& context, int mode, const vtkSmartPointer<vtkActor>& handle)
    : ModeHandler(context, {mode})
    , handle_(handle)
{ }

PressResult CropCircleHandler::press(const PointerInput& input)
{
    // Hitting something is not enough, the picked actor must be the handle itself. With a null
    // handle_ the pick is skipped and the press becomes a deferred click.
    if (handle_ && ctx.renderer() && slot_.pick(input.x, input.y, ctx.renderer()) &&
        slot_.picker()->GetActor() == handle_) {
        // Set before the event goes out, so a listener already finds the drag under way.
        ctx.sharedState().cropCircleDragging = true;
        ctx.publish(CropCircleDragBeginEvent{{double(input.x), double(input.y)}});
        return PressResult::Take;
    }
    ctx.deferClick(input.x, input.y, [this] {
        // A fresh pick at the release position supplies point and normal. A miss publishes
        // nothing, although the press was taken.
        if (!ctx.bus() || !ctx.interactor() || !ctx.renderer() ||
            !slot_.pick(ctx.eventX(), ctx.eventY(), ctx.renderer())) {
            return;
        }
        vtkCellPicker* picker = slot_.picker();
        const double* p = picker->GetPickPosition();
        const double* n = picker->GetPickNormal();
        ctx.publish(CropCirclePointPickedEvent{{p[0], p[1], p[2]}, {n[0], n[1], n[2]}});
    });
    return PressResult::Take;
}

} // namespace fendral::viewport
