/*
 * Tells the notched rim from the other by vertex count, records its farthest and nearest vertex
 * distances from the centroid, then walks from the farthest vertex to a point beside the notch.
 */
#include "NotchedRim.h"

#include <algorithm>
#include <cmath>

namespace fendral::test {

double NotchedRim::fromCentre(long k) const
{
    const geometry::splint::RimVector& p = notch->points[static_cast<std::size_t>(k)];
    const geometry::splint::RimVector& c = notch->centroid;
    return std::sqrt((p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) + (p[2] - c[2]) * (p[2] - c[2]));
}

long NotchedRim::sideTop(long step) const
{
    const auto n = static_cast<long>(notch->points.size());
    long k = bottom;
    // Capped at n steps, so the walk ends even if no vertex comes within 1.0 of nearest.
    for (long walked = 0; walked < n && fromCentre(k) > nearest + 1.0; ++walked)
        k = (k + step + n) % n;
    // Adding n keeps a backward index non-negative: n = 60, k = 1, step = -1 gives 58.
    return (k + 3 * step + n) % n;
}

NotchedRim findNotchedRim(const std::vector<geometry::splint::RimLoop>& rims)
{
    NotchedRim rim;
    // On equal counts rims[1] is taken as notched.
    const bool firstNotched = rims[0].points.size() > rims[1].points.size();
    rim.notch = &rims[firstNotched ? 0 : 1];
    rim.other = &rims[firstNotched ? 1 : 0];
    const auto n = static_cast<long>(rim.notch->points.size());
    rim.nearest = 1e300;
    for (long k = 0; k < n; ++k) {
        if (rim.fromCentre(k) > rim.fromCentre(rim.bottom))
            rim.bottom = k;
        rim.nearest = std::min(rim.nearest, rim.fromCentre(k));
    }
    return rim;
}

} // namespace fendral::test
