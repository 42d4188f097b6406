/*
 * Measures a section outline by the perimeter of its convex hull. A 3D loop is first flattened
 * onto its own plane, then handed to the 2D measure, which builds the hull and sums its sides.
 */
#include "mesh/geom/ConvexEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace fendral::mesh::geom {

namespace {

using Point2 = std::array<double, 2>;
using Point3 = std::array<double, 3>;

// Twice the signed area of the triangle o, a, b: positive for a left turn, zero for points on one
// line. (0,0), (1,0), (1,1) give 1.
double crossOf(const Point2& o, const Point2& a, const Point2& b)
{
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

double distance2D(const Point2& a, const Point2& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

Point3 crossOf(const Point3& a, const Point3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double lengthOf(const Point3& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

} // namespace

std::vector<Point2> convexHull2D(std::vector<Point2> sorted)
{
    // Points without a finite position (a degenerate cut) are left out: they would break the
    // strict ordering std::sort relies on, which lets it run past the vector's ends.
    sorted.erase(std::remove_if(sorted.begin(), sorted.end(),
                                [](const Point2& p) { return !std::isfinite(p[0]) || !std::isfinite(p[1]); }),
                 sorted.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const std::size_t n = sorted.size();
    if (n < 3)
        return sorted;
    // Room for both chains: the lower one holds at most n points and the upper one adds at most n
    // - 1.
    std::vector<Point2> hull(2 * n);
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Popping at zero as well removes the middle of three collinear points.
        while (k >= 2 && crossOf(hull[k - 2], hull[k - 1], sorted[i]) <= 0.0)
            --k;
        hull[k++] = sorted[i];
    }
    // The upper chain runs back from the point before the last, which is already on the hull.
    // lowerSize stops the popping from eating into the finished lower chain.
    for (std::size_t i = n - 1, lowerSize = k + 1; i-- > 0;) {
        while (k >= lowerSize && crossOf(hull[k - 2], hull[k - 1], sorted[i]) <= 0.0)
            --k;
        hull[k++] = sorted[i];
    }
    // The upper chain ends on the starting point again, so that repeat is cut off.
    hull.resize(k > 0 ? k - 1 : 0);
    return hull;
}

double tapeCircumference(const std::vector<Point2>& points)
{
    if (points.size() < 3)
        return 0.0;
    const std::vector<Point2> hull = convexHull2D(points);
    // Points on one line leave just their two ends in the hull.
    if (hull.size() < 3)
        return 0.0;
    double perimeter = 0.0;
    for (std::size_t i = 0; i + 1 < hull.size(); ++i)
        perimeter += distance2D(hull[i], hull[i + 1]);
    const double closing = distance2D(hull.back(), hull.front());
    if (closing > 1e-6)
        perimeter += closing;
    return perimeter;
}

double tapeCircumference(const std::vector<Point3>& loop)
{
    const std::size_t n = loop.size();
    if (n < 3)
        return 0.0;
    Point3 centre{0.0, 0.0, 0.0};
    for (const Point3& p : loop)
        for (int k = 0; k < 3; ++k)
            centre[k] += p[k] / static_cast<double>(n);
    // Newell's area normal, taken about the centre so far-away coordinates lose no digits.
    Point3 normal{0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < n; ++i) {
        const Point3& p = loop[i];
        // The wrap to the first point closes the loop; if the last point already repeats the
        // first, that step adds a zero cross product.
        const Point3& q = loop[(i + 1) % n];
        const Point3 a{p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        const Point3 b{q[0] - centre[0], q[1] - centre[1], q[2] - centre[2]};
        const Point3 c = crossOf(a, b);
        for (int k = 0; k < 3; ++k)
            normal[k] += c[k];
    }
    const double area2 = lengthOf(normal);
    // The length is twice the loop's area. The negated test also turns away NaN.
    if (!(area2 > 1e-12))
        return 0.0;
    for (double& c : normal)
        c /= area2;
    // Two unit axes in the plane: the first across the normal's smallest component.
    Point3 helper{0.0, 0.0, 0.0};
    const auto smallest =
        std::min_element(normal.begin(), normal.end(), [](double a, double b) { return std::abs(a) < std::abs(b); });
    // The axis of the smallest component cannot be parallel to the normal, so the cross product
    // below is at least about 0.8 long and can be divided by. Normal (0,0,1) picks x, giving u =
    // (0,1,0) and v = (-1,0,0).
    helper[static_cast<std::size_t>(smallest - normal.begin())] = 1.0;
    Point3 u = crossOf(normal, helper);
    const double uLength = lengthOf(u);
    for (double& c : u)
        c /= uLength;
    const Point3 v = crossOf(normal, u);
    std::vector<Point2> flat;
    flat.reserve(n);
    for (const Point3& p : loop) {
        const Point3 d{p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        flat.push_back({d[0] * u[0] + d[1] * u[1] + d[2] * u[2], d[0] * v[0] + d[1] * v[1] + d[2] * v[2]});
    }
    // u and v are perpendicular unit vectors, so lengths within the plane survive the projection.
    return tapeCircumference(flat);
}

} // namespace fendral::mesh::geom
