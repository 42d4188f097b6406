#pragma once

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

#include "core/events/EventBus.h"

#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkSmartPointer.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class HeadMarkerHandler;
class IFingerRotationGizmo;
class IHeadAlignmentRingTool;
class ISplintPatternOverlay;
class NavCube;
class vtkActor;
class vtkCellPicker;
class vtkRenderer;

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
bool displayPointInChromeRects(const std::vector<ChromeOpaqueRect>& rects, int displayX, int displayY,
                               int deviceHeight, double devicePixelRatio);

// The one interactor style of the 3D view: VTK's trackball camera plus a tool mode in which
// mouse presses, releases, moves and keys become typed bus events. Tools never see raw
// input. Where a press must know whether a tool took it, the style publishes a probe event
// and reads back, right after the synchronous delivery, the field the tool wrote into the
// style (markerDragIndex, palmarHandleIndex, ...). Idle moves are throttled; drags are not.
// GUI thread only.
class CustomInteractorStyle : public vtkInteractorStyleTrackballCamera {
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
    int mode() const { return mode_; }

    void setBus(EventBus* bus) { bus_ = bus; }
    EventBus* bus() const { return bus_; }
    void setRenderer(vtkRenderer* renderer);
    vtkRenderer* renderer() const;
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
    bool isOnSurface(int x, int y);
    PickerSlot& surfaceSlot() { return surfaceSlot_; }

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
    HeadMarkerHandler* headMarkerHandler = nullptr;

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

    // Written back by tools and the interaction layer during probe deliveries.
    std::int32_t markerDragIndex = -1;
    bool cropSegmentDragging = false;
    int alignRingIndex = -1;
    int grabbedRing = -1;
    int hoveredRing = -1;
    bool slicePreviewActive = false;
    bool slicerLineGrabbed = false;
    int palmarHandleIndex = -1;
    int moldDragIndex = -1;
    int holeRegionDragIndex = -1;
    int bumpRegionDragIndex = -1;
    int archFillDragIndex = -1;
    bool legEdgeHandleGrabbed = false;
    bool lassoEditMode = false;
    bool addJointMode = false;
    int patternMarkerIndex = -1;
    bool patternMarkerDragging = false;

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
    enum class Press { PassOn, Take };

    template <typename E>
    void publish(E event)
    {
        if (bus_) {
            bus_->publish(std::move(event));
        }
    }

    void subscribeToEvents();
    void notePress();
    void showCentred(BrushCursor& cursor);
    void setCursorShape(int shape);
    bool altHeld();
    int eventX();
    int eventY();

    Press modePress(int x, int y);
    bool modeRelease(int x, int y); // false: the release ends here, without the trackball
    bool modeMove(int x, int y);    // false: the move ends here, without the trackball
    bool ringPress(int x, int y);
    // Whether the ring drag belongs to the head alignment tool's rings.
    bool headAlignmentRingsInUse() const;
    // The release of a grabbed head-alignment ring; true when one was grabbed.
    bool modeReleaseHeadAlignment();
    Press fingerRotationPress(int x, int y);
    Press splintPatternPress(int x, int y);
    bool axesGizmoUsable();
    bool arrowPress(int x, int y);
    Press cropCirclePress(int x, int y);
    void cropCircleHover(int x, int y);
    // Ends the first running handle drag (axes, anchor arrow, limb arrow, perimeter ring),
    // or all of them for a lost release; true when one was running.
    bool arrowRelease(bool endAll);
    Press distancePick(int x, int y);
    Press bridgePress(int x, int y);
    bool pressDeferredClickPastSlop(int x, int y);
    void deferPick(PickerSlot& slot, std::function<void(const double*, std::int64_t)> onHit,
                   bool cellIdCounts = false);
    void baseLeftDown();
    void baseLeftUp();
    bool brushPress(int x, int y, bool& painting);
    bool brushMove(BrushCursor& cursor, bool painting, int x, int y);
    Press surfacePress(int x, int y, std::function<void(int, int)> publishPress);
    bool surfaceRelease(std::function<void()> publishRelease);
    bool surfaceMove(int x, int y, std::function<void(int, int)> publishDrag,
                     std::function<void(int, int)> publishHover,
                     input_timing::RateGate& gate);
    Press markerToolPress(int x, int y, int& dragIndex, std::function<void(int, int)> probe,
                          std::function<void(int, int)> clicked);
    bool markerToolRelease(int& dragIndex, std::function<void(int)> dragEnd);
    bool markerToolMove(int x, int y, int& dragIndex, std::function<void(int, int, int)> drag,
                        std::function<void(int, int)> hover, input_timing::RateGate& gate);
    void cameraStep(int sensitivity, const std::function<void()>& step);
    void renderDuringInteraction();
    void finishCameraInteraction();
    void wheelStep(bool forwardNotch);
    void panByPixels(double dx, double dy);

    int mode_ = 0;
    EventBus* bus_ = nullptr;
    std::shared_ptr<EventBus> sharedBus_;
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

    bool markerPressed_ = false;
    bool ringDragActive = false;
    int ringDragState = 0;
    int ringCursor_ = 0;
    bool constrainedMove_ = false;
    bool slicerPressed_ = false;
    bool leftPainting_ = false;
    bool rightPainting_ = false;
    bool sculptPainting_ = false;
    bool sculptPressSeen_ = false;
    bool sculptPressOnSurface_ = false;
    // Per mode, so a mode change in the middle of a stroke never ends another mode's stroke.
    std::map<int, bool> brushPainting_;
    bool lassoCleanupActive_ = false;
    bool lassoActive_ = false;
    bool lassoEditGrab_ = false;
    bool fingerDragActive_ = false;
    struct SurfacePress {
        bool pressed = false;
        bool offSurface = false;
    };
    std::map<int, SurfacePress> surfacePresses_;
    bool legEdgePressed_ = false;
    bool legEdgeCameraTookPress_ = false;
    bool palmarPressed_ = false;
    bool insertArmed_ = false;
    int palmarPress_[2] = {0, 0};

    input_timing::RateGate markerHoverGate_;
    // One gate per hover event, keyed by the mode that publishes it.
    std::map<int, input_timing::RateGate> hoverGates_;
    input_timing::RateGate cranialSandGate_;

    PickerSlot surfaceSlot_;
    PickerSlot angleSlot_{0.005};
    PickerSlot flareSlot_{0.005};
    PickerSlot toeCapSlot_{0.005};
    PickerSlot landmarkSlot_{0.005};
    PickerSlot scoliosisSlot_{0.005};
    PickerSlot helmetSlot_{0.0005};
    PickerSlot distanceSlot_{0.005};
    PickerSlot cropCircleSlot_{0.005};
    vtkSmartPointer<vtkCellPicker> cropHandlePicker_;
    bool circleDragging_ = false;
    bool circleHovered_ = false;
    PickerSlot bridgeSlot_{0.005};
    PickerSlot patternSlot_{0.005};
};
