#pragma once

#include "viewport/PickerSlot.h"
#include "viewport/input/ModeHandler.h"

#include <vtkSmartPointer.h>

#include <cstdint>
#include <functional>

class vtkActor;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::viewport {

class PerimeterRingTargets;

// Tools that take a click on the surface: the press is held back until the release, so a
// press that turns into a drag moves the camera instead.

// Picks the surface at the release in the handler's own slot and publishes the hit.
class SurfacePointPickHandler : public ModeHandler {
public:
    using PointPicked = std::function<void(InputModeContext&, const double* position, std::int64_t cellId)>;
    // cellIdCounts: a hit is a picked cell rather than the picker's own report.
    SurfacePointPickHandler(InputModeContext& context, std::initializer_list<int> modes, double tolerance,
                            PointPicked picked, bool cellIdCounts = false);
    // Picks with a slot the handler shares with other modes.
    SurfacePointPickHandler(InputModeContext& context, std::initializer_list<int> modes, PickerSlot& sharedSlot,
                            PointPicked picked);
    PressResult press(const PointerInput& input) override;

private:
    PickerSlot ownSlot_;
    PickerSlot& slot_;
    PointPicked picked_;
    bool cellIdCounts_;
};

// Publishes the release position; the tool picks for itself.
class DeferredClickHandler : public ModeHandler {
public:
    using Clicked = std::function<void(InputModeContext&, double x, double y)>;
    DeferredClickHandler(InputModeContext& context, int mode, Clicked clicked);
    PressResult press(const PointerInput& input) override;

private:
    Clicked clicked_;
};

// Picks a point at once, while the tool has angle picking switched on.
class AngleMeasureHandler : public ModeHandler {
public:
    AngleMeasureHandler(InputModeContext& context, int mode, const bool& enabled);
    PressResult press(const PointerInput& input) override;

private:
    const bool& enabled_;
    PickerSlot slot_{0.005};
};

// Distance and perimeter measuring: in the perimeter mode a press on a perimeter ring's handle
// grabs it, otherwise the press picks a measurement point.
class MeasurePickHandler : public ModeHandler {
public:
    MeasurePickHandler(InputModeContext& context, int distanceMode, int perimeterMode, const bool& pickEnabled,
                       const bool& perimeterPick, PerimeterRingTargets& perimeterRings);
    PressResult press(const PointerInput& input) override;

private:
    PressResult pickPoint(int x, int y);

    int perimeterMode_;
    const bool& pickEnabled_;
    const bool& perimeterPick_;
    PerimeterRingTargets& perimeterRings_;
    PickerSlot slot_{0.005};
};

// A press on the crop circle's handle drags the circle; any other click places it. The
// router ends the drag and moves it, since those come before every other input.
class CropCircleHandler : public ModeHandler {
public:
    CropCircleHandler(InputModeContext& context, int mode, const vtkSmartPointer<vtkActor>& handle);
    PressResult press(const PointerInput& input) override;

private:
    const vtkSmartPointer<vtkActor>& handle_;
    PickerSlot slot_{0.005};
};

} // namespace fendral::viewport
