/*
 * Measures how far a point lies from a polyline by taking the least distance over its segments.
 * The open and closed variants share one loop and differ only in the closing segment.
 */
#include "geometry/polyline/PolylineDistance.h"

#include <algorithm>
#include <limits>

namespace fendral::geometry::polyline {

namespace {

double distanceToPolyline(const core::Vec3& p, const std::vector<core::Vec3>& points, bool closed)
{
    if (points.empty()) {
        return std::numeric_limits<double>::infinity();
    }
    if (points.size() == 1) {
        return core::distance(p, points.front());
    }
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        best = std::min(best, distanceToSegment(p, points[i], points[i + 1]));
    }
    if (closed) {
        best = std::min(best, distanceToSegment(p, points.back(), points.front()));
    }
    return best;
}

} // namespace

double distanceToSegment(const core::Vec3& p, const core::Vec3& a, const core::Vec3& b)
{
    const core::Vec3 ab = b - a;
    const double lengthSquared = core::dot(ab, ab);
    // Avoids dividing by zero when the ends coincide, as for a repeated point in a polyline.
    if (!(lengthSquared > 0.0)) {
        return core::distance(p, a);
    }
    // Clamping keeps the nearest point on the segment: for a = (0,0,0), b = (10,0,0) and p =
    // (13,4,0), t falls from 1.3 to 1 and the distance is 5.
    const double t = std::clamp(core::dot(p - a, ab) / lengthSquared, 0.0, 1.0);
    return core::distance(p, a + ab * t);
}

double distanceToOpenPolyline(const core::Vec3& p, const std::vector<core::Vec3>& points)
{
    return distanceToPolyline(p, points, false);
}

double distanceToClosedPolyline(const core::Vec3& p, const std::vector<core::Vec3>& points)
{
    return distanceToPolyline(p, points, true);
}

} // namespace fendral::geometry::polyline
