#include "ui/BendingCurve.h"

#include <algorithm>
#include <cmath>

namespace fendral::ui {

namespace {

constexpr double kGapEpsilon = 1e-12;
constexpr double kEndEpsilon = 1e-9;

using Point = BendingCurve::Point;

double slopeOver(double dy, double gap)
{
    return gap > kGapEpsilon ? dy / gap : 0.0;
}

// Harmonic mean of the two neighbouring slopes, 0 at a local extremum or flat side, so the
// segment never leaves the band between its end values.
double monotoneTangent(double slopeBefore, double slopeAfter, double weight)
{
    if (slopeBefore * slopeAfter <= 0.0)
        return 0.0;
    const double denominator = weight / slopeBefore + weight / slopeAfter;
    return std::fabs(denominator) < kGapEpsilon ? 0.0 : 2.0 * weight / denominator;
}

// Cubic Hermite value between p1 and p2, with tangents taken from the outer neighbours.
double hermiteBetween(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double x)
{
    const double h0 = p1.x - p0.x;
    const double h1 = p2.x - p1.x;
    const double h2 = p3.x - p2.x;
    const double m0 = slopeOver(p1.y - p0.y, h0);
    const double m1 = slopeOver(p2.y - p1.y, h1);
    const double m2 = slopeOver(p3.y - p2.y, h2);
    const double t1 = monotoneTangent(m0, m1, 2.0 * h1 + h0);
    const double t2 = monotoneTangent(m1, m2, 2.0 * h2 + h1);
    if (h1 < kGapEpsilon)
        return p1.y;

    const double s = (x - p1.x) / h1;
    const double s2 = s * s;
    const double s3 = s2 * s;
    const double h00 = 2.0 * s3 - 3.0 * s2 + 1.0;
    const double h10 = s3 - 2.0 * s2 + s;
    const double h01 = 3.0 * s2 - 2.0 * s3;
    const double h11 = s3 - s2;
    return h00 * p1.y + h10 * h1 * t1 + h01 * p2.y + h11 * h1 * t2;
}

// Point k of the curve extended beyond its ends: one period back or ahead when periodic,
// else one unit further along the line through the two outermost points.
Point extendedPoint(const BendingCurve& curve, long k)
{
    const auto& p = curve.points;
    const long n = static_cast<long>(p.size());
    if (k >= 0 && k < n)
        return p[static_cast<size_t>(k)];
    if (curve.periodic) {
        const long wraps = k < 0 ? -((-k + n - 1) / n) : k / n;
        Point shifted = p[static_cast<size_t>(k - wraps * n)];
        shifted.x += static_cast<double>(wraps);
        return shifted;
    }
    const bool before = k < 0;
    const Point& inner = before ? p[1] : p[static_cast<size_t>(n - 2)];
    const Point& outer = before ? p[0] : p[static_cast<size_t>(n - 1)];
    const double gap = std::fabs(outer.x - inner.x);
    if (gap < kGapEpsilon)
        return outer;
    const double step = before ? -1.0 : 1.0;
    return {outer.x + step, outer.y + (outer.y - inner.y) / gap};
}

} // namespace

double limitToRange(double v, double minValue, double maxValue)
{
    if (v > maxValue)
        return maxValue;
    if (v < minValue)
        return minValue;
    return v;
}

BendingCurve BendingCurve::flat(double value, double minValue, double maxValue, bool periodic)
{
    BendingCurve curve;
    curve.points = {{0.0, value}, {1.0, value}};
    curve.periodic = periodic;
    curve.minValue = minValue;
    curve.maxValue = maxValue;
    return curve;
}

double BendingCurve::limit(double v) const
{
    return limitToRange(v, minValue, maxValue);
}

void BendingCurve::normalize()
{
    for (Point& p : points) {
        // A NaN position would break the ordering the sort needs.
        p.x = std::isnan(p.x) ? 0.0 : std::clamp(p.x, 0.0, 1.0);
        p.y = limit(std::isnan(p.y) ? 0.0 : p.y);
    }
    std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });

    if (periodic && points.size() >= 2 && std::fabs(points.front().x) <= kEndEpsilon &&
        std::fabs(points.back().x - 1.0) <= kEndEpsilon) {
        const double mean = 0.5 * (points.front().y + points.back().y);
        points.front().y = mean;
        points.back().y = mean;
    }
}

double BendingCurve::valueAt(double x) const
{
    const size_t n = points.size();
    if (n == 0)
        return limit(0.0);
    if (n == 1)
        return limit(points.front().y);

    if (periodic)
        x = std::isfinite(x) ? x - std::floor(x) : 0.0;
    else
        x = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);

    const Point& first = points.front();
    const Point& last = points.back();
    long segment = -1;
    if (x < first.x || x > last.x) {
        if (!periodic)
            return limit(x < first.x ? first.y : last.y);
        // The stretch between the last point and the first one of the next period.
        if (x < first.x)
            x += 1.0;
        segment = static_cast<long>(n) - 1;
    } else {
        for (size_t i = 0; i + 1 < n; ++i) {
            if (points[i].x <= x && x <= points[i + 1].x) {
                segment = static_cast<long>(i);
                break;
            }
        }
        if (segment < 0)
            segment = 0;
    }

    return limit(hermiteBetween(extendedPoint(*this, segment - 1), extendedPoint(*this, segment),
                                extendedPoint(*this, segment + 1), extendedPoint(*this, segment + 2), x));
}

} // namespace fendral::ui
