#pragma once

#include "core/events/EventBus.h"
#include "viewport/ArrowDrags.h"
#include "viewport/AxesTranslateDrag.h"
#include "viewport/BridgeHandleDrag.h"
#include "viewport/BrushCursor.h"
#include "viewport/DeferredClick.h"
#include "viewport/HsdSliceDrag.h"
#include "viewport/InputTiming.h"
#include "viewport/PerimeterRingTargets.h"
#include "viewport/PickerSlot.h"
#include "viewport/StrapSlotDrag.h"
#include "viewport/input/InputModeContext.h"
#include "viewport/input/InputModeHandlerTable.h"
#include "viewport/input/ToolModeHandlers.h"

#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkSmartPointer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class vtkActor;
class vtkCellPicker;
class vtkRenderer;

namespace fendral::mesh {
class HeadMarkerHandler;
} // namespace fendral::mesh

namespace fendral::viewport {

class IFingerRotationGizmo;
class IHeadAlignmentRingTool;
class ISplintPatternOverlay;
class NavCube;

// A rectangle of the view covered by opaque chrome, in the widget's logical pixels with
// the origin at the top left.
struct ChromeOpaqueRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Whether a VTK display position (device pixels, origin bottom left, in a render window
// deviceHeight pixels high) lies on one of the rectangles.
bool displayPointInChromeRects(const std::vector<ChromeOpaqueRect>& rects, int displayX, int displayY, int deviceHeight,
                               double devicePixelRatio);

// The one interactor style of the 3D view: VTK's trackball camera plus a tool mode in which
// mouse presses, releases, moves and keys become typed bus events. Tools never see raw
// input. The left button's press, move and release go to the tool mode's handler
// (src/viewport/input), the first in the router's table that takes the input; handles,
// rotation rings and the navigation cube are asked before it. Where a press must know
// whether a tool took it, the handler publishes a probe event and reads, right after the
// synchronous delivery, what the tool answered through the router's grab accessors. Idle
// moves are throttled; drags are not. GUI thread only.
class CustomInteractorStyle : public vtkInteractorStyleTrackballCamera, private InputModeContext {
public:
    static CustomInteractorStyle* New();
    vtkTypeMacro(CustomInteractorStyle, vtkInteractorStyleTrackballCamera);

    void OnMouseMove() override;
    void OnLeftButtonDown() override;
    void OnLeftButtonUp() override;
    void OnMiddleButtonDown() override;
    void OnMiddleButtonUp() override;
    void OnRightButtonDown() override;
    void OnRightButtonUp() override;
    void OnMouseWheelForward() override;
    void OnMouseWheelBackward() override;
    void OnKeyPress() override;
    void Rotate() override;
    void Spin() override;
    void Pan() override;
    void Dolly() override;
    void EnvironmentRotate() override;
    void EndRotate() override;
    void EndPan() override;
    void EndSpin() override;
    void EndDolly() override;
    void EndEnvRotate() override;

    // Ends ring drags and drops a pending click when the mode changes, then shows the
    // mode's brush cursor and hides the others.
    void setToolMode(int toolId);
    // The families' entries of the router's table, installed at start-up in place of any
    // installed before; until then every mode leaves the left button to the camera.
    void installToolModeHandlers(const std::vector<ToolModeHandlerRecipe>& recipes);
    int mode() const { return mode_; }

    // VTK builds the style before its view hands it a bus. The style publishes its input
    // and hears mode changes on this bus only (not owned; it must outlive the style).
    void setBus(core::EventBus* bus);
    core::EventBus* bus() const override { return bus_; }
    void setRenderer(vtkRenderer* renderer);
    vtkRenderer* renderer() const override;
    void setNavCube(NavCube* cube) { navCube_ = cube; }
    NavCube* navCube() const { return navCube_; }

    void setChromeOpaqueRects(std::vector<ChromeOpaqueRect> rects) { chromeRects_ = std::move(rects); }
    void clearChromeOpaqueRects() { chromeRects_.clear(); }
    const std::vector<ChromeOpaqueRect>& chromeOpaqueRects() const { return chromeRects_; }
    void setDevicePixelRatio(double ratio) { devicePixelRatio_ = ratio > 0.0 ? ratio : 1.0; }
    // The perimeter ring tool's pickable ring parts, replaced as a whole.
    void setPerimeterRingTargets(std::vector<PerimeterRingTargets::Target> targets)
    {
        perimeterRings.setTargets(std::move(targets));
    }

    // Ends a rotation-ring drag; publishStop publishes HeadAlignRingInteractionStoppedEvent
    // when a ring drag was on.
    void endGizmoDrag(bool publishStop);
    bool ringDragPressedOrActive() const { return ringDragActive || ringDragState != 0; }
    bool deferredClickPending() const { return deferredClick_.pending(); }
    bool isOnSurface(int x, int y) override;
    PickerSlot& surfaceSlot() { return surfaceSlot_; }

    // What tools answer to the router's probes, during the probe's delivery: the crop
    // marker, rotation ring, slicer line or palmar cut handle the press grabbed (-1 or
    // false: none). A grab ends with the gesture's release.
    void setGrabbedMarker(std::int32_t markerIndex) { shared_.markerDragIndex = markerIndex; }
    std::int32_t grabbedMarker() const { return shared_.markerDragIndex; }
    void setCropSegmentDragging(bool dragging) { shared_.cropSegmentDragging = dragging; }
    void setGrabbedAlignmentRing(int ring) { shared_.alignRingIndex = ring; }
    int grabbedAlignmentRing() const { return shared_.alignRingIndex; }
    void setGrabbedHeadAlignmentRing(int ring) { shared_.grabbedRing = ring; }
    int grabbedHeadAlignmentRing() const { return shared_.grabbedRing; }
    void setSlicerLineGrabbed(bool grabbed) { shared_.slicerLineGrabbed = grabbed; }
    bool slicerLineGrabbed() const { return shared_.slicerLineGrabbed; }
    void setSlicePreviewActive(bool active) { shared_.slicePreviewActive = active; }
    void setGrabbedPalmarHandle(int handle) { shared_.palmarHandleIndex = handle; }

    // Button and modifier state, from Qt by default; replaceable where Qt's state is not the
    // one driving the interactor.
    std::function<bool()> leftButtonHeld;
    std::function<bool()> anyButtonHeld;
    std::function<bool()> shiftHeld;

    // Returns the rotation ring under a display position or -1; installed by ring tools.
    std::function<int(int, int)> ringPicker;
    // Installed with the ring picker by the head alignment tool, with the renderer its
    // rings draw in and the mesh model's head markers, which it hands to the tool at a grab.
    IHeadAlignmentRingTool* headAlignmentTool = nullptr;
    vtkSmartPointer<vtkRenderer> ringOverlayRenderer;
    mesh::HeadMarkerHandler* headMarkerHandler = nullptr;

    // Installed by the finger rotation tool (gizmo and the renderer it draws in) and by the
    // splint pattern tool (its control-marker overlay).
    IFingerRotationGizmo* fingerRotationGizmo = nullptr;
    vtkSmartPointer<vtkRenderer> fingerRotationRenderer;
    ISplintPatternOverlay* splintPatternOverlay = nullptr;

    // Brush radii in millimetres until the tool panels set them.
    BrushCursor importCleanupBrush{8.0};
    BrushCursor sculptBrush{5.0};
    BrushCursor localSmoothBrush{10.0};
    BrushCursor cranialSandBrush{12.0};
    BrushCursor localRemeshBrush{10.0};
    BrushCursor localInflateBrush{10.0};

    bool chromeClickGuard = false;
    bool angleMeasureEnabled = false;
    bool localSmoothEnabled = false;
    bool localRemeshEnabled = false;
    bool localInflateEnabled = false;
    bool axesGizmoEnabled = false;

    int orbitSensitivity = 100;
    int zoomSensitivity = 100;
    bool invertOrbitX = false;
    bool invertOrbitY = false;
    bool invertZoom = false;
    bool trackpadInput = false;

    // The crop tool's circle handle, when it shows one.
    vtkSmartPointer<vtkActor> cropCircleHandle;

    // Handle controllers whose inputs their tools set.
    AxesTranslateDrag axesTranslateDrag;
    StrapSlotDrag strapSlotDrag;
    HsdSliceDrag hsdSliceDrag;
    AnchorArrowDrag anchorArrowDrag;
    LimbArrowDrag limbArrowDrag;
    BridgeHandleDrag bridgeHandleDrag;
    PerimeterRingTargets perimeterRings;
    bool distancePickEnabled = false;
    bool distancePickPerimeter = false;

protected:
    CustomInteractorStyle();
    ~CustomInteractorStyle() override;

private:
    template <typename E> void publish(E event) { InputModeContext::publish(std::move(event)); }

    // InputModeContext
    vtkRenderWindowInteractor* interactor() const override { return Interactor; }
    int eventX() override;
    int eventY() override;
    bool altHeld() override;
    bool leftButtonDown() override { return leftButtonHeld(); }
    SharedInputState& sharedState() override { return shared_; }
    void deferClick(int x, int y, std::function<void()> click) override;
    void deferPick(PickerSlot& slot, std::function<void(const double*, std::int64_t)> onHit,
                   bool cellIdCounts = false) override;
    void setCursorShape(int shape) override;
    void baseLeftUp() override;
    void renderDuringInteraction() override;
    void finishCameraInteraction() override;
    bool releaseHeadAlignmentRing() override;

    void subscribeToEvents();
    void unsubscribeFromEvents();
    void notePress();
    void showCentred(BrushCursor& cursor);
    PointerInput pointerAt(int x, int y) const { return {mode_, x, y}; }
    bool ringPress(int x, int y);
    // Whether the ring drag belongs to the head alignment tool's rings.
    bool headAlignmentRingsInUse() const;
    bool axesGizmoUsable();
    bool arrowPress(int x, int y);
    void cropCircleHover(int x, int y);
    // Ends the first running handle drag (axes, anchor arrow, limb arrow, perimeter ring),
    // or all of them for a lost release; true when one was running.
    bool arrowRelease(bool endAll);
    bool pressDeferredClickPastSlop(int x, int y);
    void baseLeftDown();
    void cameraStep(int sensitivity, const std::function<void()>& step);
    void wheelStep(bool forwardNotch);
    void panByPixels(double dx, double dy);
    // Modes in which the middle and right buttons and the wheel leave the camera alone.
    bool cameraLocked() const;

    int mode_ = 0;
    core::EventBus* bus_ = nullptr;
    std::vector<std::uint64_t> subscriptions_;
    vtkSmartPointer<vtkRenderer> renderer_;
    NavCube* navCube_ = nullptr;
    std::vector<ChromeOpaqueRect> chromeRects_;
    double devicePixelRatio_ = 1.0;

    int pressPos_[2] = {0, 0};
    bool pressValid_ = false;
    std::int64_t lastMoveTime_ = 0;
    bool lastMoveValid_ = false;
    input_timing::RateGate ringHoverGate_;
    DeferredClick deferredClick_;
    // The trackball interaction the left button started; only those end with the left button.
    bool leftCameraInteraction_ = false;

    bool ringDragActive = false;
    int ringDragState = 0;
    int ringCursor_ = 0;
    // The hand shown because the pointer is over an anchor or limb arrow, taken back when it leaves.
    bool arrowCursor_ = false;
    SharedInputState shared_;

    PickerSlot surfaceSlot_;
    PickerSlot helmetSlot_{0.0005};
    vtkSmartPointer<vtkCellPicker> cropHandlePicker_;
    bool circleHovered_ = false;
    // Declared last: its handlers refer to the members above.
    InputModeHandlerTable modeHandlers_;
};

} // namespace fendral::viewport