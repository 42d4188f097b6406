/*
 * Looks up positions on the torso: the centre line's x and y at a height, and the point of a
 * vertebra level. Both answer out-of-range requests with the nearest end or a substitute point
 * instead of an error.
 */
#include "scoliosis/design/TorsoTypes.h"

#include <algorithm>

namespace fendral::scoliosis {

void BraceTorsoAxis::centerAt(double z, double& x, double& y) const
{
    if (samples.empty()) {
        x = y = 0.0;
        return;
    }
    if (z <= samples.front().z) {
        x = samples.front().x;
        y = samples.front().y;
        return;
    }
    if (z >= samples.back().z) {
        x = samples.back().x;
        y = samples.back().y;
        return;
    }
    // The clamps above leave z strictly between the first and last heights, so in sorted samples
    // the search ends past begin and before end, and upper - 1 is valid.
    const auto upper = std::upper_bound(samples.begin(), samples.end(), z,
                                        [](double height, const Sample& s) { return height < s.z; });
    const Sample& b = *upper;
    const Sample& a = *(upper - 1);
    const double span = b.z - a.z;
    if (span <= 1e-9) {
        x = a.x;
        y = a.y;
        return;
    }
    // With a.z = 100, b.z = 120 and z = 105, t is 0.25.
    const double t = (z - a.z) / span;
    x = a.x + (b.x - a.x) * t;
    y = a.y + (b.y - a.y) * t;
}

BraceTorsoAxis BraceTorsoAxis::displaced(const std::function<void(double, double&, double&)>& fn) const
{
    BraceTorsoAxis copy = *this;
    for (Sample& s : copy.samples) {
        double dx = 0.0;
        double dy = 0.0;
        fn(s.z, dx, dy);
        s.x += dx;
        s.y += dy;
    }
    return copy;
}

BraceTorsoPoint BraceTorsoLandmarks::levelPoint(const BraceTorsoLandmarks& l, int level)
{
    const BraceTorsoPoint& c7 = l.points[0];
    if (level <= 0)
        return c7;
    if (level <= 12) {
        if (l.thoracicLevels.empty())
            return c7;
        // Level 12 with ten listed points gives min(11, 9), the last one.
        return l.thoracicLevels[std::min<std::size_t>(std::size_t(level - 1), l.thoracicLevels.size() - 1)];
    }
    if (level <= 17) {
        if (l.lumbarLevels.empty())
            return l.sacrum;
        return l.lumbarLevels[std::min<std::size_t>(std::size_t(level - 13), l.lumbarLevels.size() - 1)];
    }
    return l.sacrum;
}

} // namespace fendral::scoliosis
