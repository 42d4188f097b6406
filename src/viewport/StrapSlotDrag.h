#pragma once

#include "viewport/PickerSlot.h"

#include <vtkSmartPointer.h>

class vtkCellPicker;
class vtkRenderer;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::viewport {

class IStrapSlotOverlay;

// The strap slot gizmo drag: a press on a slot's body moves it over the mesh, a press on
// its rotation part turns it by the cursor's angle around the slot centre. Without the
// overlay a press only reports the picked mesh point. GUI thread only.
class StrapSlotDrag {
public:
    // The angle change from last to current (degrees), brought into [-180, 180].
    static double wrappedAngleStep(double lastDegrees, double currentDegrees);

    // True when the press grabbed a slot (and is taken).
    bool press(int x, int y, core::EventBus& bus, vtkRenderer* mainRenderer);
    // True when a drag handled the move.
    bool move(int x, int y, core::EventBus& bus, vtkRenderer* mainRenderer);
    // True when a drag ended (the release is taken).
    bool release(core::EventBus& bus);
    bool dragging() const { return kind_ != 0; }

    bool enabled = false;
    IStrapSlotOverlay* overlay = nullptr;

private:
    vtkSmartPointer<vtkCellPicker> overlayPicker_;
    PickerSlot meshSlot_{0.005};
    int kind_ = 0; // 1 move, 2 rotate
    int slot_ = -1;
    double anchor_[2] = {0.0, 0.0};
    double lastAngle_ = 0.0;
};

} // namespace fendral::viewport
