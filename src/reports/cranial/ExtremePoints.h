#pragma once

#include <array>
#include <functional>

class vtkPolyData;

namespace fendral::reports::cranialreport::internal {

using PointFilter = std::function<bool(const std::array<double, 3>&)>;

// The mean of the `count` mesh points lying farthest along the direction, measured as
// (p - origin) . direction, among the points the filter accepts (an empty filter accepts all).
// Ties go to the higher point index; all accepted points when fewer than count. The direction
// is normalised; one shorter than 1e-12 makes every projection 0. Returns false and leaves
// centroid untouched for a null or empty mesh, count < 1, or no accepted point.
// Cost: one pass over the points and a linear-time partial selection. Reads the mesh only.
bool extremePointsCentroid(vtkPolyData* mesh, const std::array<double, 3>& direction, int count,
                           const std::array<double, 3>& origin, const PointFilter& filter,
                           std::array<double, 3>& centroid);

} // namespace fendral::reports::cranialreport::internal
