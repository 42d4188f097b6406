#pragma once

#include <vtkPolyData.h>

#include <cmath>

namespace fendral::geometry::splint {

inline double clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// The length of the bounding box's diagonal; 0 for null.
inline double boundsDiagonalOf(vtkPolyData* mesh)
{
    if (!mesh) {
        return 0.0;
    }
    double b[6];
    mesh->GetBounds(b);
    return std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) + (b[5] - b[4]) * (b[5] - b[4]));
}

} // namespace fendral::geometry::splint
