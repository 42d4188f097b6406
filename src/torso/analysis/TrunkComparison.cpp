/*
 * Compares the bounding boxes of two scans and flags the pair when height or width disagrees too
 * much.
 */
#include "torso/analysis/TrunkComparison.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace fendral::scoliosis {

namespace {

bool hasPoints(vtkPolyData* surface)
{
    return surface != nullptr && surface->GetNumberOfPoints() > 0;
}

// Dividing by the larger value makes the order of the scans irrelevant: 400 and 480 give 80 / 480
// = 0.167, which is over a tolerance of 0.15. Two zero extents count as equal, so nothing is
// divided by zero.
bool apart(double a, double b, double tolerance)
{
    const double larger = std::max(a, b);
    return larger > 0.0 && std::abs(a - b) / larger > tolerance;
}

} // namespace

TrunkSizes compareTrunkSizes(vtkPolyData* earlier, vtkPolyData* current)
{
    TrunkSizes sizes;
    if (!hasPoints(earlier) || !hasPoints(current))
        return sizes;
    double a[6];
    double b[6];
    earlier->GetBounds(a);
    current->GetBounds(b);
    sizes.earlierHeight = a[5] - a[4];
    sizes.currentHeight = b[5] - b[4];
    sizes.earlierWidth = a[1] - a[0];
    sizes.currentWidth = b[1] - b[0];
    sizes.differ = apart(sizes.earlierHeight, sizes.currentHeight, kVisitHeightTolerance) ||
                   apart(sizes.earlierWidth, sizes.currentWidth, kVisitWidthTolerance);
    return sizes;
}

} // namespace fendral::scoliosis
