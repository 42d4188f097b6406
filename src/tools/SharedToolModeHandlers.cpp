/*
 * Fills the input handler table with one entry per tool mode or group of modes: each step builds a
 * handler for its tool ids and hands its ownership to the table. All handlers receive the same
 * context, and what a mode needs beyond that, such as a brush, a gizmo or an enabled flag, comes
 * from the resources struct. Paint, marker and surface press tools reuse general handler classes,
 * so the tool id and the event types in the template arguments are what set one tool apart from
 * another.
 */
#include "tools/SharedToolModeHandlers.h"

#include "geometry/brushes/BrushToolIds.h"
#include "geometry/crop/CropToolIds.h"
#include "geometry/fingers/FingerToolIds.h"
#include "geometry/measure/MeasureToolIds.h"
#include "geometry/mold/MoldToolIds.h"
#include "geometry/region/RegionToolIds.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "geometry/surface/SurfaceToolIds.h"
#include "geometry/trimlines/TrimLineToolIds.h"
#include "viewport/InputEvents.h"
#include "viewport/ViewportEvents.h"
#include "viewport/input/RingModeHandlers.h"
#include "viewport/input/ToolModeHandlerEvents.h"
#include "viewport/input/ToolModeHandlers.h"

#include <memory>

namespace fendral::tools {

// Only adds and never looks at what the table already holds, so a second call on the same table
// passes the same tool ids to it again.
void addSharedToolModeHandlers(viewport::InputModeHandlerTable& table, viewport::InputModeContext& ctx,
                               const viewport::ToolModeResources& r)
{
    table.add(std::make_unique<viewport::ImportCleanupHandler>(ctx, core::ToolImportCleanup, r.importCleanupBrush));
    table.add(std::make_unique<viewport::SculptModeHandler>(ctx, core::ToolSculpt, r.sculptBrush));
    // The brush events are listed as start, end, move, which is not the order of a stroke. A new
    // brush entry has to keep this order and pair the tool id with the brush resource of the same
    // tool.
    table.add(std::make_unique<viewport::PaintBrushHandler>(
        ctx, core::ToolLocalSmooth, r.localSmoothBrush,
        viewport::brushEvents<viewport::LocalSmoothPaintStartEvent, viewport::LocalSmoothPaintEndEvent,
                              viewport::LocalSmoothMouseMoveEvent>()));
    table.add(std::make_unique<viewport::PaintBrushHandler>(
        ctx, core::ToolLocalRemesh, r.localRemeshBrush,
        viewport::brushEvents<viewport::LocalRemeshPaintStartEvent, viewport::LocalRemeshPaintEndEvent,
                              viewport::LocalRemeshMouseMoveEvent>()));
    table.add(std::make_unique<viewport::PaintBrushHandler>(
        ctx, core::ToolLocalInflate, r.localInflateBrush,
        viewport::brushEvents<viewport::LocalInflatePaintStartEvent, viewport::LocalInflatePaintEndEvent,
                              viewport::LocalInflateMouseMoveEvent>()));
    table.add(std::make_unique<viewport::LassoCleanupHandler>(ctx, core::ToolLassoCleanup));
    // The five marker events run from probe, click and hover to drag and drag end. The closing
    // false is an argument of the handler itself, not of markerEvents.
    table.add(std::make_unique<viewport::MarkerToolHandler>(
        ctx, core::ToolMold,
        viewport::markerEvents<viewport::MoldGrabProbeEvent, viewport::MoldClickedEvent, viewport::MoldHoverEvent,
                               viewport::MoldMarkerDragEvent, viewport::MoldMarkerDragEndEvent>(),
        false));
    table.add(std::make_unique<viewport::FingerRotationModeHandler>(ctx, core::ToolFingerRotation,
                                                                    r.fingerRotationGizmo, r.fingerRotationRenderer));
    // Choosing and rotating are separate modes with their own ids; this one takes no gizmo or
    // renderer.
    table.add(std::make_unique<viewport::FingerRotationSelectionModeHandler>(ctx, core::ToolFingerRotationSelection));
    // Surface events are listed as press, drag, hover, release, with hover ahead of release; the
    // two entries below follow the same order.
    table.add(std::make_unique<viewport::SurfacePressHandler>(
        ctx, core::ToolRegionSelect,
        viewport::surfaceEvents<viewport::RegionSelectPressEvent, viewport::RegionSelectDragEvent,
                                viewport::RegionSelectHoverEvent, viewport::RegionSelectReleaseEvent>()));
    table.add(std::make_unique<viewport::SurfacePressHandler>(
        ctx, core::ToolRegionPush,
        viewport::surfaceEvents<viewport::RegionPushPressEvent, viewport::RegionPushDragEvent,
                                viewport::RegionPushHoverEvent, viewport::RegionPushReleaseEvent>()));
    table.add(std::make_unique<viewport::SurfacePressHandler>(
        ctx, core::ToolDefeature,
        viewport::surfaceEvents<viewport::DefeaturePressEvent, viewport::DefeatureDragEvent,
                                viewport::DefeatureHoverEvent, viewport::DefeatureReleaseEvent>()));
    // The trim line picks with the helmet tools' picker.
    table.add(std::make_unique<viewport::SurfacePointPickHandler>(
        ctx, std::initializer_list<int>{core::ToolTrimLinePick}, r.helmetSlot,
        viewport::publishPoint<viewport::TrimLinePointPickedEvent>()));
    table.add(std::make_unique<viewport::AngleMeasureHandler>(ctx, core::ToolAngleMeasure, r.angleMeasureEnabled));
    // One handler covers both the distance and the perimeter id, so the perimeter mode has no
    // entry of its own.
    table.add(std::make_unique<viewport::MeasurePickHandler>(ctx, core::ToolDistanceMeasure, core::ToolPerimeterMeasure,
                                                             r.distancePickEnabled, r.distancePickPerimeter,
                                                             r.perimeterRings));
    table.add(std::make_unique<viewport::CropCircleHandler>(ctx, core::ToolCropCircle, r.cropCircleHandle));
}

} // namespace fendral::tools
