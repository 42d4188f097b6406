#pragma once

#include "viewport/InputTiming.h"
#include "viewport/input/ModeHandler.h"

#include <vtkSmartPointer.h>

#include <functional>

class vtkRenderer;

namespace fendral::viewport {

class HsdSliceDrag;
class IFingerRotationGizmo;
class PickerSlot;
class StrapSlotDrag;

// Tools whose press grabs a handle or a gizmo and drags it.

class StrapSlotModeHandler : public ModeHandler {
public:
    StrapSlotModeHandler(InputModeContext& context, int mode, StrapSlotDrag& drag);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;

private:
    StrapSlotDrag& drag_;
};

// The helmet slice's height and cutting-plane handles; idle moves show the move cursor
// over a handle.
class HsdSliceModeHandler : public ModeHandler {
public:
    HsdSliceModeHandler(InputModeContext& context, int mode, HsdSliceDrag& drag, PickerSlot& slot);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;

private:
    HsdSliceDrag& drag_;
    PickerSlot& slot_;
};

// The finger rotation gizmo, picked in the renderer it draws in.
class FingerRotationModeHandler : public ModeHandler {
public:
    FingerRotationModeHandler(InputModeContext& context, int mode, IFingerRotationGizmo* const& gizmo,
                              const vtkSmartPointer<vtkRenderer>& gizmoRenderer);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;

private:
    IFingerRotationGizmo* const& gizmo_;
    const vtkSmartPointer<vtkRenderer>& gizmoRenderer_;
    bool dragging_ = false;
};

// The finger selection: an Alt drag draws a lasso; in lasso edit mode the press grabs the
// lasso and the camera gets nothing; in joint mode a click adds a joint point.
class FingerRotationSelectionModeHandler : public ModeHandler {
public:
    FingerRotationSelectionModeHandler(InputModeContext& context, int mode);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;

private:
    bool lassoActive_ = false;
};

// The leg edge curl's handles: the tool answers a press (LegEdgeHandleGrabbedEvent) when it
// grabbed one; otherwise the whole gesture belongs to the camera.
class LegEdgeCurlModeHandler : public ModeHandler {
public:
    LegEdgeCurlModeHandler(InputModeContext& context, int mode);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;

private:
    bool pressed_ = false;
    bool cameraTookPress_ = false;
    input_timing::RateGate hoverGate_;
};

// Region selection, region push and defeaturing: a press on the surface drags the tool,
// a press off it drags the camera, and idle moves hover.
class SurfacePressHandler : public ModeHandler {
public:
    struct Events {
        std::function<void(InputModeContext&, double x, double y)> press;
        std::function<void(InputModeContext&, double x, double y)> drag;
        std::function<void(InputModeContext&, double x, double y)> hover;
        std::function<void(InputModeContext&)> release;
    };
    SurfacePressHandler(InputModeContext& context, int mode, Events events);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;

private:
    Events events_;
    bool pressed_ = false;
    bool offSurface_ = false;
    input_timing::RateGate hoverGate_;
};

} // namespace fendral::viewport
