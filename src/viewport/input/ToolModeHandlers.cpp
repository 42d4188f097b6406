#include "viewport/input/ToolModeHandlers.h"

#include "core/tools/ToolId.h"
#include "viewport/InputEvents.h"
#include "viewport/ViewportEvents.h"
#include "viewport/input/BrushModeHandlers.h"
#include "viewport/input/DragModeHandlers.h"
#include "viewport/input/MarkerModeHandlers.h"
#include "viewport/input/PickModeHandlers.h"
#include "viewport/input/RingModeHandlers.h"

#include <vtkRenderer.h>

#include <memory>

namespace fendral::viewport {

namespace {

template <typename E> SurfacePointPickHandler::PointPicked publishPoint()
{
    return [](InputModeContext& ctx, const double* p, std::int64_t) { ctx.publish(E{{{p[0], p[1], p[2]}}}); };
}

template <typename E> SurfacePointPickHandler::PointPicked publishCellPoint()
{
    return [](InputModeContext& ctx, const double* p, std::int64_t cell) {
        ctx.publish(E{{{p[0], p[1], p[2]}, cell}});
    };
}

template <typename Start, typename End, typename Stroke> PaintBrushHandler::Events brushEvents()
{
    return {[](InputModeContext& ctx) { ctx.publish(Start{}); }, [](InputModeContext& ctx) { ctx.publish(End{}); },
            [](InputModeContext& ctx, double x, double y) {
                ctx.publish(Stroke{{x, y}});
            }};
}

template <typename Press, typename Drag, typename Hover, typename Release> SurfacePressHandler::Events surfaceEvents()
{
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
        ctx.publish(Probe{{double(x), double(y), ctx.renderer()}});
    };
    events.clicked = [](InputModeContext& ctx, int x, int y) {
        ctx.publish(Clicked{{double(x), double(y), ctx.renderer()}});
    };
    events.hover = [](InputModeContext& ctx, int x, int y) {
        ctx.publish(Hover{{double(x), double(y), ctx.renderer()}});
    };
    events.drag = [](InputModeContext& ctx, int index, int x, int y) {
        ctx.publish(Drag{{index, double(x), double(y)}});
    };
    events.dragEnd = [](InputModeContext& ctx, int index) { ctx.publish(DragEnd{{index}}); };
    return events;
}

} // namespace

InputModeHandlerTable makeToolModeHandlers(InputModeContext& ctx, const ToolModeResources& r)
{
    InputModeHandlerTable table;
    auto add = [&table](auto handler) { table.add(std::move(handler)); };

    add(std::make_unique<ImportCleanupHandler>(ctx, r.importCleanupBrush));
    add(std::make_unique<SculptModeHandler>(ctx, r.sculptBrush));
    add(std::make_unique<PaintBrushHandler>(
        ctx, core::ToolLocalSmooth, r.localSmoothBrush,
        brushEvents<LocalSmoothPaintStartEvent, LocalSmoothPaintEndEvent, LocalSmoothMouseMoveEvent>()));
    add(std::make_unique<PaintBrushHandler>(
        ctx, core::ToolLocalRemesh, r.localRemeshBrush,
        brushEvents<LocalRemeshPaintStartEvent, LocalRemeshPaintEndEvent, LocalRemeshMouseMoveEvent>()));
    add(std::make_unique<PaintBrushHandler>(
        ctx, core::ToolLocalInflate, r.localInflateBrush,
        brushEvents<LocalInflatePaintStartEvent, LocalInflatePaintEndEvent, LocalInflateMouseMoveEvent>()));
    add(std::make_unique<PaintBrushHandler>(
        ctx, core::ToolCranialSand, r.cranialSandBrush,
        brushEvents<CranialSandPaintStartEvent, CranialSandPaintEndEvent, CranialSandMouseMoveEvent>(), true));
    add(std::make_unique<LassoCleanupHandler>(ctx));

    add(std::make_unique<AlignmentModeHandler>(ctx));
    add(std::make_unique<HeadAlignmentModeHandler>(ctx));
    add(std::make_unique<HeadSlicesHandler>(ctx));
    add(std::make_unique<ConstrictionHandler>(ctx));
    add(std::make_unique<DrawingPlaneHandler>(ctx));

    add(std::make_unique<CropMarkerHandler>(ctx));
    add(std::make_unique<MarkerToolHandler>(ctx, core::ToolMold,
                                            markerEvents<MoldGrabProbeEvent, MoldClickedEvent, MoldHoverEvent,
                                                         MoldMarkerDragEvent, MoldMarkerDragEndEvent>(),
                                            false));
    add(std::make_unique<MarkerToolHandler>(
        ctx, core::ToolHsdHoleRegion,
        markerEvents<HsdHoleRegionGrabProbeEvent, HsdHoleRegionClickedEvent, HsdHoleRegionHoverEvent,
                     HsdHoleRegionMarkerDragEvent, HsdHoleRegionMarkerDragEndEvent>(),
        true));
    MarkerToolHandler::Events bumpEvents =
        markerEvents<HsdBumpRegionGrabProbeEvent, HsdBumpRegionClickedEvent, HsdBumpRegionHoverEvent,
                     HsdBumpRegionMarkerDragEvent, HsdBumpRegionMarkerDragEndEvent>();
    bumpEvents.doubleClick = [](InputModeContext& context) { context.publish(HsdBumpRegionCloseRequestedEvent{}); };
    add(std::make_unique<MarkerToolHandler>(ctx, core::ToolHsdBumpRegion, std::move(bumpEvents), true));
    add(std::make_unique<ArchFillHandler>(ctx));
    add(std::make_unique<SplintPatternModeHandler>(ctx, r.splintPatternOverlay));
    add(std::make_unique<PalmarCutModeHandler>(ctx));
    add(std::make_unique<BridgeHandler>(ctx, r.bridgeHandleDrag));

    add(std::make_unique<StrapSlotModeHandler>(ctx, r.strapSlotDrag));
    add(std::make_unique<HsdSliceModeHandler>(ctx, r.hsdSliceDrag, r.helmetSlot));
    add(std::make_unique<FingerRotationModeHandler>(ctx, r.fingerRotationGizmo, r.fingerRotationRenderer));
    add(std::make_unique<FingerRotationSelectionModeHandler>(ctx));
    add(std::make_unique<LegEdgeCurlModeHandler>(ctx));
    add(std::make_unique<SurfacePressHandler>(ctx, core::ToolRegionSelect,
                                              surfaceEvents<RegionSelectPressEvent, RegionSelectDragEvent,
                                                            RegionSelectHoverEvent, RegionSelectReleaseEvent>()));
    add(std::make_unique<SurfacePressHandler>(
        ctx, core::ToolRegionPush,
        surfaceEvents<RegionPushPressEvent, RegionPushDragEvent, RegionPushHoverEvent, RegionPushReleaseEvent>()));
    add(std::make_unique<SurfacePressHandler>(
        ctx, core::ToolDefeature,
        surfaceEvents<DefeaturePressEvent, DefeatureDragEvent, DefeatureHoverEvent, DefeatureReleaseEvent>()));

    add(std::make_unique<SurfacePointPickHandler>(ctx, std::initializer_list<int>{core::ToolSplintFlarePicker}, 0.005,
                                                  publishPoint<FlareSegmentPickedEvent>(), true));
    add(std::make_unique<SurfacePointPickHandler>(ctx, std::initializer_list<int>{core::ToolHsdHinge}, r.helmetSlot,
                                                  publishPoint<HsdHingePointPickedEvent>()));
    add(std::make_unique<SurfacePointPickHandler>(ctx, std::initializer_list<int>{core::ToolTrimLinePick}, r.helmetSlot,
                                                  publishPoint<TrimLinePointPickedEvent>()));
    add(std::make_unique<SurfacePointPickHandler>(ctx, std::initializer_list<int>{core::ToolToeCap}, 0.005,
                                                  publishCellPoint<ToeCapPointPickedEvent>()));
    add(std::make_unique<SurfacePointPickHandler>(
        ctx, std::initializer_list<int>{core::ToolAfoAlign, core::ToolInsolesLandmarks}, 0.005,
        publishCellPoint<AfoAlignPointPickedEvent>()));
    add(std::make_unique<SurfacePointPickHandler>(ctx, std::initializer_list<int>{core::ToolScoliosisLandmark}, 0.005,
                                                  publishCellPoint<ScoliosisPointPickedEvent>()));
    add(std::make_unique<DeferredClickHandler>(ctx, core::ToolRing, [](InputModeContext& context, double x, double y) {
        context.publish(ClickedOnObjectForRingEvent{x, y, 0.0});
    }));
    add(std::make_unique<DeferredClickHandler>(
        ctx, core::ToolInsolesRegionSelection, [](InputModeContext& context, double x, double y) {
            context.publish(mesh::ClickedOnObjectForInsolesRegionSelectionEvent{x, y, 0.0, context.renderer()});
        }));
    add(std::make_unique<AngleMeasureHandler>(ctx, r.angleMeasureEnabled));
    add(std::make_unique<MeasurePickHandler>(ctx, r.distancePickEnabled, r.distancePickPerimeter, r.perimeterRings));
    add(std::make_unique<CropCircleHandler>(ctx, r.cropCircleHandle));
    return table;
}

} // namespace fendral::viewport
