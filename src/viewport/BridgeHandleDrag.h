#pragma once

#include <array>

class vtkRenderer;

namespace fendral::viewport {

// The end handles of a splint bridge, grabbed by display distance rather than by picking
// so that they win over the mesh behind them. GUI thread only.
class BridgeHandleDrag {
public:
    static constexpr int kMaxHandles = 3;
    static constexpr double kGrabRadiusPixels = 14.0;

    struct Handle {
        std::array<double, 3> position{};
        bool valid = false;
    };

    // The handle within kGrabRadiusPixels of (x, y): the first one, replaced only by a
    // strictly closer one; -1 when none.
    int nearestHandle(double x, double y, vtkRenderer* renderer) const;

    bool enabled = false;
    std::array<Handle, kMaxHandles> handles{};
    bool dragging = false;
    int handle = -1;
};

} // namespace fendral::viewport
