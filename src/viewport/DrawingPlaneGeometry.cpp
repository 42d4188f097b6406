/*
 * Finds a point behind the line's start along the view direction, at a depth that grows with the
 * camera's distance.
 */
#include "viewport/DrawingPlaneGeometry.h"

#include <cmath>

namespace fendral::viewport {

std::array<double, 3> drawnPlaneDepthPoint(const std::array<double, 3>& lineStart,
                                           const std::array<double, 3>& cameraPosition,
                                           const std::array<double, 3>& focalPoint)
{
    std::array<double, 3> view{};
    double viewLength = 0.0;
    double cameraDistance = 0.0;
    for (int i = 0; i < 3; ++i) {
        view[i] = focalPoint[i] - cameraPosition[i];
        viewLength += view[i] * view[i];
        const double toStart = lineStart[i] - cameraPosition[i];
        cameraDistance += toStart * toStart;
    }
    viewLength = std::sqrt(viewLength);
    cameraDistance = std::sqrt(cameraDistance);
    std::array<double, 3> point = lineStart;
    // With the camera on its focal point there is no direction to divide by, so the start itself
    // comes back.
    if (viewLength <= 0.0) {
        return point;
    }
    for (int i = 0; i < 3; ++i) {
        // Camera at (0,0,500), focal point and start at the origin: the result is (0,0,-50).
        point[i] += view[i] / viewLength * 0.1 * cameraDistance;
    }
    return point;
}

} // namespace fendral::viewport
