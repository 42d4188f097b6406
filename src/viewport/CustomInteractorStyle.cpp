#include "viewport/CustomInteractorStyle.h"

#include "core/tools/ToolId.h"
#include "geometry/brushes/BrushToolIds.h"
#include "geometry/crop/CropToolIds.h"
#include "geometry/fingers/FingerToolIds.h"
#include "geometry/head/HeadToolIds.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "geometry/limb/LimbToolIds.h"
#include "geometry/measure/MeasureToolIds.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "geometry/splint/SplintToolIds.h"
#include "geometry/surface/SurfaceToolIds.h"
#include "mesh/AxesTranslationGizmo.h"
#include "mesh/InteractiveRenderThrottle.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/SceneEvents.h"
#include "mesh/ViewCellPicker.h"
#include "mesh/ViewCoordinates.h"
#include "viewport/IFingerRotationGizmo.h"
#include "viewport/IHeadAlignmentRingTool.h"
#include "viewport/ISplintPatternOverlay.h"
#include "viewport/InputEvents.h"
#include "viewport/NavCube.h"
#include "viewport/NeighbourInputEvents.h"
#include "viewport/SessionToolIds.h"
#include "viewport/ViewportEvents.h"
#include "viewport/input/ToolModeHandlers.h"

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

namespace fendral::viewport {

vtkStandardNewMacro(CustomInteractorStyle);

namespace {

using input_cursor::kCrosshair;
using input_cursor::kDefault;
using input_cursor::kHand;
constexpr double kTrackpadPanPixels = 30.0;

bool qtButtonsInclude(Qt::MouseButtons buttons)
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && (QGuiApplication::mouseButtons() & buttons);
}

bool isCameraState(int state)
{
    return state == VTKIS_ROTATE || state == VTKIS_PAN || state == VTKIS_SPIN || state == VTKIS_DOLLY;
}

} // namespace

bool displayPointInChromeRects(const std::vector<ChromeOpaqueRect>& rects, int displayX, int displayY, int deviceHeight,
                               double devicePixelRatio)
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
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
               QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
    };
}

void CustomInteractorStyle::installToolModeHandlers(const std::vector<ToolModeHandlerRecipe>& recipes)
{
    modeHandlers_ = makeToolModeHandlers(
        *this,
        ToolModeResources{importCleanupBrush, sculptBrush, localSmoothBrush, localRemeshBrush, localInflateBrush,
                          cranialSandBrush, angleMeasureEnabled, distancePickEnabled, distancePickPerimeter,
                          perimeterRings, cropCircleHandle, fingerRotationGizmo, fingerRotationRenderer,
                          splintPatternOverlay, bridgeHandleDrag, strapSlotDrag, hsdSliceDrag, helmetSlot_},
        recipes);
}

CustomInteractorStyle::~CustomInteractorStyle()
{
    // Installed tools may already be gone when the view goes; they end their own drags.
    headAlignmentTool = nullptr;
    fingerRotationGizmo = nullptr;
    splintPatternOverlay = nullptr;
    endGizmoDrag(false);
    unsubscribeFromEvents();
}

void CustomInteractorStyle::setBus(core::EventBus* bus)
{
    if (bus == bus_) {
        return;
    }
    unsubscribeFromEvents();
    bus_ = bus;
    subscribeToEvents();
}

void CustomInteractorStyle::unsubscribeFromEvents()
{
    if (bus_) {
        for (std::uint64_t id : subscriptions_) {
            bus_->unsubscribe(id);
        }
    }
    subscriptions_.clear();
}

void CustomInteractorStyle::subscribeToEvents()
{
    core::EventBus* const bus = bus_;
    if (!bus) {
        return;
    }
    subscriptions_.push_back(bus->subscribe<mesh::workspaceStepChangedEvent>([this](mesh::workspaceStepChangedEvent&) {
        setToolMode(core::ToolNone);
        setCursorShape(kDefault);
    }));
    subscriptions_.push_back(
        bus->subscribe<FingerRotationLassoEditModeChangedEvent>([this](FingerRotationLassoEditModeChangedEvent& event) {
            shared_.lassoEditMode = event.enabled;
            if (!event.enabled) {
                shared_.lassoEditGrab = false;
            }
        }));
    subscriptions_.push_back(bus->subscribe<FingerRotationAddJointModeChangedEvent>(
        [this](FingerRotationAddJointModeChangedEvent& event) { shared_.addJointMode = event.enabled; }));
    subscriptions_.push_back(bus->subscribe<LegEdgeHandleGrabbedEvent>(
        [this](LegEdgeHandleGrabbedEvent& event) { shared_.legEdgeHandleGrabbed = event.grabbed; }));
    subscriptions_.push_back(
        bus->subscribe<HsdSliceStateEvent>([this](HsdSliceStateEvent& event) { hsdSliceDrag.state = event; }));
    subscriptions_.push_back(bus->subscribe<HsdCranialCuttingStatesEvent>(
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

void CustomInteractorStyle::deferClick(int x, int y, std::function<void()> click)
{
    deferredClick_.defer(x, y, std::move(click));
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
    if (!ringPicker || !GetInteractor() || mode_ == core::ToolDistanceMeasure || mode_ == core::ToolPerimeterMeasure ||
        mode_ == core::ToolAngleMeasure) {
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
    if (headAlignmentTool && (mode_ == core::ToolHeadAlignment || headAlignmentTool->rotationRingsShown())) {
        shared_.grabbedRing = ring;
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
        shared_.alignRingIndex = ring;
        publish(ClickedOnObjectEvent{{double(x), double(y)}});
    }
    setCursorShape(kHand);
    return true;
}

bool CustomInteractorStyle::headAlignmentRingsInUse() const
{
    return headAlignmentTool && (mode_ == core::ToolHeadAlignment || headAlignmentTool->rotationRingsShown() ||
                                 headAlignmentTool->ringDragging());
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
    if (modeHandlers_.press(pointerAt(x, y)) == PressResult::PassOn) {
        baseLeftDown();
    }
}

bool CustomInteractorStyle::axesGizmoUsable()
{
    return axesGizmoEnabled && bus_ && renderer_ && GetInteractor() && axesTranslateDrag.gizmo() &&
           axesTranslateDrag.gizmo()->isShown();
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
    return (anchorArrowDrag.active() && anchorArrowDrag.press(x, y, *bus_, renderer_)) ||
           (limbArrowDrag.active() && limbArrowDrag.press(x, y, *bus_, renderer_));
}

bool CustomInteractorStyle::arrowRelease(bool endAll)
{
    if (!bus_) {
        return false;
    }
    bool ended = false;
    if (axesTranslateDrag.dragging()) {
        axesTranslateDrag.release(*bus_);
        setCursorShape(kDefault);
        ended = true;
    }
    if ((!ended || endAll) && anchorArrowDrag.release(*bus_)) {
        setCursorShape(kDefault);
        ended = true;
    }
    if ((!ended || endAll) && limbArrowDrag.release(*bus_)) {
        setCursorShape(kDefault);
        ended = true;
    }
    const int* position = GetInteractor() ? GetInteractor()->GetEventPosition() : nullptr;
    if ((!ended || endAll) && position && perimeterRings.release(position[0], position[1], *bus_)) {
        setCursorShape(perimeterRings.hovered() >= 0 ? kHand : kDefault);
        ended = true;
    }
    return ended;
}

void CustomInteractorStyle::OnLeftButtonUp()
{
    if (mode_ == core::ToolCropCircle && shared_.cropCircleDragging) {
        shared_.cropCircleDragging = false;
        publish(CropCircleDragEndEvent{});
        return;
    }
    if (arrowRelease(false)) {
        baseLeftUp();
        return;
    }
    if (ringDragActive) {
        if (headAlignmentRingsInUse()) {
            releaseHeadAlignmentRing();
        } else if (shared_.alignRingIndex != -1) {
            publish(AlignRingRotationStoppedEvent{});
            shared_.alignRingIndex = -1;
        }
        endGizmoDrag(true);
        return;
    }
    deferredClick_.run(GetInteractor());
    if (modeHandlers_.release(pointerAt(eventX(), eventY()))) {
        baseLeftUp();
    }
}

void CustomInteractorStyle::endGizmoDrag(bool publishStop)
{
    const bool wasOn = ringDragPressedOrActive();
    ringDragActive = false;
    ringDragState = 0;
    shared_.grabbedRing = -1;
    shared_.alignRingIndex = -1;
    modeHandlers_.ringDragEnded();
    if (headAlignmentTool && headAlignmentTool->ringDragging()) {
        headAlignmentTool->endRingDrag();
    }
    finishCameraInteraction();
    if (publishStop && wasOn) {
        publish(HeadAlignRingInteractionStoppedEvent{});
    }
    setCursorShape(kDefault);
}

bool CustomInteractorStyle::releaseHeadAlignmentRing()
{
    if (shared_.grabbedRing == -1) {
        return false;
    }
    shared_.grabbedRing = -1;
    // A grab the interaction layer started (no ring picker installed) has no gizmo drag of
    // the router to end it; end it here so the rotation is recorded.
    if (headAlignmentTool && headAlignmentTool->ringDragging()) {
        headAlignmentTool->endRingDrag();
    }
    ringCursor_ = kDefault;
    setCursorShape(kDefault);
    mesh::InteractiveRenderThrottle::instance().renderNow(GetInteractor() ? GetInteractor()->GetRenderWindow()
                                                                          : nullptr);
    return true;
}

void CustomInteractorStyle::cropCircleHover(int x, int y)
{
    if (!cropCircleHandle || !renderer_) {
        return;
    }
    if (!cropHandlePicker_) {
        cropHandlePicker_ = mesh::newViewCellPicker();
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
    mesh::InteractiveRenderThrottle::instance().renderIfDue(GetInteractor()->GetRenderWindow());
}

// ---- middle and right buttons ----

bool CustomInteractorStyle::cameraLocked() const
{
    return (mode_ == core::ToolHeadSlices && (shared_.slicePreviewActive || shared_.slicerLineGrabbed)) ||
           (mode_ == core::ToolFingerRotationSelection && shared_.lassoEditMode);
}

void CustomInteractorStyle::OnMiddleButtonDown()
{
    notePress();
    if (ringDragPressedOrActive()) {
        endGizmoDrag(true);
    }
    if (cameraLocked()) {
        return;
    }
    vtkInteractorStyleTrackballCamera::OnMiddleButtonDown();
}

void CustomInteractorStyle::OnMiddleButtonUp()
{
    if (cameraLocked()) {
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
    if (cameraLocked()) {
        return;
    }
    if (mode_ == core::ToolImportCleanup && isOnSurface(x, y)) {
        shared_.importCleanupRightPainting = true;
        publish(ImportCleanupStartedEvent{double(x), double(y), true});
        return;
    }
    if (mode_ == core::ToolLegEdgeCurl) {
        shared_.legEdgeHandleGrabbed = false;
        publish(LegEdgeSecondaryPressEvent{{double(x), double(y), renderer_}});
        if (shared_.legEdgeHandleGrabbed) {
            return;
        }
    }
    vtkInteractorStyleTrackballCamera::OnRightButtonDown();
}

void CustomInteractorStyle::OnRightButtonUp()
{
    if (cameraLocked()) {
        return;
    }
    if (mode_ == core::ToolImportCleanup && shared_.importCleanupRightPainting) {
        publish(ImportCleanupFinishedEvent{{double(eventX()), double(eventY())}});
        shared_.importCleanupRightPainting = false;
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
    if (!busy && lastMoveValid_ && now - lastMoveTime_ < std::int64_t(input_timing::mouseMoveMinMs()) * 1000000) {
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

    if (mode_ == core::ToolCropCircle) {
        if (shared_.cropCircleDragging) {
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
        case VTKIS_ROTATE:
            EndRotate();
            break;
        case VTKIS_PAN:
            EndPan();
            break;
        case VTKIS_SPIN:
            EndSpin();
            break;
        default:
            EndDolly();
            break;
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
    if (mode_ == core::ToolPerimeterMeasure && bus_ && renderer_) {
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
            setCursorShape(kHand);
        } else if (!ringDragPressedOrActive() && shared_.grabbedRing == -1) {
            setCursorShape(kDefault);
        }
    }
    const bool overAnchorArrow = anchorArrowDrag.active() && anchorArrowDrag.hover(x, y, renderer_);
    const bool overLimbArrow = limbArrowDrag.hover(x, y, renderer_);
    if (overAnchorArrow || overLimbArrow) {
        setCursorShape(kHand);
    } else if (arrowCursor_) {
        setCursorShape(kDefault);
    }
    arrowCursor_ = overAnchorArrow || overLimbArrow;
    if (navCube_ && navCube_->handleHover(interactor)) {
        return;
    }
    if (ringDragActive) {
        ringDragState = 2;
        if (headAlignmentTool && headAlignmentTool->ringDragging()) {
            headAlignmentTool->dragRing(x, y);
            renderDuringInteraction();
        } else if (headAlignmentTool && (mode_ == core::ToolHeadAlignment || headAlignmentTool->rotationRingsShown())) {
            // The head alignment tool's rings own this drag; it has not started turning yet.
        } else if (shared_.alignRingIndex != -1) {
            publish(RingMouseMoveEvent{{shared_.alignRingIndex, double(x), double(y)}});
        }
        return;
    }
    if (ringPicker && ringHoverGate_.pass(input_timing::hudHoverMinMs())) {
        const int ring = ringPicker(x, y);
        if (mode_ == core::ToolHeadAlignment) {
            const int shape = ring != -1 ? kCrosshair : kDefault;
            if (shared_.grabbedRing == -1 && interactor->GetRenderWindow() && shape != ringCursor_) {
                ringCursor_ = shape;
                setCursorShape(shape);
            }
        }
    }
    if (pressDeferredClickPastSlop(x, y)) {
        return;
    }
    if (modeHandlers_.move(pointerAt(x, y))) {
        vtkInteractorStyleTrackballCamera::OnMouseMove();
    }
}

// ---- wheel, keys and camera ----

void CustomInteractorStyle::OnMouseWheelForward()
{
    if (mode_ == core::ToolCropCircle && bus_) {
        publish(CropCircleSlideEvent{invertZoom ? -1.0 : 1.0});
        return;
    }
    if (cameraLocked()) {
        return;
    }
    wheelStep(true != invertZoom);
}

void CustomInteractorStyle::OnMouseWheelBackward()
{
    if (mode_ == core::ToolCropCircle && bus_) {
        publish(CropCircleSlideEvent{invertZoom ? 1.0 : -1.0});
        return;
    }
    if (cameraLocked()) {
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
    double focal[3];
    camera->GetFocalPoint(focal);
    const core::Vec3 display = mesh::worldToDisplay(renderer, focal);
    const core::Vec3 shifted = mesh::displayToWorld(renderer, display[0] + dx, display[1] + dy, display[2]);
    const core::Vec3 origin = mesh::displayToWorld(renderer, display[0], display[1], display[2]);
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
    if (mode_ == core::ToolMarker && bus_ && shared_.cropSegmentDragging && key == "Escape") {
        publish(CropSegmentDragEndEvent{true});
        shared_.cropSegmentDragging = false;
    } else if (deferredClick_.pending() && key == "Escape") {
        deferredClick_.cancel();
    } else if (mode_ == core::ToolConstriction && deleteKey) {
        publish(RingDeleteRequestedEvent{});
    } else if (mode_ == core::ToolPerimeterMeasure && deleteKey && !ringDragPressedOrActive() &&
               !perimeterRings.dragging()) {
        publish(PerimeterRingDeleteRequestedEvent{});
    } else if (mode_ == core::ToolHsdBumpRegion && (key == "Return" || key == "KP_Enter")) {
        publish(HsdBumpRegionCloseRequestedEvent{});
    } else if (mode_ == core::ToolLegEdgeCurl) {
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
        mesh::InteractiveRenderThrottle::instance().beginInteractionOn(interactor->GetRenderWindow(), renderer_);
    }
}

void CustomInteractorStyle::finishCameraInteraction()
{
    vtkRenderWindowInteractor* interactor = GetInteractor();
    if (!interactor) {
        return;
    }
    interactor->EnableRenderOn();
    mesh::InteractiveRenderThrottle::instance().endInteraction(renderer_, interactor->GetRenderWindow());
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
    case core::ToolSculpt:
    case core::ToolLocalRemesh:
    case core::ToolLocalInflate:
    case core::ToolCranialSand:
    case core::ToolImportCleanup:
    case core::ToolSplintPalmarCut:
        break;
    default:
        distancePickEnabled = toolId == core::ToolDistanceMeasure || toolId == core::ToolPerimeterMeasure;
        distancePickPerimeter = toolId == core::ToolPerimeterMeasure;
    }
    cranialSandBrush.setVisible(false);
    localInflateBrush.setVisible(false);
    importCleanupBrush.setVisible(false);

    switch (toolId) {
    case core::ToolSculpt:
        showCentred(sculptBrush);
        localSmoothBrush.setVisible(false);
        localRemeshBrush.setVisible(false);
        break;
    case core::ToolLocalSmooth:
        sculptBrush.setVisible(false);
        localRemeshBrush.setVisible(false);
        showCentred(localSmoothBrush);
        angleMeasureEnabled = false;
        break;
    case core::ToolLocalRemesh:
        sculptBrush.setVisible(false);
        localSmoothBrush.setVisible(false);
        showCentred(localRemeshBrush);
        break;
    case core::ToolLocalInflate:
    case core::ToolCranialSand:
    case core::ToolImportCleanup:
        sculptBrush.setVisible(false);
        localSmoothBrush.setVisible(false);
        localRemeshBrush.setVisible(false);
        showCentred(toolId == core::ToolLocalInflate  ? localInflateBrush
                    : toolId == core::ToolCranialSand ? cranialSandBrush
                                                      : importCleanupBrush);
        break;
    case core::ToolSplintPalmarCut:
        sculptBrush.setVisible(false);
        localSmoothBrush.setVisible(false);
        localRemeshBrush.setVisible(false);
        break;
    default:
        sculptBrush.setVisible(false);
        localSmoothBrush.setVisible(false);
        localRemeshBrush.setVisible(false);
        angleMeasureEnabled = toolId == core::ToolAngleMeasure;
        return;
    }
    if (vtkRenderWindowInteractor* interactor = GetInteractor(); interactor && interactor->GetRenderWindow()) {
        interactor->GetRenderWindow()->Render();
    }
}

} // namespace fendral::viewport
