#pragma once

#include "core/geometry/Vec3.h"

#include <vector>

// Distances from a point to segments and polylines in 3D. Pure functions; any thread.

namespace fendral::geometry::polyline {

// Distance from p to the segment a-b; to a itself when a and b coincide.
double distanceToSegment(const core::Vec3& p, const core::Vec3& a, const core::Vec3& b);

// Shortest distance from p to the segments of the open polyline through `points`: infinity
// without points, the distance to the point for one. Linear in the points.
double distanceToOpenPolyline(const core::Vec3& p, const std::vector<core::Vec3>& points);

// The same for the closed polyline: the segment from the last point back to the first counts.
double distanceToClosedPolyline(const core::Vec3& p, const std::vector<core::Vec3>& points);

} // namespace fendral::geometry::polyline
