#pragma once

#include <array>

namespace fendral::viewport {

// The third corner of a drawn plane: the plane holds the drawn line and runs straight into
// the screen, reaching a tenth of the camera's distance from the line's first point.
std::array<double, 3> drawnPlaneDepthPoint(const std::array<double, 3>& lineStart,
                                           const std::array<double, 3>& cameraPosition,
                                           const std::array<double, 3>& focalPoint);

} // namespace fendral::viewport
