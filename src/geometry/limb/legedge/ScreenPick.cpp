/*
 * Picks the point under the cursor and turns a mouse drag into an angle change. The two functions
 * share no state.
 */
#include "geometry/limb/legedge/ScreenPick.h"

#include <algorithm>
#include <cmath>

namespace fendral::geometry::legedge {

int pickScreenPoint(const ScreenPoint* points, int count, double x, double y, double radius, double depthTolerance)
{
    if (!points || count <= 0 || !(radius > 0.0))
        return -1;
    const auto distance2 = [&](const ScreenPoint& p) { return (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y); };
    int chosen = -1;
    double best = radius * radius;
    for (int i = 0; i < count; ++i) {
        const double d2 = distance2(points[i]);
        if (d2 <= radius * radius && (chosen < 0 || d2 < best)) {
            chosen = i;
            best = d2;
        }
    }
    if (chosen < 0)
        return -1;
    // Fixed before the second pass, so the search area does not drift as chosen moves to nearer
    // points. With the closest hit 3 px away and a tolerance of 2, points up to 5 px from the
    // cursor compete on depth.
    const double widened = std::sqrt(best) + (depthTolerance > 0.0 ? depthTolerance : 0.0);
    for (int i = 0; i < count; ++i) {
        if (distance2(points[i]) <= widened * widened && points[i].depth < points[chosen].depth)
            chosen = i;
    }
    return chosen;
}

DragAngle dragToAngle(double dx, double dy, const double* screenPerDegree, double maxDegreesPerPixel,
                      double minScreenLength)
{
    DragAngle result;
    if (!screenPerDegree || !(maxDegreesPerPixel > 0.0))
        return result;
    const double h = std::hypot(screenPerDegree[0], screenPerDegree[1]);
    if (!(h > 1e-12) || !(h >= minScreenLength))
        return result;
    // For a vector (3, 4), h is 5; a drag of (10, 0) projects to 6 px, and at 0.2 degrees per
    // pixel gives 1.2 degrees.
    result.degrees = std::min(maxDegreesPerPixel, 1.0 / h) * (dx * screenPerDegree[0] + dy * screenPerDegree[1]) / h;
    result.blocked = false;
    return result;
}

} // namespace fendral::geometry::legedge
