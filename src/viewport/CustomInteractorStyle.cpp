#include "viewport/CustomInteractorStyle.h"

#include "mesh/AxesTranslationGizmo.h"
#include "mesh/NeighbourEvents.h"
#include "viewport/IFingerRotationGizmo.h"
#include "viewport/IHeadAlignmentRingTool.h"
#include "viewport/ISplintPatternOverlay.h"
#include "viewport/InputEvents.h"
#include "mesh/InteractiveRenderThrottle.h"
#include "viewport/NavCube.h"
#include "mesh/SceneEvents.h"
#include "viewport/NeighbourInputEvents.h"
#include "core/tools/ToolId.h"

#include <QGuiApplication>

#include <vtkActor2D.h>
#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkObjectFactory.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <cmath>

vtkStandardNewMacro(CustomInteractorStyle);

namespace {

constexpr int kCursorDefault = 0;
constexpr int kCursorCrosshair = 10;
constexpr int kCursorHand = 9;
constexpr int kCursorMove = 8;
constexpr double kPalmarInsertSlopPixels = 4.0;
constexpr double kTrackpadPanPixels = 30.0;

bool qtButtonsInclude(Qt::MouseButtons buttons)
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
           && (QGuiApplication::mouseButtons() & buttons);
}

bool isCameraState(int state)
{
    return state == VTKIS_ROTATE || state == VTKIS_PAN || state == VTKIS_SPIN || state == VTKIS_DOLLY;
}

} // namespace

bool displayPointInChromeRects(const std::vector<ChromeOpaqueRect>& rects, int displayX, int displayY,
                               int deviceHeight, double devicePixelRatio)
{
    const double ratio = devicePixelRatio > 0.0 ? devicePixelRatio : 1.0;
    const double x = displayX / ratio;
    const double y = (deviceHeight - 1 - displayY) / ratio;
    for (const ChromeOpaqueRect& rect : rects) {
        if (rect.x <= x && x < rect.x + rect.width && rect.y <= y && y < rect.y + rect.height) {
            return true;
        }
    }
    return false;
}

CustomInteractorStyle::CustomInteractorStyle()
{
    leftButtonHeld = [] { return qtButtonsInclude(Qt::LeftButton); };
    anyButtonHeld = [] { return qtButtonsInclude(Qt::LeftButton | Qt::MiddleButton | Qt::RightButton); };
    shiftHeld = [] {
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               && QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
    };
    subscribeToEvents();
}

CustomInteractorStyle::~CustomInteractorStyle()
{
    // Installed tools may already be gone when the view goes; they end their own drags.
    headAlignmentTool = nullptr;
    fingerRotationGizmo = nullptr;
    splintPatternOverlay = nullptr;
    endGizmoDrag(false);
    if (sharedBus_) {
        for (std::uint64_t id : subscriptions_) {
            sharedBus_->unsubscribe(id);
        }
    }
}

void CustomInteractorStyle::subscribeToEvents()
{
    sharedBus_ = globalEventBus();
    if (!sharedBus_) {
        return;
    }
    subscriptions_.push_back(sharedBus_->subscribe<workspaceStepChangedEvent>([this](workspaceStepChangedEvent&) {
        setToolMode(ToolNone);
        setCursorShape(kCursorDefault);
    }));
    subscriptions_.push_back(sharedBus_->subscribe<FingerRotationLassoEditModeChangedEvent>(
        [this](FingerRotationLassoEditModeChangedEvent& event) {
            lassoEditMode = event.enabled;
            if (!event.enabled) {
                lassoEditGrab_ = false;
            }
        }));
    subscriptions_.push_back(sharedBus_->subscribe<FingerRotationAddJointModeChangedEvent>(
        [this](FingerRotationAddJointModeChangedEvent& event) { addJointMode = event.enabled; }));
    subscriptions_.push_back(sharedBus_->subscribe<LegEdgeHandleGrabbedEvent>(
        [this](LegEdgeHandleGrabbedEvent& event) { legEdgeHandleGrabbed = event.grabbed; }));
    subscriptions_.push_back(sharedBus_->subscribe<HsdSliceStateEvent>(
        [this](HsdSliceStateEvent& event) { hsdSliceDrag.state = event; }));
    subscriptions_.push_back(sharedBus_->subscribe<HsdCranialCuttingStatesEvent>(
        [this](HsdCranialCuttingStatesEvent& event) { hsdSliceDrag.planes = event.planes; }));
}

void CustomInteractorStyle::setRenderer(vtkRenderer* renderer)
{
    renderer_ = renderer;
    SetDefaultRenderer(renderer);
}

vtkRenderer* CustomInteractorStyle::renderer() const
{
    return renderer_;
}

int CustomInteractorStyle::eventX()
{
    return GetInteractor() ? GetInteractor()->GetEventPosition()[0] : 0;
}

int CustomInteractorStyle::eventY()
{
    return GetInteractor() ? GetInteractor()->GetEventPosition()[1] : 0;
}

bool CustomInteractorStyle::altHeld()
{
    return GetInteractor() && GetInteractor()->GetAltKey() != 0;
}

void CustomInteractorStyle::notePress()
{
    pressPos_[0] = eventX();
    pressPos_[1] = eventY();
    pressValid_ = true;
    lastMoveTime_ = input_timing::nowNs();
    lastMoveValid_ = true;
}

void CustomInteractorStyle::setCursorShape(int shape)
{
    if (GetInteractor() && GetInteractor()->GetRenderWindow()) {
        GetInteractor()->GetRenderWindow()->SetCurrentCursor(shape);
    }
}

bool CustomInteractorStyle::isOnSurface(int x, int y)
{
    if (!renderer_) {
        return false;
    }
    surfaceSlot_.pick(x, y, renderer_);
    return surfaceSlot_.picker()->GetCellId() >= 0;
}

void CustomInteractorStyle::baseLeftDown()
{
    leftCameraInteraction_ = true;
    vtkInteractorStyleTrackballCamera::OnLeftButtonDown();
}

void CustomInteractorStyle::baseLeftUp()
{
    leftCameraInteraction_ = false;
    vtkInteractorStyleTrackballCamera::OnLeftButtonUp();
}

void CustomInteractorStyle::deferPick(PickerSlot& slot, std::function<void(const double*, std::int64_t)> onHit,
                                      bool cellIdCounts)
{
    deferredClick_.defer(eventX(), eventY(), [this, &slot, onHit = std::move(onHit), cellIdCounts] {
        vtkRenderWindowInteractor* interactor = GetInteractor();
        if (!bus_ || !interactor || !renderer_) {
            return;
        }
        const int* position = interactor->GetEventPosition();
        const bool reported = slot.pick(position[0], position[1], renderer_);
        const std::int64_t cellId = slot.picker()->GetCellId();
        if (cellIdCounts ? cellId >= 0 : reported) {
            onHit(slot.picker()->GetPickPosition(), cellId);
        }
    });
}

// ---- left button ----

bool CustomInteractorStyle::ringPress(int x, int y)
{
    if (!ringPicker || !GetInteractor() || mode_ == ToolDistanceMeasure || mode_ == ToolPerimeterMeasure
        || mode_ == ToolAngleMeasure) {
        return false;
    }
    if (ringDragPressedOrActive()) {
        return true;
    }
    const int ring = ringPicker(x, y);
    if (ring == -1) {
        return false;
    }
    ringDragActive = true;
    ringDragState = 1;
    if (headAlignmentTool && (mode_ == ToolHeadAlignment || headAlignmentTool->rotationRingsShown())) {
        grabbedRing = ring;
        if (headAlignmentTool->ringDragging()) {
            // A drag whose release never arrived: end it rather than start a second one.
            endGizmoDrag(false);
            return true;
        }
        if (ringOverlayRenderer) {
            headAlignmentTool->setRingOverlayRenderer(ringOverlayRenderer);
        }
        if (headMarkerHandler) {
            headAlignmentTool->setHeadMarkerHandler(headMarkerHandler);
        }
        headAlignmentTool->beginRingDrag(ring, x, y);
    } else {
        alignRingIndex = ring;
        publish(ClickedOnObjectEvent{{double(x), double(y)}});
    }
    setCursorShape(kCursorHand);
    return true;
}

bool CustomInteractorStyle::headAlignmentRingsInUse() const
{
    return headAlignmentTool
           && (mode_ == ToolHeadAlignment || headAlignmentTool->rotationRingsShown()
               || headAlignmentTool->ringDragging());
}

void CustomInteractorStyle::OnLeftButtonDown()
{
    notePress();
    vtkRenderWindowInteractor* interactor = GetInteractor();
    if (chromeClickGuard && interactor) {
        chromeClickGuard = false;
        const int* size = interactor->GetSize();
        if (displayPointInChromeRects(chromeRects_, eventX(), eventY(), size[1], devicePixelRatio_)) {
            return;
        }
    }
    const int x = eventX();
    const int y = eventY();
    if (arrowPress(x, y) || ringPress(x, y)) {
        return;
    }
    if (navCube_ && interactor && navCube_->handleClick(interactor)) {
        return;
    }
    if (modePress(x, y) == Press::PassOn) {
        baseLeftDown();
    }
}

bool CustomInteractorStyle::axesGizmoUsable()
{
    return axesGizmoEnabled && bus_ && renderer_ && GetInteractor() && axesTranslateDrag.gizmo
           && axesTranslateDrag.gizmo->isShown();
}

bool CustomInteractorStyle::arrowPress(int x, int y)
{
    if (!bus_ || !GetInteractor()) {
        return false;
    }
    if (axesGizmoUsable()) {
        if (const int axis = axesTranslateDrag.hitTest(x, y); axis >= 0) {
            axesTranslateDrag.press(axis, x, y, *bus_);
            return true;
        }
    }
    return (anchorArrowDrag.active() && anchorArrowDrag.press(x, y, *bus_, renderer_))
           || (limbArrowDrag.active() && limbArrowDrag.press(x, y, *bus_, renderer_));
}

bool CustomInteractorStyle::arrowRelease(bool endAll)
{
    if (!bus_) {
        return false;
    }
    bool ended = false;
    if (axesTranslateDrag.dragging()) {
        axesTranslateDrag.release(*bus_);
        setCursorShape(kCursorDefault);
        ended = true;
    }
    if ((!ended || endAll) && anchorArrowDrag.release(*bus_)) {
        setCursorShape(kCursorDefault);
        ended = true;
    }
    if ((!ended || endAll) && limbArrowDrag.release(*bus_)) {
        setCursorShape(kCursorDefault);
        ended = true;
    }
    const int* position = GetInteractor() ? GetInteractor()->GetEventPosition() : nullptr;
    if ((!ended || endAll) && position && perimeterRings.release(position[0], position[1], *bus_)) {
        setCursorShape(perimeterRings.hovered() >= 0 ? kCursorHand : kCursorDefault);
        ended = true;
    }
    return ended;
}

void CustomInteractorStyle::OnLeftButtonUp()
{
    if (mode_ == ToolCropCircle && circleDragging_) {
        circleDragging_ = false;
        publish(CropCircleDragEndEvent{});
        return;
    }
    if (arrowRelease(false)) {
        baseLeftUp();
        return;
    }
    if (ringDragActive) {
        if (headAlignmentRingsInUse()) {
            modeReleaseHeadAlignment();
        } else if (alignRingIndex != -1) {
            publish(AlignRingRotationStoppedEvent{});
            alignRingIndex = -1;
        }
        endGizmoDrag(true);
        return;
    }
    deferredClick_.run(GetInteractor());
    if (modeRelease(eventX(), eventY())) {
        baseLeftUp();
    }
}

void CustomInteractorStyle::endGizmoDrag(bool publishStop)
{
    const bool wasOn = ringDragPressedOrActive();
    ringDragActive = false;
    ringDragState = 0;
    grabbedRing = -1;
    alignRingIndex = -1;
    patternMarkerDragging = false;
    patternMarkerIndex = -1;
    holeRegionDragIndex = -1;
    bumpRegionDragIndex = -1;
    if (headAlignmentTool && headAlignmentTool->ringDragging()) {
        headAlignmentTool->endRingDrag();
    }
    finishCameraInteraction();
    if (publishStop && wasOn) {
        publish(HeadAlignRingInteractionStoppedEvent{});
    }
    setCursorShape(kCursorDefault);
}

CustomInteractorStyle::Press CustomInteractorStyle::modePress(int x, int y)
{
    const double dx = x;
    const double dy = y;
    switch (mode_) {
    case ToolImportCleanup:
        if (!isOnSurface(x, y)) {
            return Press::PassOn;
        }
        leftPainting_ = true;
        publish(ImportCleanupStartedEvent{dx, dy, false});
        return Press::Take;
    case ToolAlignment:
        publish(ClickedOnObjectEvent{{dx, dy}});
        return alignRingIndex != -1 ? Press::Take : Press::PassOn;
    case ToolMarker:
        markerPressed_ = true;
        if (markerDragIndex != -1) {
            publish(MarkerDragEndedEvent{markerDragIndex});
            markerDragIndex = -1;
        }
        cropSegmentDragging = false;
        publish(CropSegmentPressEvent{{dx, dy, renderer_}});
        if (cropSegmentDragging) {
            return Press::PassOn;
        }
        publish(MarkerGrabProbeEvent{dx, dy, renderer_});
        if (markerDragIndex != -1) {
            return Press::PassOn;
        }
        deferredClick_.defer(x, y, [this] {
            if (GetInteractor() && renderer_) {
                publish(ClickedOnObjectForMarkerEvent{double(eventX()), double(eventY()), 0.0, renderer_});
            }
        });
        return Press::Take;
    case ToolDrawingPlane:
        if (!altHeld()) {
            return Press::PassOn;
        }
        publish(PlaneDrawStartedEvent{{dx, dy}});
        return Press::Take;
    case ToolRing:
        deferredClick_.defer(x, y, [this] {
            if (GetInteractor() && renderer_) {
                publish(ClickedOnObjectForRingEvent{double(eventX()), double(eventY()), 0.0});
            }
        });
        return Press::Take;
    case ToolConstriction:
        constrainedMove_ = altHeld();
        publish(ClickedOnObjectForConstrictionEvent{dx, dy, 0.0});
        if (constrainedMove_) {
            publish(RingConstrainedMoveBeginEvent{});
        }
        return constrainedMove_ ? Press::Take : Press::PassOn;
    case ToolHeadAlignment:
        publish(ClickedOnObjectEvent{{dx, dy}});
        if (grabbedRing == -1) {
            deferredClick_.defer(x, y, [this] {
                if (GetInteractor() && renderer_) {
                    publish(HeadMarkerPlaceRequestedEvent{{double(eventX()), double(eventY())}});
                }
            });
        }
        return Press::Take;
    case ToolHeadSlices:
        slicerPressed_ = true;
        publish(ClickedOnObjectEvent{{dx, dy}});
        return slicePreviewActive ? Press::Take : Press::PassOn;
    case ToolSculpt:
        sculptPressSeen_ = true;
        sculptPressOnSurface_ = isOnSurface(x, y);
        if (!sculptPressOnSurface_) {
            return Press::PassOn;
        }
        sculptPainting_ = true;
        publish(SculptPaintStartEvent{altHeld()});
        return Press::Take;
    case ToolLocalSmooth:
    case ToolLocalRemesh:
    case ToolLocalInflate:
    case ToolCranialSand:
        if (!isOnSurface(x, y)) {
            return Press::PassOn;
        }
        brushPainting_[mode_] = true;
        if (mode_ == ToolLocalSmooth) {
            publish(LocalSmoothPaintStartEvent{});
        } else if (mode_ == ToolLocalRemesh) {
            publish(LocalRemeshPaintStartEvent{});
        } else if (mode_ == ToolLocalInflate) {
            publish(LocalInflatePaintStartEvent{});
        } else {
            publish(CranialSandPaintStartEvent{});
        }
        return Press::Take;
    case ToolLassoCleanup:
        lassoCleanupActive_ = true;
        publish(LassoCleanupStartedEvent{{dx, dy}});
        return Press::Take;
    case ToolAngleMeasure:
        if (!angleMeasureEnabled || !renderer_ || !angleSlot_.pick(x, y, renderer_)) {
            return Press::PassOn;
        }
        {
            const double* position = angleSlot_.picker()->GetPickPosition();
            publish(AngleMeasurePointPickedEvent{{{position[0], position[1], position[2]}}});
        }
        InteractiveRenderThrottle::instance().renderNow(GetInteractor() ? GetInteractor()->GetRenderWindow()
                                                                         : nullptr);
        return Press::Take;
    case ToolFingerRotationSelection:
        if (!GetInteractor()) {
            lassoActive_ = false;
            lassoEditGrab_ = false;
            return Press::PassOn;
        }
        if (lassoEditMode) {
            lassoEditGrab_ = true;
            publish(FingerRotationLassoEditGrabRequestedEvent{{dx, dy}});
        } else if (addJointMode && !altHeld()) {
            publish(FingerRotationJointPointClickedEvent{{dx, dy}});
        } else {
            lassoActive_ = altHeld();
            if (lassoActive_) {
                publish(FingerRotationSelectionLassoStartedEvent{{dx, dy}});
            }
        }
        return altHeld() || lassoEditMode || addJointMode ? Press::Take : Press::PassOn;
    case ToolInsolesRegionSelection:
        deferredClick_.defer(x, y, [this] {
            if (GetInteractor() && renderer_) {
                publish(ClickedOnObjectForInsolesRegionSelectionEvent{double(eventX()), double(eventY()), 0.0,
                                                                      renderer_});
            }
        });
        return Press::Take;
    case ToolLegEdgeCurl:
        legEdgeHandleGrabbed = false;
        publish(LegEdgePressEvent{{dx, dy, renderer_}});
        legEdgePressed_ = true;
        legEdgeCameraTookPress_ = !legEdgeHandleGrabbed;
        return legEdgeHandleGrabbed ? Press::Take : Press::PassOn;
    case ToolSplintPalmarCut:
        palmarPressed_ = true;
        insertArmed_ = false;
        palmarHandleIndex = -1;
        publish(PalmarCutHandleClickEvent{{dx, dy}});
        if (palmarHandleIndex != -1) {
            return Press::Take;
        }
        palmarPress_[0] = x;
        palmarPress_[1] = y;
        insertArmed_ = true;
        return Press::PassOn;
    case ToolSplintFlarePicker:
        deferPick(flareSlot_, [this](const double* p, std::int64_t) {
            publish(FlareSegmentPickedEvent{{{p[0], p[1], p[2]}}});
        }, true);
        return Press::Take;
    case ToolRegionSelect:
        return surfacePress(x, y, [this](int px, int py) {
            publish(RegionSelectPressEvent{{double(px), double(py), renderer_}});
        });
    case ToolRegionPush:
        return surfacePress(x, y, [this](int px, int py) {
            publish(RegionPushPressEvent{{double(px), double(py), renderer_}});
        });
    case ToolDefeature:
        return surfacePress(x, y, [this](int px, int py) {
            publish(DefeaturePressEvent{{double(px), double(py), renderer_}});
        });
    case ToolHsdHinge:
        deferPick(helmetSlot_, [this](const double* p, std::int64_t) {
            publish(HsdHingePointPickedEvent{{{p[0], p[1], p[2]}}});
        });
        return Press::Take;
    case ToolTrimLinePick:
        deferPick(helmetSlot_, [this](const double* p, std::int64_t) {
            publish(TrimLinePointPickedEvent{{{p[0], p[1], p[2]}}});
        });
        return Press::Take;
    case ToolMold:
        return markerToolPress(
            x, y, moldDragIndex,
            [this](int px, int py) { publish(MoldGrabProbeEvent{{double(px), double(py), renderer_}}); },
            [this](int px, int py) { publish(MoldClickedEvent{{double(px), double(py), renderer_}}); });
    case ToolHsdHoleRegion:
        return markerToolPress(
            x, y, holeRegionDragIndex,
            [this](int px, int py) { publish(HsdHoleRegionGrabProbeEvent{{double(px), double(py), renderer_}}); },
            [this](int px, int py) { publish(HsdHoleRegionClickedEvent{{double(px), double(py), renderer_}}); });
    case ToolHsdBumpRegion:
        if (GetInteractor() && GetInteractor()->GetRepeatCount() >= 1) {
            publish(HsdBumpRegionCloseRequestedEvent{});
            return Press::PassOn;
        }
        return markerToolPress(
            x, y, bumpRegionDragIndex,
            [this](int px, int py) { publish(HsdBumpRegionGrabProbeEvent{{double(px), double(py), renderer_}}); },
            [this](int px, int py) { publish(HsdBumpRegionClickedEvent{{double(px), double(py), renderer_}}); });
    case ToolToeCap:
        deferPick(toeCapSlot_, [this](const double* p, std::int64_t cell) {
            publish(ToeCapPointPickedEvent{{{p[0], p[1], p[2]}, cell}});
        });
        return Press::Take;
    case ToolAfoAlign:
    case ToolInsolesLandmarks:
        deferPick(landmarkSlot_, [this](const double* p, std::int64_t cell) {
            publish(AfoAlignPointPickedEvent{{{p[0], p[1], p[2]}, cell}});
        });
        return Press::Take;
    case ToolScoliosisLandmark:
        deferPick(scoliosisSlot_, [this](const double* p, std::int64_t cell) {
            publish(ScoliosisPointPickedEvent{{{p[0], p[1], p[2]}, cell}});
        });
        return Press::Take;
    case ToolCropCircle:
        return cropCirclePress(x, y);
    case ToolFingerRotation:
        return fingerRotationPress(x, y);
    case ToolSplintPattern:
        return splintPatternPress(x, y);
    case ToolDistanceMeasure:
        return distancePick(x, y);
    case ToolPerimeterMeasure:
        if (bus_ && perimeterRings.hasTargets() && perimeterRings.press(x, y, *bus_, renderer_)) {
            setCursorShape(kCursorMove);
            return Press::Take;
        }
        return distancePick(x, y);
    case ToolSplintBridgePicker:
        return bridgePress(x, y);
    case ToolStrapSlot:
        return bus_ && GetInteractor() && strapSlotDrag.press(x, y, *bus_, renderer_) ? Press::Take : Press::PassOn;
    case ToolHsdSlice:
        return bus_ && GetInteractor() && hsdSliceDrag.press(x, y, renderer_, helmetSlot_) ? Press::Take
                                                                                            : Press::PassOn;
    case ToolInsolesArchFill:
        publish(InsolesArchFillClickedEvent{{dx, dy, renderer_}});
        return archFillDragIndex != -1 ? Press::Take : Press::PassOn;
    default:
        return Press::PassOn;
    }
}

bool CustomInteractorStyle::modeReleaseHeadAlignment()
{
    if (grabbedRing == -1) {
        return false;
    }
    grabbedRing = -1;
    // A grab the interaction layer started (no ring picker installed) has no gizmo drag of
    // the router to end it; end it here so the rotation is recorded.
    if (headAlignmentTool && headAlignmentTool->ringDragging()) {
        headAlignmentTool->endRingDrag();
    }
    ringCursor_ = kCursorDefault;
    setCursorShape(kCursorDefault);
    InteractiveRenderThrottle::instance().renderNow(GetInteractor() ? GetInteractor()->GetRenderWindow() : nullptr);
    return true;
}

CustomInteractorStyle::Press CustomInteractorStyle::fingerRotationPress(int x, int y)
{
    if (!fingerRotationGizmo || !fingerRotationRenderer
        || fingerRotationGizmo->pickPart(x, y, fingerRotationRenderer) < 0) {
        return Press::PassOn;
    }
    fingerDragActive_ = true;
    publish(FingerRotationDragStartedEvent{{double(x), double(y)}});
    return Press::Take;
}

CustomInteractorStyle::Press CustomInteractorStyle::splintPatternPress(int x, int y)
{
    if (!splintPatternOverlay || !renderer_ || !patternSlot_.pick(x, y, renderer_)) {
        return Press::PassOn;
    }
    const int index = splintPatternOverlay->markerIndexForActor(patternSlot_.picker()->GetViewProp());
    if (index == -1) {
        return Press::PassOn;
    }
    patternMarkerDragging = true;
    patternMarkerIndex = index;
    publish(MarkerSelectedEvent{{index, double(x), double(y)}});
    return Press::Take;
}

CustomInteractorStyle::Press CustomInteractorStyle::cropCirclePress(int x, int y)
{
    if (cropCircleHandle && renderer_ && cropCircleSlot_.pick(x, y, renderer_)
        && cropCircleSlot_.picker()->GetActor() == cropCircleHandle) {
        circleDragging_ = true;
        publish(CropCircleDragBeginEvent{{double(x), double(y)}});
        return Press::Take;
    }
    deferredClick_.defer(x, y, [this] {
        if (!bus_ || !GetInteractor() || !renderer_ || !cropCircleSlot_.pick(eventX(), eventY(), renderer_)) {
            return;
        }
        vtkCellPicker* picker = cropCircleSlot_.picker();
        const double* p = picker->GetPickPosition();
        const double* n = picker->GetPickNormal();
        publish(CropCirclePointPickedEvent{{p[0], p[1], p[2]}, {n[0], n[1], n[2]}});
    });
    return Press::Take;
}

void CustomInteractorStyle::cropCircleHover(int x, int y)
{
    if (!cropCircleHandle || !renderer_) {
        return;
    }
    if (!cropHandlePicker_) {
        cropHandlePicker_ = vtkSmartPointer<vtkCellPicker>::New();
        cropHandlePicker_->SetTolerance(0.01);
        cropHandlePicker_->PickFromListOn();
    }
    cropHandlePicker_->InitializePickList();
    cropHandlePicker_->AddPickList(cropCircleHandle);
    cropHandlePicker_->Pick(x, y, 0.0, renderer_);
    const bool hovered = cropHandlePicker_->GetViewProp() == cropCircleHandle.GetPointer();
    if (hovered == circleHovered_) {
        return;
    }
    circleHovered_ = hovered;
    if (hovered) {
        cropCircleHandle->GetProperty()->SetColor(1.0, 0.55, 0.1);
    } else {
        cropCircleHandle->GetProperty()->SetColor(0.1, 0.9, 0.25);
    }
    InteractiveRenderThrottle::instance().renderIfDue(GetInteractor()->GetRenderWindow());
}

CustomInteractorStyle::Press CustomInteractorStyle::distancePick(int x, int y)
{
    if (!distancePickEnabled || !bus_ || !GetInteractor() || !distanceSlot_.pick(x, y, renderer_)) {
        return Press::PassOn;
    }
    const double* p = distanceSlot_.picker()->GetPickPosition();
    publish(DistanceMeasurePointPickedEvent{{p[0], p[1], p[2]}, distancePickPerimeter});
    return Press::Take;
}

CustomInteractorStyle::Press CustomInteractorStyle::bridgePress(int x, int y)
{
    if (!bridgeHandleDrag.enabled) {
        deferPick(bridgeSlot_, [this](const double* p, std::int64_t) {
            publish(BridgeSegmentPickedEvent{{{p[0], p[1], p[2]}}});
        }, true);
        return Press::Take;
    }
    const int handle = bridgeHandleDrag.nearestHandle(x, y, renderer_);
    if (handle < 0) {
        return Press::PassOn;
    }
    bridgeHandleDrag.dragging = true;
    bridgeHandleDrag.handle = handle;
    publish(BridgePointDragStartedEvent{handle});
    return Press::Take;
}

CustomInteractorStyle::Press CustomInteractorStyle::surfacePress(int x, int y,
                                                                 std::function<void(int, int)> publishPress)
{
    SurfacePress& press = surfacePresses_[mode_];
    press = {true, false};
    if (!isOnSurface(x, y)) {
        press.offSurface = true;
        return Press::PassOn;
    }
    publishPress(x, y);
    return Press::Take;
}

bool CustomInteractorStyle::surfaceRelease(std::function<void()> publishRelease)
{
    SurfacePress& press = surfacePresses_[mode_];
    const bool kept = press.pressed && !press.offSurface;
    press = {};
    if (kept) {
        publishRelease();
    }
    return !kept;
}

CustomInteractorStyle::Press CustomInteractorStyle::markerToolPress(int x, int y, int& dragIndex,
                                                                    std::function<void(int, int)> probe,
                                                                    std::function<void(int, int)> clicked)
{
    probe(x, y);
    if (dragIndex != -1) {
        return Press::PassOn;
    }
    deferredClick_.defer(x, y, [this, clicked = std::move(clicked)] {
        if (GetInteractor() && renderer_) {
            clicked(eventX(), eventY());
        }
    });
    return Press::Take;
}

bool CustomInteractorStyle::markerToolRelease(int& dragIndex, std::function<void(int)> dragEnd)
{
    if (dragIndex != -1) {
        dragEnd(dragIndex);
        dragIndex = -1;
    }
    return true;
}

bool CustomInteractorStyle::modeRelease(int x, int y)
{
    const double dx = x;
    const double dy = y;
    switch (mode_) {
    case ToolImportCleanup:
        if (leftPainting_) {
            publish(ImportCleanupFinishedEvent{{dx, dy}});
        }
        leftPainting_ = false;
        return true;
    case ToolAlignment:
        if (alignRingIndex != -1) {
            publish(AlignRingRotationStoppedEvent{});
            alignRingIndex = -1;
        }
        return true;
    case ToolMarker:
        markerPressed_ = false;
        if (cropSegmentDragging) {
            publish(CropSegmentDragEndEvent{false});
            cropSegmentDragging = false;
        } else if (markerDragIndex != -1) {
            publish(MarkerDragEndedEvent{markerDragIndex});
        }
        markerDragIndex = -1;
        return true;
    case ToolDrawingPlane:
        if (altHeld()) {
            publish(PlaneDrawFinishedEvent{{dx, dy}});
        }
        return true;
    case ToolConstriction:
        if (constrainedMove_) {
            publish(RingConstrainedMoveEndEvent{});
        }
        constrainedMove_ = false;
        return true;
    case ToolHeadAlignment:
        return !modeReleaseHeadAlignment();
    case ToolFingerRotation:
        if (fingerDragActive_) {
            publish(FingerRotationDragFinishedEvent{});
        }
        fingerDragActive_ = false;
        return true;
    case ToolSplintPattern:
        patternMarkerDragging = false;
        patternMarkerIndex = -1;
        publish(MarkerReleasedEvent{});
        return true;
    case ToolHeadSlices:
        publish(HeadSlicerLeftButtonUpEvent{{dx, dy}});
        slicerPressed_ = false;
        slicerLineGrabbed = false;
        return true;
    case ToolSculpt: {
        const bool kept = sculptPressSeen_ && sculptPressOnSurface_;
        if (kept && sculptPainting_) {
            publish(SculptPaintEndEvent{});
        }
        if (kept) {
            sculptPainting_ = false;
        }
        sculptPressSeen_ = false;
        sculptPressOnSurface_ = false;
        return !kept;
    }
    case ToolLocalSmooth:
    case ToolLocalRemesh:
    case ToolLocalInflate:
    case ToolCranialSand:
        if (brushPainting_[mode_]) {
            if (mode_ == ToolLocalSmooth) {
                publish(LocalSmoothPaintEndEvent{});
            } else if (mode_ == ToolLocalRemesh) {
                publish(LocalRemeshPaintEndEvent{});
            } else if (mode_ == ToolLocalInflate) {
                publish(LocalInflatePaintEndEvent{});
            } else {
                publish(CranialSandPaintEndEvent{});
            }
        }
        brushPainting_[mode_] = false;
        return true;
    case ToolLassoCleanup:
        if (lassoCleanupActive_) {
            publish(LassoCleanupFinishedEvent{{dx, dy}});
            lassoCleanupActive_ = false;
            return false;
        }
        return true;
    case ToolFingerRotationSelection:
        if (lassoEditMode && lassoEditGrab_) {
            publish(FingerRotationLassoEditReleaseEvent{});
            lassoEditGrab_ = false;
        } else if (lassoActive_) {
            publish(FingerRotationSelectionLassoFinishedEvent{});
            lassoActive_ = false;
        }
        return !lassoEditMode;
    case ToolLegEdgeCurl: {
        const bool passOn = !legEdgePressed_ || legEdgeCameraTookPress_;
        if (!passOn) {
            publish(LegEdgeReleaseEvent{});
        }
        legEdgePressed_ = false;
        legEdgeCameraTookPress_ = false;
        legEdgeHandleGrabbed = false;
        if (passOn) {
            baseLeftUp();
        }
        return false;
    }
    case ToolSplintPalmarCut:
        if (palmarHandleIndex != -1) {
            publish(PalmarCutHandleDragEndEvent{});
            palmarHandleIndex = -1;
        } else {
            baseLeftUp();
            if (insertArmed_) {
                publish(PalmarCutHandleInsertEvent{{dx, dy}});
            }
        }
        palmarPressed_ = false;
        insertArmed_ = false;
        return false;
    case ToolRegionSelect:
        return surfaceRelease([this] { publish(RegionSelectReleaseEvent{}); });
    case ToolRegionPush:
        return surfaceRelease([this] { publish(RegionPushReleaseEvent{}); });
    case ToolDefeature:
        return surfaceRelease([this] { publish(DefeatureReleaseEvent{}); });
    case ToolSplintBridgePicker:
        if (bridgeHandleDrag.dragging) {
            publish(BridgePointDragEndEvent{});
            bridgeHandleDrag.dragging = false;
            bridgeHandleDrag.handle = -1;
        }
        return true;
    case ToolStrapSlot:
        if (bus_ && strapSlotDrag.release(*bus_)) {
            finishCameraInteraction();
            return false;
        }
        return true;
    case ToolHsdSlice:
        if (hsdSliceDrag.release()) {
            finishCameraInteraction();
        }
        return true;
    case ToolMold:
        return markerToolRelease(moldDragIndex, [this](int index) { publish(MoldMarkerDragEndEvent{{index}}); });
    case ToolHsdHoleRegion:
        return markerToolRelease(holeRegionDragIndex,
                                 [this](int index) { publish(HsdHoleRegionMarkerDragEndEvent{{index}}); });
    case ToolHsdBumpRegion:
        return markerToolRelease(bumpRegionDragIndex,
                                 [this](int index) { publish(HsdBumpRegionMarkerDragEndEvent{{index}}); });
    case ToolInsolesArchFill:
        return markerToolRelease(archFillDragIndex,
                                 [this](int index) { publish(InsolesArchFillHandleDragEndEvent{{index}}); });
    default:
        return true;
    }
}

// ---- middle and right buttons ----

void CustomInteractorStyle::OnMiddleButtonDown()
{
    notePress();
    if (ringDragPressedOrActive()) {
        endGizmoDrag(true);
    }
    if ((mode_ == ToolHeadSlices && (slicePreviewActive || slicerLineGrabbed))
        || (mode_ == ToolFingerRotationSelection && lassoEditMode)) {
        return;
    }
    vtkInteractorStyleTrackballCamera::OnMiddleButtonDown();
}

void CustomInteractorStyle::OnMiddleButtonUp()
{
    if ((mode_ == ToolHeadSlices && (slicePreviewActive || slicerLineGrabbed))
        || (mode_ == ToolFingerRotationSelection && lassoEditMode)) {
        return;
    }
    vtkInteractorStyleTrackballCamera::OnMiddleButtonUp();
}

void CustomInteractorStyle::OnRightButtonDown()
{
    notePress();
    if (ringDragPressedOrActive()) {
        endGizmoDrag(true);
    }
    const int x = eventX();
    const int y = eventY();
    if ((mode_ == ToolHeadSlices && (slicePreviewActive || slicerLineGrabbed))
        || (mode_ == ToolFingerRotationSelection && lassoEditMode)) {
        return;
    }
    if (mode_ == ToolImportCleanup && isOnSurface(x, y)) {
        rightPainting_ = true;
        publish(ImportCleanupStartedEvent{double(x), double(y), true});
        return;
    }
    if (mode_ == ToolLegEdgeCurl) {
        legEdgeHandleGrabbed = false;
        publish(LegEdgeSecondaryPressEvent{{double(x), double(y), renderer_}});
        if (legEdgeHandleGrabbed) {
            return;
        }
    }
    vtkInteractorStyleTrackballCamera::OnRightButtonDown();
}

void CustomInteractorStyle::OnRightButtonUp()
{
    if ((mode_ == ToolHeadSlices && (slicePreviewActive || slicerLineGrabbed))
        || (mode_ == ToolFingerRotationSelection && lassoEditMode)) {
        return;
    }
    if (mode_ == ToolImportCleanup && rightPainting_) {
        publish(ImportCleanupFinishedEvent{{double(eventX()), double(eventY())}});
        rightPainting_ = false;
    }
    vtkInteractorStyleTrackballCamera::OnRightButtonUp();
}

// ---- moves ----

bool CustomInteractorStyle::pressDeferredClickPastSlop(int x, int y)
{
    if (!deferredClick_.pending()) {
        return false;
    }
    if (!leftButtonHeld()) {
        deferredClick_.cancel();
        return false;
    }
    if (deferredClick_.movedBeyondSlop(x, y)) {
        vtkRenderWindowInteractor* interactor = GetInteractor();
        const int pressX = deferredClick_.pressX();
        const int pressY = deferredClick_.pressY();
        deferredClick_.cancel();
        interactor->SetEventPosition(pressX, pressY);
        baseLeftDown();
        interactor->SetEventPosition(x, y);
        interactor->SetLastEventPosition(pressX, pressY);
        vtkInteractorStyleTrackballCamera::OnMouseMove();
    }
    return true;
}

void CustomInteractorStyle::OnMouseMove()
{
    vtkRenderWindowInteractor* interactor = GetInteractor();
    if (!interactor) {
        return;
    }
    const bool busy = GetState() != VTKIS_NONE || anyButtonHeld() || deferredClick_.pending();
    const std::int64_t now = input_timing::nowNs();
    if (!busy && lastMoveValid_
        && now - lastMoveTime_ < std::int64_t(input_timing::mouseMoveMinMs()) * 1000000) {
        return;
    }
    lastMoveTime_ = now;
    lastMoveValid_ = true;
    const int x = eventX();
    const int y = eventY();
    if (busy && pressValid_) {
        interactor->SetLastEventPosition(pressPos_);
    }
    if (busy) {
        pressPos_[0] = x;
        pressPos_[1] = y;
        pressValid_ = true;
    }

    if (mode_ == ToolCropCircle) {
        if (circleDragging_) {
            publish(CropCircleDragMoveEvent{{double(x), double(y)}});
            return;
        }
        cropCircleHover(x, y);
    }
    const bool leftHeld = leftButtonHeld();
    if (ringDragPressedOrActive() && !leftHeld) {
        endGizmoDrag(true);
        return;
    }
    const bool arrowDragEnded = !leftHeld && arrowRelease(true);
    if (!leftHeld && leftCameraInteraction_ && isCameraState(GetState())) {
        switch (GetState()) {
        case VTKIS_ROTATE: EndRotate(); break;
        case VTKIS_PAN: EndPan(); break;
        case VTKIS_SPIN: EndSpin(); break;
        default: EndDolly(); break;
        }
        leftCameraInteraction_ = false;
        return;
    }
    if (arrowDragEnded) {
        return;
    }
    if (bus_ && axesTranslateDrag.dragging()) {
        axesTranslateDrag.move(x, y, *bus_);
        return;
    }
    if (bus_ && (anchorArrowDrag.dragging() || limbArrowDrag.dragging())) {
        anchorArrowDrag.move(x, y, *bus_, renderer_);
        limbArrowDrag.move(x, y, *bus_, renderer_);
        renderDuringInteraction();
        return;
    }
    if (mode_ == ToolPerimeterMeasure && bus_ && renderer_) {
        if (perimeterRings.move(x, y, *bus_)) {
            return;
        }
        if (GetState() == VTKIS_NONE) {
            const auto cursor = perimeterRings.hover(x, y, *bus_, renderer_);
            if (cursor != PerimeterRingTargets::Cursor::Unchanged) {
                setCursorShape(int(cursor));
            }
        }
    }
    if (axesGizmoUsable()) {
        const int axis = axesTranslateDrag.hitTest(x, y);
        axesTranslateDrag.highlight(axis);
        if (axis >= 0) {
            setCursorShape(kCursorHand);
        } else if (!ringDragPressedOrActive() && grabbedRing == -1) {
            setCursorShape(kCursorDefault);
        }
    }
    const bool overAnchorArrow = anchorArrowDrag.active() && anchorArrowDrag.hover(x, y, renderer_);
    const bool overLimbArrow = limbArrowDrag.hover(x, y, renderer_);
    if (overAnchorArrow || overLimbArrow) {
        setCursorShape(kCursorHand);
    }
    if (navCube_ && navCube_->handleHover(interactor)) {
        return;
    }
    if (ringDragActive) {
        ringDragState = 2;
        if (headAlignmentTool && headAlignmentTool->ringDragging()) {
            headAlignmentTool->dragRing(x, y);
            renderDuringInteraction();
        } else if (headAlignmentTool
                   && (mode_ == ToolHeadAlignment || headAlignmentTool->rotationRingsShown())) {
            // The head alignment tool's rings own this drag; it has not started turning yet.
        } else if (alignRingIndex != -1) {
            publish(RingMouseMoveEvent{{alignRingIndex, double(x), double(y)}});
        }
        return;
    }
    if (ringPicker && ringHoverGate_.pass(input_timing::hudHoverMinMs())) {
        const int ring = ringPicker(x, y);
        if (mode_ == ToolHeadAlignment) {
            hoveredRing = ring;
            const int shape = ring != -1 ? kCursorCrosshair : kCursorDefault;
            if (grabbedRing == -1 && interactor->GetRenderWindow() && shape != ringCursor_) {
                ringCursor_ = shape;
                setCursorShape(shape);
            }
        }
    }
    if (pressDeferredClickPastSlop(x, y)) {
        return;
    }
    if (modeMove(x, y)) {
        vtkInteractorStyleTrackballCamera::OnMouseMove();
    }
}

bool CustomInteractorStyle::brushMove(BrushCursor& cursor, bool painting, int x, int y)
{
    if (cursor.actor && cursor.visible) {
        cursor.actor->SetPosition(x, y);
        cursor.updateRadius();
        if (!painting && GetInteractor() && cursor.renderGate.pass(input_timing::kHoverPublishMinMs)) {
            InteractiveRenderThrottle::instance().renderIfDue(GetInteractor()->GetRenderWindow());
        }
    }
    return painting;
}

bool CustomInteractorStyle::surfaceMove(int x, int y, std::function<void(int, int)> publishDrag,
                                        std::function<void(int, int)> publishHover, input_timing::RateGate& gate)
{
    if (const SurfacePress& press = surfacePresses_[mode_]; press.pressed) {
        if (press.offSurface) {
            return true;
        }
        if (leftButtonHeld()) {
            publishDrag(x, y);
        }
        return false;
    }
    if (!leftButtonHeld() && gate.pass(input_timing::kHoverPublishMinMs)) {
        publishHover(x, y);
    }
    return false;
}

bool CustomInteractorStyle::markerToolMove(int x, int y, int& dragIndex, std::function<void(int, int, int)> drag,
                                           std::function<void(int, int)> hover, input_timing::RateGate& gate)
{
    if (dragIndex != -1) {
        if (!leftButtonHeld()) {
            dragIndex = -1;
        } else {
            drag(dragIndex, x, y);
        }
        return false;
    }
    if (!leftButtonHeld() && gate.pass(input_timing::kHoverPublishMinMs)) {
        hover(x, y);
    }
    return true;
}

bool CustomInteractorStyle::modeMove(int x, int y)
{
    const double dx = x;
    const double dy = y;
    switch (mode_) {
    case ToolImportCleanup: {
        const bool painting = leftPainting_ || rightPainting_;
        if (brushMove(importCleanupBrush, painting, x, y)) {
            publish(ImportCleanupUpdatedEvent{{dx, dy}});
            return false;
        }
        return true;
    }
    case ToolAlignment:
        if (alignRingIndex != -1) {
            publish(RingMouseMoveEvent{{alignRingIndex, dx, dy}});
            return false;
        }
        return true;
    case ToolMarker:
        if (cropSegmentDragging) {
            if (leftButtonHeld()) {
                publish(CropSegmentDragMoveEvent{{dx, dy}});
            } else {
                publish(CropSegmentDragEndEvent{false});
                cropSegmentDragging = false;
                markerPressed_ = false;
            }
            return false;
        }
        if (markerDragIndex == -1) {
            if (!leftButtonHeld() && markerHoverGate_.pass(input_timing::kHoverPublishMinMs)) {
                publish(CropMarkerHoverEvent{{dx, dy, renderer_}});
            }
            return true;
        }
        if (!leftButtonHeld()) {
            markerDragIndex = -1;
            markerPressed_ = false;
        } else {
            publish(MarkerMouseMoveEvent{{markerDragIndex, dx, dy}});
        }
        return false;
    case ToolDrawingPlane:
        if (altHeld()) {
            publish(PlaneDrawUpdatedEvent{{dx, dy}});
            return false;
        }
        return true;
    case ToolConstriction:
        if (constrainedMove_ && altHeld()) {
            publish(RingConstrainedMoveEvent{{dx, dy}});
            return false;
        }
        return true;
    case ToolHeadAlignment:
        if (grabbedRing != -1) {
            publish(RingMouseMoveEvent{{grabbedRing, dx, dy}});
            return false;
        }
        return true;
    case ToolFingerRotation:
        if (fingerDragActive_) {
            publish(FingerRotationDragUpdatedEvent{{dx, dy}});
            return false;
        }
        return true;
    case ToolSplintPattern:
        if (patternMarkerDragging) {
            publish(MarkerDragEvent{{patternMarkerIndex, dx, dy}});
            return false;
        }
        return true;
    case ToolHeadSlices:
        publish(HeadSlicerHoverMoveEvent{dx, dy});
        if (slicerPressed_ && slicerLineGrabbed) {
            publish(HeadSlicerMouseMoveEvent{{dx, dy}});
        }
        return !slicerLineGrabbed;
    case ToolSculpt:
        if (sculptPressSeen_ && !sculptPressOnSurface_) {
            return true;
        }
        if (brushMove(sculptBrush, sculptPainting_, x, y)) {
            publish(SculptMouseMoveEvent{{dx, dy}});
        }
        return false;
    case ToolLocalSmooth:
        if (brushMove(localSmoothBrush, brushPainting_[mode_], x, y)) {
            publish(LocalSmoothMouseMoveEvent{{dx, dy}});
            return false;
        }
        return true;
    case ToolLocalRemesh:
        if (brushMove(localRemeshBrush, brushPainting_[mode_], x, y)) {
            publish(LocalRemeshMouseMoveEvent{{dx, dy}});
            return false;
        }
        return true;
    case ToolLocalInflate:
        if (brushMove(localInflateBrush, brushPainting_[mode_], x, y)) {
            publish(LocalInflateMouseMoveEvent{{dx, dy}});
            return false;
        }
        return true;
    case ToolCranialSand:
        if (brushMove(cranialSandBrush, brushPainting_[mode_], x, y)) {
            if (cranialSandGate_.pass(input_timing::kHoverPublishMinMs)) {
                publish(CranialSandMouseMoveEvent{{dx, dy}});
            }
            return false;
        }
        return true;
    case ToolFingerRotationSelection:
        if (lassoEditMode) {
            if (lassoEditGrab_) {
                publish(FingerRotationLassoEditMoveEvent{{dx, dy}});
            }
            return false;
        }
        if (lassoActive_ && altHeld()) {
            publish(FingerRotationSelectionLassoUpdatedEvent{{dx, dy}});
            return false;
        }
        return true;
    case ToolLegEdgeCurl:
        if (legEdgePressed_) {
            if (legEdgeCameraTookPress_) {
                return true;
            }
            if (leftButtonHeld()) {
                publish(LegEdgeDragEvent{{dx, dy, renderer_}});
            }
            return false;
        }
        if (!leftButtonHeld() && hoverGates_[mode_].pass(input_timing::kHoverPublishMinMs)) {
            publish(LegEdgeHoverEvent{{dx, dy, renderer_}});
        }
        return false;
    case ToolSplintPalmarCut:
        if (!bus_ || !palmarPressed_) {
            return false;
        }
        if (palmarHandleIndex != -1) {
            publish(PalmarCutHandleDragEvent{{dx, dy}});
            return false;
        }
        if (std::hypot(double(x - palmarPress_[0]), double(y - palmarPress_[1])) > kPalmarInsertSlopPixels) {
            insertArmed_ = false;
        }
        return true;
    case ToolRegionSelect:
        return surfaceMove(
            x, y, [this](int px, int py) { publish(RegionSelectDragEvent{{double(px), double(py), renderer_}}); },
            [this](int px, int py) { publish(RegionSelectHoverEvent{{double(px), double(py), renderer_}}); },
            hoverGates_[mode_]);
    case ToolRegionPush:
        return surfaceMove(
            x, y, [this](int px, int py) { publish(RegionPushDragEvent{{double(px), double(py), renderer_}}); },
            [this](int px, int py) { publish(RegionPushHoverEvent{{double(px), double(py), renderer_}}); },
            hoverGates_[mode_]);
    case ToolDefeature:
        return surfaceMove(
            x, y, [this](int px, int py) { publish(DefeatureDragEvent{{double(px), double(py), renderer_}}); },
            [this](int px, int py) { publish(DefeatureHoverEvent{{double(px), double(py), renderer_}}); },
            hoverGates_[mode_]);
    case ToolMold:
        return markerToolMove(
            x, y, moldDragIndex,
            [this](int index, int px, int py) { publish(MoldMarkerDragEvent{{index, double(px), double(py)}}); },
            [this](int px, int py) { publish(MoldHoverEvent{{double(px), double(py), renderer_}}); },
            hoverGates_[mode_]);
    case ToolHsdHoleRegion:
        return markerToolMove(
            x, y, holeRegionDragIndex,
            [this](int index, int px, int py) {
                publish(HsdHoleRegionMarkerDragEvent{{index, double(px), double(py)}});
            },
            [this](int px, int py) { publish(HsdHoleRegionHoverEvent{{double(px), double(py), renderer_}}); },
            hoverGates_[mode_]);
    case ToolHsdBumpRegion:
        return markerToolMove(
            x, y, bumpRegionDragIndex,
            [this](int index, int px, int py) {
                publish(HsdBumpRegionMarkerDragEvent{{index, double(px), double(py)}});
            },
            [this](int px, int py) { publish(HsdBumpRegionHoverEvent{{double(px), double(py), renderer_}}); },
            hoverGates_[mode_]);
    case ToolSplintBridgePicker:
        if (bridgeHandleDrag.dragging) {
            publish(BridgePointDragMoveEvent{{dx, dy}});
            return false;
        }
        return true;
    case ToolStrapSlot:
        if (bus_ && strapSlotDrag.move(x, y, *bus_, renderer_)) {
            renderDuringInteraction();
            return false;
        }
        return true;
    case ToolHsdSlice:
        if (hsdSliceDrag.dragging()) {
            if (bus_) {
                hsdSliceDrag.move(x, y, *bus_, renderer_);
            }
            return false;
        }
        if (GetInteractor()->GetRenderWindow()) {
            setCursorShape(hsdSliceDrag.hover(x, y, renderer_) ? kCursorMove : kCursorDefault);
        }
        return true;
    case ToolLassoCleanup:
        if (lassoCleanupActive_) {
            publish(LassoCleanupUpdatedEvent{{dx, dy}});
            return false;
        }
        return true;
    case ToolInsolesArchFill:
        if (archFillDragIndex == -1) {
            return true;
        }
        if (!leftButtonHeld()) {
            publish(InsolesArchFillHandleDragEndEvent{{archFillDragIndex}});
            archFillDragIndex = -1;
        } else {
            publish(InsolesArchFillHandleDragEvent{{archFillDragIndex, dx, dy}});
        }
        return false;
    default:
        return true;
    }
}

// ---- wheel, keys and camera ----

void CustomInteractorStyle::OnMouseWheelForward()
{
    if (mode_ == ToolCropCircle && bus_) {
        publish(CropCircleSlideEvent{invertZoom ? -1.0 : 1.0});
        return;
    }
    if ((mode_ == ToolHeadSlices && (slicePreviewActive || slicerLineGrabbed))
        || (mode_ == ToolFingerRotationSelection && lassoEditMode)) {
        return;
    }
    wheelStep(true != invertZoom);
}

void CustomInteractorStyle::OnMouseWheelBackward()
{
    if (mode_ == ToolCropCircle && bus_) {
        publish(CropCircleSlideEvent{invertZoom ? 1.0 : -1.0});
        return;
    }
    if ((mode_ == ToolHeadSlices && (slicePreviewActive || slicerLineGrabbed))
        || (mode_ == ToolFingerRotationSelection && lassoEditMode)) {
        return;
    }
    wheelStep(false != invertZoom);
}

void CustomInteractorStyle::wheelStep(bool forward)
{
    vtkRenderWindowInteractor* interactor = GetInteractor();
    if (trackpadInput && interactor && !interactor->GetControlKey()) {
        panByPixels(0.0, forward ? -kTrackpadPanPixels : kTrackpadPanPixels);
        return;
    }
    const double saved = MotionFactor;
    if (zoomSensitivity != 100) {
        MotionFactor = saved * zoomSensitivity / 100.0;
    }
    if (forward) {
        vtkInteractorStyleTrackballCamera::OnMouseWheelForward();
    } else {
        vtkInteractorStyleTrackballCamera::OnMouseWheelBackward();
    }
    MotionFactor = saved;
}

void CustomInteractorStyle::panByPixels(double dx, double dy)
{
    vtkRenderWindowInteractor* interactor = GetInteractor();
    if (!interactor) {
        return;
    }
    FindPokedRenderer(eventX(), eventY());
    vtkRenderer* renderer = CurrentRenderer;
    if (!renderer || !renderer->GetActiveCamera()) {
        return;
    }
    vtkCamera* camera = renderer->GetActiveCamera();
    double focal[4];
    camera->GetFocalPoint(focal);
    focal[3] = 1.0;
    double display[3];
    ComputeWorldToDisplay(focal[0], focal[1], focal[2], display);
    double shifted[4];
    double origin[4];
    ComputeDisplayToWorld(display[0] + dx, display[1] + dy, display[2], shifted);
    ComputeDisplayToWorld(display[0], display[1], display[2], origin);
    double position[3];
    camera->GetPosition(position);
    double delta[3];
    for (int i = 0; i < 3; ++i) {
        delta[i] = origin[i] - shifted[i];
    }
    camera->SetFocalPoint(focal[0] + delta[0], focal[1] + delta[1], focal[2] + delta[2]);
    camera->SetPosition(position[0] + delta[0], position[1] + delta[1], position[2] + delta[2]);
    if (interactor->GetLightFollowCamera()) {
        renderer->UpdateLightsGeometryToFollowCamera();
    }
    interactor->Render();
}

void CustomInteractorStyle::OnKeyPress()
{
    vtkRenderWindowInteractor* interactor = GetInteractor();
    if (!interactor) {
        return;
    }
    const std::string key = interactor->GetKeySym() ? interactor->GetKeySym() : "";
    const bool deleteKey = key == "Delete" || key == "BackSpace";
    if (mode_ == ToolMarker && bus_ && cropSegmentDragging && key == "Escape") {
        publish(CropSegmentDragEndEvent{true});
        cropSegmentDragging = false;
    } else if (deferredClick_.pending() && key == "Escape") {
        deferredClick_.cancel();
    } else if (mode_ == ToolConstriction && deleteKey) {
        publish(RingDeleteRequestedEvent{});
    } else if (mode_ == ToolPerimeterMeasure && deleteKey && !ringDragPressedOrActive()
               && !perimeterRings.dragging()) {
        publish(PerimeterRingDeleteRequestedEvent{});
    } else if (mode_ == ToolHsdBumpRegion && (key == "Return" || key == "KP_Enter")) {
        publish(HsdBumpRegionCloseRequestedEvent{});
    } else if (mode_ == ToolLegEdgeCurl) {
        const int direction = (key == "Up" || key == "Right") ? 1 : (key == "Down" || key == "Left") ? -1 : 0;
        if (direction != 0) {
            publish(LegEdgeNudgeAngleEvent{direction, shiftHeld()});
        }
    }
}

void CustomInteractorStyle::cameraStep(int sensitivity, const std::function<void()>& step)
{
    vtkRenderWindowInteractor* interactor = GetInteractor();
    if (!interactor) {
        return;
    }
    const double saved = MotionFactor;
    if (sensitivity != 100) {
        MotionFactor = saved * sensitivity / 100.0;
    }
    interactor->EnableRenderOff();
    step();
    interactor->EnableRenderOn();
    MotionFactor = saved;
    renderDuringInteraction();
}

void CustomInteractorStyle::Rotate()
{
    vtkRenderWindowInteractor* interactor = GetInteractor();
    if (interactor && (invertOrbitX || invertOrbitY)) {
        const int* current = interactor->GetEventPosition();
        const int* last = interactor->GetLastEventPosition();
        interactor->SetLastEventPosition(invertOrbitX ? 2 * current[0] - last[0] : last[0],
                                         invertOrbitY ? 2 * current[1] - last[1] : last[1]);
    }
    cameraStep(orbitSensitivity, [this] { vtkInteractorStyleTrackballCamera::Rotate(); });
}

void CustomInteractorStyle::Dolly()
{
    cameraStep(zoomSensitivity, [this] { vtkInteractorStyleTrackballCamera::Dolly(); });
}

void CustomInteractorStyle::Pan()
{
    cameraStep(100, [this] { vtkInteractorStyleTrackballCamera::Pan(); });
}

void CustomInteractorStyle::Spin()
{
    cameraStep(100, [this] { vtkInteractorStyleTrackballCamera::Spin(); });
}

void CustomInteractorStyle::EnvironmentRotate()
{
    cameraStep(100, [this] { vtkInteractorStyleTrackballCamera::EnvironmentRotate(); });
}

void CustomInteractorStyle::EndRotate()
{
    vtkInteractorStyleTrackballCamera::EndRotate();
    if (GetState() == VTKIS_NONE) {
        finishCameraInteraction();
    }
}

void CustomInteractorStyle::EndPan()
{
    vtkInteractorStyleTrackballCamera::EndPan();
    if (GetState() == VTKIS_NONE) {
        finishCameraInteraction();
    }
}

void CustomInteractorStyle::EndSpin()
{
    vtkInteractorStyleTrackballCamera::EndSpin();
    if (GetState() == VTKIS_NONE) {
        finishCameraInteraction();
    }
}

void CustomInteractorStyle::EndDolly()
{
    vtkInteractorStyleTrackballCamera::EndDolly();
    if (GetState() == VTKIS_NONE) {
        finishCameraInteraction();
    }
}

void CustomInteractorStyle::EndEnvRotate()
{
    vtkInteractorStyleTrackballCamera::EndEnvRotate();
    if (GetState() == VTKIS_NONE) {
        finishCameraInteraction();
    }
}

void CustomInteractorStyle::renderDuringInteraction()
{
    vtkRenderWindowInteractor* interactor = GetInteractor();
    if (interactor && interactor->GetRenderWindow()) {
        InteractiveRenderThrottle::instance().beginInteractionOn(interactor->GetRenderWindow(), renderer_);
    }
}

void CustomInteractorStyle::finishCameraInteraction()
{
    vtkRenderWindowInteractor* interactor = GetInteractor();
    if (!interactor) {
        return;
    }
    interactor->EnableRenderOn();
    InteractiveRenderThrottle::instance().endInteraction(renderer_, interactor->GetRenderWindow());
}

// ---- mode ----

void CustomInteractorStyle::showCentred(BrushCursor& cursor)
{
    cursor.setVisible(true);
    if (cursor.actor && renderer_) {
        const int* size = renderer_->GetSize();
        cursor.actor->SetPosition(size[0] / 2.0, size[1] / 2.0);
    }
    cursor.updateRadius();
}

void CustomInteractorStyle::setToolMode(int toolId)
{
    if (toolId != mode_) {
        if (ringDragPressedOrActive()) {
            endGizmoDrag(true);
        }
        deferredClick_.cancel();
    }
    mode_ = toolId;
    switch (toolId) {
    case ToolSculpt:
    case ToolLocalRemesh:
    case ToolLocalInflate:
    case ToolCranialSand:
    case ToolImportCleanup:
    case ToolSplintPalmarCut:
        break;
    default:
        distancePickEnabled = toolId == ToolDistanceMeasure || toolId == ToolPerimeterMeasure;
        distancePickPerimeter = toolId == ToolPerimeterMeasure;
    }
    cranialSandBrush.setVisible(false);
    localInflateBrush.setVisible(false);
    importCleanupBrush.setVisible(false);

    switch (toolId) {
    case ToolSculpt:
        showCentred(sculptBrush);
        localSmoothBrush.setVisible(false);
        localRemeshBrush.setVisible(false);
        break;
    case ToolLocalSmooth:
        sculptBrush.setVisible(false);
        localRemeshBrush.setVisible(false);
        showCentred(localSmoothBrush);
        angleMeasureEnabled = false;
        break;
    case ToolLocalRemesh:
        sculptBrush.setVisible(false);
        localSmoothBrush.setVisible(false);
        showCentred(localRemeshBrush);
        break;
    case ToolLocalInflate:
    case ToolCranialSand:
    case ToolImportCleanup:
        sculptBrush.setVisible(false);
        localSmoothBrush.setVisible(false);
        localRemeshBrush.setVisible(false);
        showCentred(toolId == ToolLocalInflate ? localInflateBrush
                        : toolId == ToolCranialSand ? cranialSandBrush
                                                    : importCleanupBrush);
        break;
    case ToolSplintPalmarCut:
        sculptBrush.setVisible(false);
        localSmoothBrush.setVisible(false);
        localRemeshBrush.setVisible(false);
        break;
    default:
        sculptBrush.setVisible(false);
        localSmoothBrush.setVisible(false);
        localRemeshBrush.setVisible(false);
        angleMeasureEnabled = toolId == ToolAngleMeasure;
        return;
    }
    if (vtkRenderWindowInteractor* interactor = GetInteractor(); interactor && interactor->GetRenderWindow()) {
        interactor->GetRenderWindow()->Render();
    }
}
