#pragma once

#include <array>

namespace fendral::viewport {

// Colour of a gizmo axis: x red, y green, z blue, anything else white.
inline std::array<double, 3> gizmoAxisColor(int axis)
{
    switch (axis) {
    case 0:
        return {0.95, 0.28, 0.28};
    case 1:
        return {0.3, 0.85, 0.35};
    case 2:
        return {0.3, 0.5, 0.98};
    default:
        return {1.0, 1.0, 1.0};
    }
}

} // namespace fendral::viewport
