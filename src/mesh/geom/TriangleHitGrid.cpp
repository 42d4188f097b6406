/*
 * Sorts triangles into voxels once, then traces segments through those voxels to find the nearest
 * crossing. The constructor measures the triangles, picks the voxel size and fills two flat
 * arrays: firstEntry_ bounds each voxel's range in entries_, which holds triangle indices.
 * firstHit clips a segment to the grid, walks it voxel by voxel and leaves the exact test to
 * crossing. Points and triangles are held by reference, so both vectors must outlive the grid and
 * stay unchanged while it is in use.
 */
#include "mesh/geom/TriangleHitGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::mesh {

namespace {

constexpr int kHitGridMaxDivisions = 1024;

} // namespace

TriangleHitGrid::TriangleHitGrid(const std::vector<Point>& points, const std::vector<Triangle>& triangles)
    : points_(points)
    , triangles_(triangles)
{
    Point low{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
              std::numeric_limits<double>::max()};
    Point high{-low[0], -low[1], -low[2]};
    double extentSum = 0.0;
    std::int64_t valid = 0;
    for (const Triangle& t : triangles_) {
        if (t[0] < 0)
            continue;
        Point tLow = points_[t[0]];
        Point tHigh = points_[t[0]];
        for (int k = 1; k < 3; ++k)
            for (int a = 0; a < 3; ++a) {
                tLow[a] = std::min(tLow[a], points_[t[k]][a]);
                tHigh[a] = std::max(tHigh[a], points_[t[k]][a]);
            }
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], tLow[a]);
            high[a] = std::max(high[a], tHigh[a]);
        }
        // Sums each triangle's longest bounding box side; the mean of these sets the voxel size
        // below.
        extentSum += std::max({tHigh[0] - tLow[0], tHigh[1] - tLow[1], tHigh[2] - tLow[2]});
        ++valid;
    }
    if (valid == 0) {
        // With entries_ left empty, firstHit returns -1 before it reads any voxel.
        firstEntry_.assign(2, 0);
        return;
    }
    // Voxels about twice the typical triangle, so a voxel holds a handful of triangles of
    // each sheet crossing it, but never more than kHitGridMaxDivisions along an axis.
    const double largestSide = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2], 1e-9});
    voxel_ = std::max({2.0 * extentSum / static_cast<double>(valid), largestSide / kHitGridMaxDivisions, 1e-9});
    for (int a = 0; a < 3; ++a) {
        // Starting half a voxel low, with one voxel more than the extent needs, keeps the surface
        // off the grid's outer faces. An extent of 10 with voxels of 2 gives 6 voxels, from low -
        // 1 to low + 11. A flat axis gets a single voxel with the surface in its middle.
        origin_[a] = low[a] - 0.5 * voxel_;
        dims_[a] =
            std::clamp(static_cast<int>(std::ceil((high[a] - low[a]) / voxel_)) + 1, 1, kHitGridMaxDivisions + 1);
    }
    const std::int64_t voxelCount = static_cast<std::int64_t>(dims_[0]) * dims_[1] * dims_[2];

    // Calls visit(voxel) for every voxel the triangle's bounding box overlaps.
    auto forEachVoxelOf = [&](const Triangle& t, auto&& visit) {
        std::array<int, 3> from{};
        std::array<int, 3> to{};
        for (int a = 0; a < 3; ++a) {
            const double lo = std::min({points_[t[0]][a], points_[t[1]][a], points_[t[2]][a]});
            const double hi = std::max({points_[t[0]][a], points_[t[1]][a], points_[t[2]][a]});
            from[a] = std::clamp(static_cast<int>((lo - origin_[a]) / voxel_), 0, dims_[a] - 1);
            to[a] = std::clamp(static_cast<int>((hi - origin_[a]) / voxel_), 0, dims_[a] - 1);
        }
        for (int z = from[2]; z <= to[2]; ++z)
            for (int y = from[1]; y <= to[1]; ++y)
                for (int x = from[0]; x <= to[0]; ++x)
                    visit((static_cast<std::int64_t>(z) * dims_[1] + y) * dims_[0] + x);
    };

    // Counts go one slot late so that the running sum turns them into start offsets: counts 2, 0,
    // 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5. Voxel 1 is then the empty range 2..2.
    firstEntry_.assign(voxelCount + 1, 0);
    for (const Triangle& t : triangles_)
        if (t[0] >= 0)
            forEachVoxelOf(t, [&](std::int64_t voxel) { ++firstEntry_[voxel + 1]; });
    for (std::int64_t v = 0; v < voxelCount; ++v)
        firstEntry_[v + 1] += firstEntry_[v];
    entries_.resize(static_cast<std::size_t>(firstEntry_[voxelCount]));
    // Write cursors, one per voxel, copied so that firstEntry_ keeps the starts. This pass must
    // visit exactly the voxels that were counted, or entries would spill into the next voxel's
    // range.
    std::vector<std::int64_t> fill(firstEntry_.begin(), firstEntry_.end() - 1);
    for (std::size_t i = 0; i < triangles_.size(); ++i)
        if (triangles_[i][0] >= 0)
            forEachVoxelOf(triangles_[i],
                           [&](std::int64_t voxel) { entries_[fill[voxel]++] = static_cast<std::int64_t>(i); });
}

// The tolerance is in barycentric units, so the widening grows with the triangle: 0.01 lets u
// reach 1% of the triangle's height past an edge. t is a fraction of `direction`, which is not
// normalised, and may be written even when the result is false.
bool TriangleHitGrid::crossing(std::int64_t triangle, const Point& from, const Point& direction, double tolerance,
                               double& t) const
{
    // Moeller-Trumbore, with the barycentric limits widened by the tolerance.
    const Triangle& tri = triangles_[triangle];
    const Point& a = points_[tri[0]];
    const Point& b = points_[tri[1]];
    const Point& c = points_[tri[2]];
    const Point e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Point e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const Point p{direction[1] * e2[2] - direction[2] * e2[1], direction[2] * e2[0] - direction[0] * e2[2],
                  direction[0] * e2[1] - direction[1] * e2[0]};
    const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    // The determinant vanishes when the segment runs parallel to the triangle's plane or the
    // triangle has no area. Its sign is not tested, so crossings from either side count.
    if (std::abs(det) < 1e-300)
        return false;
    const double inverse = 1.0 / det;
    const Point s{from[0] - a[0], from[1] - a[1], from[2] - a[2]};
    const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inverse;
    if (u < -tolerance || u > 1.0 + tolerance)
        return false;
    const Point q{s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    const double v = (direction[0] * q[0] + direction[1] * q[1] + direction[2] * q[2]) * inverse;
    if (v < -tolerance || u + v > 1.0 + tolerance)
        return false;
    t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inverse;
    return t >= 0.0 && t <= 1.0;
}

std::int64_t TriangleHitGrid::firstHit(const Point& from, const Point& to, double tolerance, double* hitParameter) const
{
    if (entries_.empty())
        return -1;
    const Point direction{to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    // Clip the segment (parameter 0..1) to the grid's box.
    double tEnter = 0.0;
    double tExit = 1.0;
    // Each axis narrows the range of t inside the box. For a slab from -1 to 11, a segment from -5
    // to 15 enters at 4/20 = 0.2 and leaves at 16/20 = 0.8.
    for (int a = 0; a < 3; ++a) {
        const double low = origin_[a];
        const double high = origin_[a] + dims_[a] * voxel_;
        if (std::abs(direction[a]) < 1e-300) {
            if (from[a] < low || from[a] > high)
                return -1;
            continue;
        }
        double t0 = (low - from[a]) / direction[a];
        double t1 = (high - from[a]) / direction[a];
        if (t0 > t1)
            std::swap(t0, t1);
        tEnter = std::max(tEnter, t0);
        tExit = std::min(tExit, t1);
    }
    if (tEnter > tExit)
        return -1;

    std::array<int, 3> cell{};
    std::array<int, 3> step{};
    std::array<double, 3> tNext{};
    std::array<double, 3> tDelta{};
    for (int a = 0; a < 3; ++a) {
        const double position = from[a] + tEnter * direction[a];
        // Entering through the high face gives an index equal to dims_, which the clamp brings
        // back to the last voxel.
        cell[a] = std::clamp(static_cast<int>((position - origin_[a]) / voxel_), 0, dims_[a] - 1);
        if (direction[a] > 0.0) {
            step[a] = 1;
            // Measured from `from`, not from the entry point, so it compares directly with tExit
            // and bestT. With origin 0, voxel 2, start 1 and direction 8, the first plane comes at
            // 0.125 and later ones every 0.25.
            tNext[a] = (origin_[a] + (cell[a] + 1) * voxel_ - from[a]) / direction[a];
            tDelta[a] = voxel_ / direction[a];
        } else if (direction[a] < 0.0) {
            step[a] = -1;
            tNext[a] = (origin_[a] + cell[a] * voxel_ - from[a]) / direction[a];
            tDelta[a] = -voxel_ / direction[a];
        } else {
            step[a] = 0;
            // An infinite parameter keeps the walk from stepping along this axis. For a
            // zero-length segment all three are infinite, and the loop ends after one voxel.
            tNext[a] = std::numeric_limits<double>::infinity();
            tDelta[a] = std::numeric_limits<double>::infinity();
        }
    }

    std::int64_t best = -1;
    double bestT = std::numeric_limits<double>::infinity();
    while (true) {
        const std::int64_t voxel = (static_cast<std::int64_t>(cell[2]) * dims_[1] + cell[1]) * dims_[0] + cell[0];
        for (std::int64_t e = firstEntry_[voxel]; e < firstEntry_[voxel + 1]; ++e) {
            const std::int64_t triangle = entries_[e];
            double t = 0.0;
            // A triangle listed in several voxels may be tested again, which gives the same t and
            // changes nothing.
            if (crossing(triangle, from, direction, tolerance, t) && (t < bestT || (t == bestT && triangle < best))) {
                bestT = t;
                best = triangle;
            }
        }
        const int axis = tNext[0] < tNext[1] ? (tNext[0] < tNext[2] ? 0 : 2) : (tNext[1] < tNext[2] ? 1 : 2);
        const double voxelExit = tNext[axis];
        // A hit beyond this voxel is kept but not yet final. If a large triangle is hit at 0.6 in
        // a voxel that ends at 0.3, the walk goes on, since another triangle may be crossed at
        // 0.4.
        if ((best >= 0 && bestT <= voxelExit) || voxelExit > tExit) {
            break;
        }
        cell[axis] += step[axis];
        if (cell[axis] < 0 || cell[axis] >= dims_[axis]) {
            break;
        }
        tNext[axis] += tDelta[axis];
    }
    if (best >= 0 && hitParameter) {
        *hitParameter = bestT;
    }
    return best;
}

} // namespace fendral::mesh
