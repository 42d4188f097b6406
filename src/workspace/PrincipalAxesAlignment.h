#pragma once

#include <vtkSmartPointer.h>

#include <array>

class vtkPolyData;

// Turning a scanned surface to its principal axes of inertia: the direction of largest
// spread becomes z, the second x and the smallest y, the centroid stays where it is.
// Pure geometry on the points; cells and point data are untouched. Costs one pass over the
// points for the centroid, one for the covariance and one for the rotation (two more for
// the upside-down test). Not thread-safe on a surface another thread uses.

namespace fendral::workspace {

// Rewrites the points in place and marks them and the surface modified. Left alone: a null
// surface, one with fewer than 4 points, and one whose sorted eigenvalues are not at least
// 5 % apart (the axes are not clear). With flipWhenUpsideDown, a result whose lower fifth
// is clearly wider than its upper fifth gets a half turn about x through its centroid.
void alignToPrincipalAxes(bool flipWhenUpsideDown, vtkSmartPointer<vtkPolyData> surface);

// Mean of all points; (0, 0, 0) without points.
std::array<double, 3> pointCentroid(vtkPolyData* surface);

// Sample covariance sum (p - centre)(p - centre)^T / (n - 1), by rows; zero with fewer
// than two points.
std::array<std::array<double, 3>, 3> pointCovariance(vtkPolyData* surface, const std::array<double, 3>& centre);

// More than 99 points and the mean distance from the vertical line through the mean x and
// y is more than 3 % larger in the lowest fifth (by z) than in the highest fifth.
bool looksUpsideDown(vtkPolyData* surface);

} // namespace fendral::workspace
