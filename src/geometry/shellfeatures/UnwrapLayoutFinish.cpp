/*
 * Finishes a flat layout by fitting one uniform scale to the 3D edge lengths, measuring the edge
 * distortion left over and turning the outline's tightest bounding rectangle onto the axes.
 * finishUnwrapLayout drives the steps, with convexHull feeding minAreaRectAngle. The measurement
 * has to follow the scaling, since it compares absolute lengths; the rotation changes no length
 * and can come last. No state is kept between calls.
 */
#include "geometry/shellfeatures/UnwrapLayoutFinish.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unordered_set>

namespace fendral::geometry::shellfeatures {

namespace {

// Twice the signed area of the triangle o, a, b: positive for a left turn, 0 for collinear points.
// For (0,0), (1,0), (0,1) it is 1.
double layoutCross(const FlatPoint& o, const FlatPoint& a, const FlatPoint& b)
{
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

double layoutDistance(const FlatPoint& a, const FlatPoint& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// Distinct undirected edges of the triangles, in order of first appearance.
std::vector<std::array<int, 2>> layoutEdgeList(const std::vector<MeshTriangle>& triangles)
{
    std::vector<std::array<int, 2>> edges;
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(triangles.size() * 2);
    for (const MeshTriangle& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            const int a = t[k];
            const int b = t[(k + 1) % 3];
            // The smaller index goes in the high half, so (2,5) and (5,2) share one key and an
            // edge between two triangles is listed once.
            const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(std::min(a, b))) << 32) |
                                      static_cast<std::uint32_t>(std::max(a, b));
            if (seen.insert(key).second)
                edges.push_back({a, b});
        }
    }
    return edges;
}

// Element at `index` of the values in ascending order.
double layoutOrderStatistic(std::vector<double> values, std::size_t index)
{
    // nth_element reorders its range, which is why the values are taken by copy. The index must be
    // below the size, so callers rule out an empty list first.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

// Expects ascending values holding fractions and answers in percent. The rank is rounded down:
// with 11 values, q = 0.5 picks index 5.
double layoutPercentile(const std::vector<double>& sorted, double q)
{
    if (sorted.empty())
        return 0.0;
    return 100.0 * sorted[static_cast<std::size_t>(std::floor(q * static_cast<double>(sorted.size() - 1)))];
}

} // namespace

std::vector<FlatPoint> convexHull(const std::vector<FlatPoint>& points)
{
    if (points.size() < 3)
        return points;
    std::vector<FlatPoint> sorted = points;
    std::sort(sorted.begin(), sorted.end());
    std::vector<FlatPoint> chain;
    chain.reserve(sorted.size() * 2);
    for (const FlatPoint& p : sorted) {
        // Removes the last point while it does not make a strict left turn. The "or equal" also
        // drops collinear and repeated points: for (0,0), (1,0), (2,0) the middle one goes.
        while (chain.size() >= 2 && layoutCross(chain[chain.size() - 2], chain.back(), p) <= 0.0)
            chain.pop_back();
        chain.push_back(p);
    }
    // The lower chain ends at the largest point, so the way back starts at the one before it. The
    // size bound below keeps the upper chain from popping that shared end.
    const std::size_t lowerSize = chain.size();
    for (std::size_t i = sorted.size() - 1; i-- > 0;) {
        const FlatPoint& p = sorted[i];
        while (chain.size() >= lowerSize + 1 && layoutCross(chain[chain.size() - 2], chain.back(), p) <= 0.0)
            chain.pop_back();
        chain.push_back(p);
    }
    // The upper chain ends on the starting point again, so the duplicate is removed.
    chain.pop_back();
    return chain;
}

double minAreaRectAngle(const std::vector<FlatPoint>& polygon)
{
    if (polygon.size() < 3)
        return 0.0;
    double bestAngle = 0.0;
    double bestArea = std::numeric_limits<double>::infinity();
    // A smallest enclosing rectangle of a convex polygon has a side along one of its edges, so
    // trying the edge directions is enough. The cost is quadratic in the hull size.
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const FlatPoint& a = polygon[i];
        const FlatPoint& b = polygon[(i + 1) % polygon.size()];
        const double dx = b[0] - a[0];
        const double dy = b[1] - a[1];
        if (std::hypot(dx, dy) < 1e-9)
            continue;
        const double theta = std::atan2(dy, dx);
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        double minX = std::numeric_limits<double>::infinity();
        double maxX = -minX;
        double minY = minX;
        double maxY = -minX;
        for (const FlatPoint& p : polygon) {
            // Coordinates after turning by -theta, which lays the current edge along the x axis.
            const double x = p[0] * c + p[1] * s;
            const double y = p[1] * c - p[0] * s;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        const double area = (maxX - minX) * (maxY - minY);
        if (area < bestArea) {
            bestArea = area;
            bestAngle = theta;
        }
    }
    return bestAngle;
}

LayoutDistortion finishUnwrapLayout(const std::vector<core::Vec3>& vertices, const std::vector<MeshTriangle>& triangles,
                                    const std::vector<int>& outerLoop, std::vector<FlatPoint>& layout)
{
    const std::vector<std::array<int, 2>> edges = layoutEdgeList(triangles);
    std::vector<double> lengths3d(edges.size());
    double sumProducts = 0.0;
    double sumSquares = 0.0;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const auto [a, b] = edges[e];
        lengths3d[e] = core::length(vertices[a] - vertices[b]);
        const double flat = layoutDistance(layout[a], layout[b]);
        sumProducts += lengths3d[e] * flat;
        sumSquares += flat * flat;
    }
    // Minimises the sum of (scale * flat - length)² over the edges. Flat lengths 1 and 2 against
    // 3D lengths 2 and 4 give 10 / 5 = 2. A layout collapsed to a point keeps its size instead of
    // dividing by zero.
    const double scale = sumSquares > 1e-12 ? sumProducts / sumSquares : 1.0;
    for (FlatPoint& p : layout) {
        p[0] *= scale;
        p[1] *= scale;
    }

    // For an even count this is the upper of the two middle values: four edges give the third
    // smallest.
    const double median = edges.empty() ? 0.0 : layoutOrderStatistic(lengths3d, edges.size() / 2);
    double sumLengths = 0.0;
    double sumDeviation = 0.0;
    double largestError = 0.0;
    double largestErrorEdge = 0.0;
    bool anyMeasured = false;
    std::vector<double> counted;
    counted.reserve(edges.size());
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const double length = lengths3d[e];
        if (length < 1e-9)
            continue;
        const double flat = layoutDistance(layout[edges[e][0]], layout[edges[e][1]]);
        const double deviation = std::abs(flat - length);
        const double relative = deviation / length;
        sumLengths += length;
        sumDeviation += deviation;
        if (!anyMeasured || relative > largestError) {
            largestError = relative;
            largestErrorEdge = length;
            anyMeasured = true;
        }
        // On very short edges a tiny absolute error is a large relative one, so they are kept out
        // of the peak. With a median of 2 mm, edges under 0.2 mm are skipped here but still count
        // in the mean.
        if (length >= 0.1 * median)
            counted.push_back(relative);
    }

    LayoutDistortion distortion;
    // Dividing the sums is the same as weighting each relative error by its edge length:
    // deviations 0.1 and 0.3 on lengths 1 and 3 give 10 %.
    distortion.meanPercent = sumLengths > 1e-12 ? sumDeviation * 100.0 / sumLengths : 0.0;
    if (!counted.empty())
        distortion.peakPercent =
            100.0 * layoutOrderStatistic(
                        counted, static_cast<std::size_t>(std::floor(0.99 * static_cast<double>(counted.size() - 1))));

    if (std::getenv("FLATTEN_DEBUG")) {
        // The percentiles below need ascending order. The peak has already been taken, so sorting
        // here does not alter the result.
        std::sort(counted.begin(), counted.end());
        std::fprintf(
            stderr,
            "[flatten] medyan kenar=%.4f mm | ham maks=%.1f%% (kenar %.4f mm) | p50=%.1f%% p90=%.1f%% p99=%.1f%% "
            "p999=%.1f%% (n=%zu)\n",
            median, largestError * 100.0, largestErrorEdge, layoutPercentile(counted, 0.5),
            layoutPercentile(counted, 0.9), layoutPercentile(counted, 0.99), layoutPercentile(counted, 0.999),
            counted.size());
    }

    std::vector<FlatPoint> outline;
    outline.reserve(outerLoop.size());
    for (int v : outerLoop)
        outline.push_back(layout[v]);
    // Taken from the scaled outline; turning the layout by -theta then lays the chosen hull edge
    // along x. Both new coordinates are computed from the old pair before it is overwritten.
    const double theta = minAreaRectAngle(convexHull(outline));
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    for (FlatPoint& p : layout)
        p = {p[0] * c + p[1] * s, p[1] * c - p[0] * s};
    return distortion;
}

} // namespace fendral::geometry::shellfeatures
