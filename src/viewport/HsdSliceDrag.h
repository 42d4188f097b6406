#pragma once

#include "viewport/NeighbourInputEvents.h"

#include <vector>

class vtkRenderer;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::viewport {

class PickerSlot;

// The handles of the helmet slice: the slice height, the x and y section handles and the
// cranial cutting planes, grabbed at the pick point nearest within a capture distance and
// dragged along their direction on screen. The state is what the slice tool last
// announced; the drag only publishes requests. GUI thread only.
class HsdSliceDrag {
public:
    static constexpr int kNoHandle = -2;
    static constexpr int kSliceHeight = -1;
    static constexpr int kXHandle = -3;
    static constexpr int kYHandle = -4;

    // max(1.5, 2 % of the height range); 2 without a positive range.
    double captureDistance() const;
    // The handle nearest to the world point within the capture distance (later candidates
    // win ties, nearer than 1e-6 mm counting as a tie), or kNoHandle.
    int chooseHandle(const double point[3]) const;

    // True when the press grabbed a handle.
    bool press(int x, int y, vtkRenderer* renderer, PickerSlot& slot);
    void move(int x, int y, core::EventBus& bus, vtkRenderer* renderer);
    // Whether a handle lies under the cursor (for the move cursor).
    bool hover(int x, int y, vtkRenderer* renderer);
    // True when a drag ended.
    bool release();
    bool dragging() const { return dragging_; }
    int handle() const { return handle_; }

    HsdSliceStateEvent state;
    std::vector<HsdCuttingPlane> planes;

private:
    bool dragging_ = false;
    int handle_ = kNoHandle;
    int last_[2] = {0, 0};
};

} // namespace fendral::viewport
