/*
 * Makes the callbacks that the generic brush, surface, marker and pick handlers call, each one
 * publishing an event type given as a template argument. One handler class can so serve many tools
 * that differ only in their events. The lambdas capture nothing and work through the context
 * passed to them, so they can be stored for any length of time. An event type must accept the
 * brace nesting used here, or the instantiation fails to compile.
 */
#pragma once

#include "viewport/input/BrushModeHandlers.h"
#include "viewport/input/DragModeHandlers.h"
#include "viewport/input/InputModeContext.h"
#include "viewport/input/MarkerModeHandlers.h"
#include "viewport/input/PickModeHandlers.h"

#include <cstdint>

// What the generic tool-mode handlers publish, made from a tool's own event types, for the
// families' entries of the router's table.
namespace fendral::viewport {

// The picked point, as E{{{x, y, z}}}.
template <typename E> SurfacePointPickHandler::PointPicked publishPoint()
{
    // The cell id is dropped; the coordinates are copied out of p, which need not stay valid after
    // the call.
    return [](InputModeContext& ctx, const double* p, std::int64_t) { ctx.publish(E{{{p[0], p[1], p[2]}}}); };
}

// The picked point and its cell, as E{{{x, y, z}, cell}}.
template <typename E> SurfacePointPickHandler::PointPicked publishCellPoint()
{
    return [](InputModeContext& ctx, const double* p, std::int64_t cell) {
        ctx.publish(E{{{p[0], p[1], p[2]}, cell}});
    };
}

template <typename Start, typename End, typename Stroke> PaintBrushHandler::Events brushEvents()
{
    // Filled by position: start, end, stroke. Start and end take the same arguments, so swapping
    // them would still compile.
    return {[](InputModeContext& ctx) { ctx.publish(Start{}); }, [](InputModeContext& ctx) { ctx.publish(End{}); },
            [](InputModeContext& ctx, double x, double y) {
                ctx.publish(Stroke{{x, y}});
            }};
}

template <typename Press, typename Drag, typename Hover, typename Release> SurfacePressHandler::Events surfaceEvents()
{
    // Also by position: press, drag, hover, release, the first three with equal signatures. The
    // renderer is fetched at each publish, so the event carries the current one.
    return {[](InputModeContext& ctx, double x, double y) {
                ctx.publish(Press{{x, y, ctx.renderer()}});
            },
            [](InputModeContext& ctx, double x, double y) {
                ctx.publish(Drag{{x, y, ctx.renderer()}});
            },
            [](InputModeContext& ctx, double x, double y) {
                ctx.publish(Hover{{x, y, ctx.renderer()}});
            },
            [](InputModeContext& ctx) { ctx.publish(Release{}); }};
}

template <typename Probe, typename Clicked, typename Hover, typename Drag, typename DragEnd>
MarkerToolHandler::Events markerEvents()
{
    MarkerToolHandler::Events events;
    events.probe = [](InputModeContext& ctx, int x, int y) {
        // The casts are needed because brace initialisation refuses an implicit int to double
        // conversion.
        ctx.publish(Probe{{double(x), double(y), ctx.renderer()}});
    };
    events.clicked = [](InputModeContext& ctx, int x, int y) {
        ctx.publish(Clicked{{double(x), double(y), ctx.renderer()}});
    };
    events.hover = [](InputModeContext& ctx, int x, int y) {
        ctx.publish(Hover{{double(x), double(y), ctx.renderer()}});
    };
    events.drag = [](InputModeContext& ctx, int index, int x, int y) {
        // A drag names the marker by index and carries no renderer, unlike probe, clicked and
        // hover.
        ctx.publish(Drag{{index, double(x), double(y)}});
    };
    events.dragEnd = [](InputModeContext& ctx, int index) { ctx.publish(DragEnd{{index}}); };
    return events;
}

} // namespace fendral::viewport
