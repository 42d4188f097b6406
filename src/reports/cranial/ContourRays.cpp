/*
 * Intersects rays with the edges of a closed contour and computes its area centroid. Both distance
 * functions share forEachEdgeCrossing, which reports crossings of the endless lines and leaves the
 * range tests to its visitors; one keeps the nearest crossing, the other the farthest.
 */
#include "reports/cranial/ContourRays.h"

#include <cmath>

namespace fendral::reports::cranialreport::internal {
namespace {

// Solves origin + t d = p(i) + s e for every edge and hands (t, s) of the non-parallel ones
// to the visitor.
template <typename Visit>
void forEachEdgeCrossing(const Contour2& contour, QPointF origin, double dx, double dy, Visit&& visit)
{
    const std::size_t n = contour.size();
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF& p = contour[i];
        const QPointF& q = contour[(i + 1) % n];
        const double ex = q.x() - p.x(), ey = q.y() - p.y();
        const double wx = p.x() - origin.x(), wy = p.y() - origin.y();
        // The cross product of direction and edge is near zero when they are parallel, and the
        // divisions below would then blow up.
        const double den = dx * ey - dy * ex;
        if (std::abs(den) < 1e-12)
            continue;
        // From (0, 0) along (1, 0), the edge (5, -1) to (5, 3) has den 4, t = 5 and s = 0.25: hit
        // 5 ahead, a quarter along the edge.
        const double t = (wx * ey - wy * ex) / den;
        const double s = (wx * dy - wy * dx) / den;
        visit(t, s);
    }
}

} // namespace

double rayHitDistance(const Contour2& contour, double centreX, double centreY, double angle)
{
    double best = -1.0;
    forEachEdgeCrossing(contour, QPointF(centreX, centreY), std::cos(angle), std::sin(angle), [&](double t, double s) {
        // A negative best means no hit yet, so the first hit is taken as it is.
        if (t > 0.0 && s >= 0.0 && s <= 1.0)
            best = best < 0.0 ? t : std::min(best, t);
    });
    return best;
}

double rayContourDistance(const Contour2& contour, QPointF origin, double dirX, double dirY, int* crossings)
{
    if (crossings)
        *crossings = 0;
    if (contour.size() < 3)
        return 0.0;
    double best = 0.0;
    forEachEdgeCrossing(contour, origin, dirX, dirY, [&](double t, double s) {
        if (t <= 0.0 || s < 0.0 || s > 1.0)
            return;
        best = std::max(best, t);
        if (crossings && s < 1.0)
            ++*crossings;
    });
    return best;
}

QPointF polygonCentroid(const Contour2& contour)
{
    if (contour.empty())
        return {0.0, 0.0};
    QPointF mean(0.0, 0.0);
    for (const QPointF& p : contour)
        mean += p;
    mean /= static_cast<double>(contour.size());
    if (contour.size() < 3)
        return mean;
    double area2 = 0.0, cx = 0.0, cy = 0.0;
    for (std::size_t i = 0; i < contour.size(); ++i) {
        const QPointF& p = contour[i];
        const QPointF& q = contour[(i + 1) % contour.size()];
        // The sum of these terms is twice the signed area; the sign cancels in the final division,
        // so either point order works.
        const double c = p.x() * q.y() - q.x() * p.y();
        area2 += c;
        cx += (p.x() + q.x()) * c;
        cy += (p.y() + q.y()) * c;
    }
    if (std::abs(area2 / 2.0) < 1e-12)
        return mean;
    // For the square (0, 0), (2, 0), (2, 2), (0, 2), area2 is 8 and cx is 24, giving x = 24 / 24 =
    // 1.
    return {cx / (3.0 * area2), cy / (3.0 * area2)};
}

} // namespace fendral::reports::cranialreport::internal
