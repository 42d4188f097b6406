/*
 * Gives five helmet tools their mouse input in the viewport: the sanding brush, hole markers, bump
 * markers, slice drag and hinge pick. One call builds a handler per tool, ties it to the tool's id
 * and hands its ownership to the table. The brush, marker and hinge handlers are told here which
 * event types to publish, so the code reacting to a tool needs only the bus events.
 */
#include "geometry/helmet/HelmetToolIds.h"
#include "tools/helmet/HelmetStepRecipes.h"
#include "viewport/InputEvents.h"
#include "viewport/ViewportEvents.h"
#include "viewport/input/RingModeHandlers.h"
#include "viewport/input/ToolModeHandlerEvents.h"
#include "viewport/input/ToolModeHandlers.h"

#include <memory>

namespace fendral::tools {

void addHelmetToolModeHandlers(viewport::InputModeHandlerTable& table, viewport::InputModeContext& ctx,
                               const viewport::ToolModeResources& r)
{
    // The event types count by position: stroke start, stroke end, mouse move.
    table.add(std::make_unique<viewport::PaintBrushHandler>(
        ctx, core::ToolCranialSand, r.cranialSandBrush,
        viewport::brushEvents<viewport::CranialSandPaintStartEvent, viewport::CranialSandPaintEndEvent,
                              viewport::CranialSandMouseMoveEvent>(),
        true));
    table.add(std::make_unique<viewport::MarkerToolHandler>(
        ctx, core::ToolHsdHoleRegion,
        viewport::markerEvents<viewport::HsdHoleRegionGrabProbeEvent, viewport::HsdHoleRegionClickedEvent,
                               viewport::HsdHoleRegionHoverEvent, viewport::HsdHoleRegionMarkerDragEvent,
                               viewport::HsdHoleRegionMarkerDragEndEvent>(),
        true));
    // Kept in a named variable, unlike the hole markers above, because a double-click callback is
    // added before the handler takes the set.
    viewport::MarkerToolHandler::Events bumpEvents =
        viewport::markerEvents<viewport::HsdBumpRegionGrabProbeEvent, viewport::HsdBumpRegionClickedEvent,
                               viewport::HsdBumpRegionHoverEvent, viewport::HsdBumpRegionMarkerDragEvent,
                               viewport::HsdBumpRegionMarkerDragEndEvent>();
    // Captures nothing and publishes through the context passed at the call, so it depends on no
    // lifetime from this function.
    bumpEvents.doubleClick = [](viewport::InputModeContext& context) {
        context.publish(viewport::HsdBumpRegionCloseRequestedEvent{});
    };
    // The set is moved away here; a further callback has to be assigned above this line.
    table.add(std::make_unique<viewport::MarkerToolHandler>(ctx, core::ToolHsdBumpRegion, std::move(bumpEvents), true));
    table.add(std::make_unique<viewport::HsdSliceModeHandler>(ctx, core::ToolHsdSlice, r.hsdSliceDrag, r.helmetSlot));
    // The list type is spelled out because make_unique cannot deduce a bare braced list.
    table.add(std::make_unique<viewport::SurfacePointPickHandler>(
        ctx, std::initializer_list<int>{core::ToolHsdHinge}, r.helmetSlot,
        viewport::publishPoint<viewport::HsdHingePointPickedEvent>()));
}

} // namespace fendral::tools
