#pragma once

#include "ui/measure/MeasurementEvents.h"
#include "ui/panels/RingEvents.h"
#include "viewport/HeadClinicalEvents.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>

class vtkRenderer;

// HeadSlicerHoverMoveEvent, which the router also publishes, is declared with the head
// clinical events that consume it.

// Events the input router publishes for mouse and keyboard input in the tool modes.
// Positions x, y are VTK display pixels (origin bottom left); pick positions are world
// millimetres. Events carrying a renderer hand over the main renderer the pick should run in.

namespace fendral::viewport {

struct DisplayPoint {
    double x = 0.0;
    double y = 0.0;
};

struct DisplayPointInRenderer {
    double x = 0.0;
    double y = 0.0;
    vtkSmartPointer<vtkRenderer> renderer;
};

struct PickedPoint {
    std::array<double, 3> position{};
};

struct PickedCellPoint {
    std::array<double, 3> position{};
    std::int64_t cellId = -1;
};

// Presses and clicks.
struct ClickedOnObjectEvent : DisplayPoint { };
struct HeadMarkerPlaceRequestedEvent : DisplayPoint { };
struct ClickedOnObjectForRingEvent {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
struct ClickedOnObjectForConstrictionEvent {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
struct CropSegmentPressEvent : DisplayPointInRenderer { };
struct MarkerDragEndedEvent {
    std::int32_t markerIndex = -1;
};
struct CropSegmentDragEndEvent {
    bool cancelled = false;
};
struct PlaneDrawStartedEvent : DisplayPoint { };
struct PlaneDrawUpdatedEvent : DisplayPoint { };
struct PlaneDrawFinishedEvent : DisplayPoint { };
struct RingConstrainedMoveBeginEvent { };
struct RingConstrainedMoveEvent : DisplayPoint { };
struct RingConstrainedMoveEndEvent { };
struct HeadSlicerLeftButtonUpEvent : DisplayPoint { };
struct HeadSlicerMouseMoveEvent : DisplayPoint { };

// Brushes and lassos.
struct ImportCleanupStartedEvent {
    double x = 0.0;
    double y = 0.0;
    bool rightButton = false;
};
struct ImportCleanupUpdatedEvent : DisplayPoint { };
struct ImportCleanupFinishedEvent : DisplayPoint { };
struct SculptPaintStartEvent {
    bool altHeld = false;
};
struct SculptPaintEndEvent { };
struct SculptMouseMoveEvent : DisplayPoint { };
struct LocalSmoothPaintStartEvent { };
struct LocalSmoothPaintEndEvent { };
struct LocalSmoothMouseMoveEvent : DisplayPoint { };
struct LocalRemeshPaintStartEvent { };
struct LocalRemeshPaintEndEvent { };
struct LocalRemeshMouseMoveEvent : DisplayPoint { };
struct LocalInflatePaintStartEvent { };
struct LocalInflatePaintEndEvent { };
struct LocalInflateMouseMoveEvent : DisplayPoint { };
struct CranialSandPaintStartEvent { };
struct CranialSandPaintEndEvent { };
struct CranialSandMouseMoveEvent : DisplayPoint { };
struct LassoCleanupStartedEvent : DisplayPoint { };
struct LassoCleanupUpdatedEvent : DisplayPoint { };
struct LassoCleanupFinishedEvent : DisplayPoint { };

// Finger rotation selection: lasso, lasso edit and joint points.
struct FingerRotationSelectionLassoStartedEvent : DisplayPoint { };
struct FingerRotationSelectionLassoUpdatedEvent : DisplayPoint { };
struct FingerRotationSelectionLassoFinishedEvent { };
struct FingerRotationLassoEditGrabRequestedEvent : DisplayPoint { };
struct FingerRotationLassoEditMoveEvent : DisplayPoint { };
struct FingerRotationLassoEditReleaseEvent { };
struct FingerRotationJointPointClickedEvent : DisplayPoint { };

// Finger rotation gizmo drags.
struct FingerRotationDragStartedEvent : DisplayPoint { };
struct FingerRotationDragUpdatedEvent : DisplayPoint { };
struct FingerRotationDragFinishedEvent { };

// Press-on-surface tools.
struct RegionSelectPressEvent : DisplayPointInRenderer { };
struct RegionSelectDragEvent : DisplayPointInRenderer { };
struct RegionSelectHoverEvent : DisplayPointInRenderer { };
struct RegionSelectReleaseEvent { };
struct RegionPushPressEvent : DisplayPointInRenderer { };
struct RegionPushDragEvent : DisplayPointInRenderer { };
struct RegionPushHoverEvent : DisplayPointInRenderer { };
struct RegionPushReleaseEvent { };
struct DefeaturePressEvent : DisplayPointInRenderer { };
struct DefeatureDragEvent : DisplayPointInRenderer { };
struct DefeatureHoverEvent : DisplayPointInRenderer { };
struct DefeatureReleaseEvent { };
struct LegEdgePressEvent : DisplayPointInRenderer { };
struct LegEdgeSecondaryPressEvent : DisplayPointInRenderer { };
struct LegEdgeDragEvent : DisplayPointInRenderer { };
struct LegEdgeHoverEvent : DisplayPointInRenderer { };
struct LegEdgeReleaseEvent { };
struct LegEdgeNudgeAngleEvent {
    std::int32_t direction = 0;
    bool fine = false;
};

// Splint palmar cut handles.
struct PalmarCutHandleClickEvent : DisplayPoint { };
struct PalmarCutHandleDragEvent : DisplayPoint { };
struct PalmarCutHandleDragEndEvent { };
struct PalmarCutHandleInsertEvent : DisplayPoint { };

// Surface point picks.
struct FlareSegmentPickedEvent : PickedPoint { };
struct HsdHingePointPickedEvent : PickedPoint { };
struct TrimLinePointPickedEvent : PickedPoint { };
struct AngleMeasurePointPickedEvent : PickedPoint { };
struct ToeCapPointPickedEvent : PickedCellPoint { };
struct AfoAlignPointPickedEvent : PickedCellPoint { };
struct ScoliosisPointPickedEvent : PickedCellPoint { };

// Marker-carrying tools: a probe lets the tool grab one of its markers during delivery.
struct MoldGrabProbeEvent : DisplayPointInRenderer { };
struct MoldClickedEvent : DisplayPointInRenderer { };
struct MoldHoverEvent : DisplayPointInRenderer { };
struct HsdHoleRegionGrabProbeEvent : DisplayPointInRenderer { };
struct HsdHoleRegionClickedEvent : DisplayPointInRenderer { };
struct HsdHoleRegionHoverEvent : DisplayPointInRenderer { };
struct HsdBumpRegionGrabProbeEvent : DisplayPointInRenderer { };
struct HsdBumpRegionClickedEvent : DisplayPointInRenderer { };
struct HsdBumpRegionHoverEvent : DisplayPointInRenderer { };
struct HsdBumpRegionCloseRequestedEvent { };
struct IndexedDisplayPoint {
    std::int32_t index = -1;
    double x = 0.0;
    double y = 0.0;
};
struct MarkerDragIndex {
    std::int32_t index = -1;
};
struct MoldMarkerDragEvent : IndexedDisplayPoint { };
struct MoldMarkerDragEndEvent : MarkerDragIndex { };
struct HsdHoleRegionMarkerDragEvent : IndexedDisplayPoint { };
struct HsdHoleRegionMarkerDragEndEvent : MarkerDragIndex { };
struct HsdBumpRegionMarkerDragEvent : IndexedDisplayPoint { };
struct HsdBumpRegionMarkerDragEndEvent : MarkerDragIndex { };
struct InsolesArchFillClickedEvent : DisplayPointInRenderer { };
struct InsolesArchFillHandleDragEvent : IndexedDisplayPoint { };
struct InsolesArchFillHandleDragEndEvent : MarkerDragIndex { };
// Splint pattern control markers: grabbed by a press on one of them, dragged, released.
struct MarkerSelectedEvent : IndexedDisplayPoint { };
struct MarkerDragEvent : IndexedDisplayPoint { };
struct MarkerReleasedEvent { };

// Moves during drags and hovers.
struct MarkerMouseMoveEvent : IndexedDisplayPoint { };
struct RingMouseMoveEvent : IndexedDisplayPoint { };
struct CropMarkerHoverEvent : DisplayPointInRenderer { };
struct CropSegmentDragMoveEvent : DisplayPoint { };

// Rotation rings: the end of an alignment-ring drag (ring -1, nothing else is read) and the
// end of any rotation-ring drag.
struct AlignRingRotationStoppedEvent {
    std::int32_t ring = -1;
    double angle = 0.0;
};
struct HeadAlignRingInteractionStoppedEvent { };

// Keys. The Delete key in ring mode asks for what the ring page's remove button asks.
using ui::RingDeleteRequestedEvent;
// The Delete key in perimeter mode and the ring card's delete button ask for the same thing.
using ui::PerimeterRingDeleteRequestedEvent;

// Handle controllers: strap slots, splint bridge handles and measurement point picks.
struct StrapSlotGizmoDragStartEvent {
    std::int32_t slot = -1;
    std::int32_t rotate = 0;
    std::array<double, 3> position{};
};
struct StrapSlotGizmoDragMoveEvent : PickedCellPoint { };
struct MeshPickedForSlotEvent : PickedCellPoint { };
struct StrapSlotGizmoRotateMoveEvent {
    double angleStep = 0.0;
};
struct StrapSlotGizmoDragEndEvent { };
struct BridgePointDragStartedEvent {
    std::int32_t handle = -1;
};
struct BridgePointDragMoveEvent : DisplayPoint { };
struct BridgePointDragEndEvent { };
// A bridge click at display (x, y), with the surface point under it when it hit the surface.
struct BridgeSegmentClickedEvent {
    double x = 0.0;
    double y = 0.0;
    bool hit = false;
    std::array<double, 3> position{0.0, 0.0, 0.0};
};
struct DistanceMeasurePointPickedEvent {
    std::array<double, 3> position{};
    bool perimeter = false;
};

// Anchor-extension arrows (0 X, 1 Y) and the limb-lengthening arrow; world millimetres.
struct AnchorExtensionArrowDragStartedEvent {
    std::int32_t arrow = -1;
};
struct AnchorExtensionArrowDragEvent {
    double dx = 0.0;
    double dy = 0.0;
};
struct AnchorExtensionArrowDragStoppedEvent {
    double pressX = 0.0;
    double pressY = 0.0;
    double anchorX = 0.0;
    double anchorY = 0.0;
};
struct LimbLengtheningArrowDragStartedEvent { };
struct LimbLengtheningArrowDragEvent {
    double distance = 0.0;
};
struct LimbLengtheningArrowDragStoppedEvent { };

// Helmet slice handles.
struct HsdSliceZChangedEvent {
    double height = 0.0;
};
struct HsdCranialDragCuttingPlaneEvent {
    std::int32_t planeId = 0;
    double dx = 0.0;
    double dy = 0.0;
    double dz = 0.0;
};

// Crop circle: its handle drag, a surface click and the wheel slide.
struct CropCircleDragBeginEvent : DisplayPoint { };
struct CropCircleDragMoveEvent : DisplayPoint { };
struct CropCircleDragEndEvent { };
struct CropCirclePointPickedEvent {
    std::array<double, 3> position{};
    std::array<double, 3> normal{};
};
struct CropCircleSlideEvent {
    double step = 0.0;
};

using ui::PerimeterRingPointerEvent;

} // namespace fendral::viewport
