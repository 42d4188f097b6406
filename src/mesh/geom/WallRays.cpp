#include "mesh/geom/WallRays.h"

#include "mesh/geom/PointAdjacency.h"
#include "mesh/geom/TriangleHitGrid.h"
#include "mesh/holes/CellPointIteration.h"
#include "mesh/repair/ParallelPasses.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fendral::mesh {

namespace {

constexpr std::int64_t kRayBudget = 40000;
constexpr std::int64_t kRaysBetweenStopLooks = 64;
// The ray starts this far inside its triangle, so it cannot meet the triangle itself.
constexpr double kRayStartMm = 1e-3;
// The far side of the wall faces within about 18 degrees of the way the ray runs: the two
// skins of a wall are parallel there, while a ray from a rounded rim meets a skin aslant.
constexpr double kFarSideFacing = -0.95;

// A ray runs along the skin's normal averaged over this radius: a rough skin's triangles tilt
// by tens of degrees, and a ray along a tilted triangle's own normal crosses the wall aslant.
constexpr double kNormalRadiusMm = 1.0;

// Triangles turned further than about 60 degrees from the start (a rim's face, the other skin)
// stay out of its average, as do the triangles reached only through them.
constexpr double kSameSideFacing = 0.5;

// A wall sample runs from one skin to the other, and a skin is a sheet wider than the wall is
// thick: beside each end of a sample, at its length off in kSkinProbes directions, at least
// kSkinProbesMet of them find the skin facing as that end does. A ray from a vent's side runs
// along the wall instead, across the bridge to the next vent, and ends on that vent's side,
// parallel to its start: beside its ends lie the vents and the air over and under the skins.
constexpr int kSkinProbes = 4;
constexpr int kSkinProbesMet = 3;

using Point = TriangleHitGrid::Point;

double dot(const Point& a, const Point& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The unit normal of the triangle's winding; zero for a triangle without area.
Point windingNormal(const std::vector<Point>& points, const TriangleHitGrid::Triangle& t)
{
    const Point& a = points[static_cast<std::size_t>(t[0])];
    const Point& b = points[static_cast<std::size_t>(t[1])];
    const Point& c = points[static_cast<std::size_t>(t[2])];
    const Point u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Point v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    Point n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(dot(n, n));
    if (length < 1e-12) {
        return {0.0, 0.0, 0.0};
    }
    return {n[0] / length, n[1] / length, n[2] / length};
}

double at(const std::vector<double>& sorted, double share)
{
    const std::size_t index = static_cast<std::size_t>(std::floor(share * static_cast<double>(sorted.size() - 1)));
    return sorted[index];
}

Point centroid(const std::vector<Point>& points, const TriangleHitGrid::Triangle& t)
{
    Point c{0.0, 0.0, 0.0};
    for (const std::int64_t corner : t) {
        const Point& p = points[static_cast<std::size_t>(corner)];
        for (std::size_t a = 0; a < 3; ++a) {
            c[a] += p[a] / 3.0;
        }
    }
    return c;
}

// The triangles one average has met: an open-addressed table, emptied per average; far
// cheaper than a node-based set for the hundred or so triangles within the radius.
class SeenTriangles {
public:
    void clear()
    {
        slots_.assign(std::max<std::size_t>(slots_.size(), 256), -1);
        size_ = 0;
    }
    // True when t was not met before.
    bool insert(std::int64_t t)
    {
        if (2 * (size_ + 1) > slots_.size()) {
            grow();
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash(t) & mask;; i = (i + 1) & mask) {
            if (slots_[i] == t) {
                return false;
            }
            if (slots_[i] < 0) {
                slots_[i] = t;
                ++size_;
                return true;
            }
        }
    }

private:
    static std::size_t hash(std::int64_t t) { return static_cast<std::size_t>(t) * 0x9E3779B97F4A7C15ull >> 20; }
    void grow()
    {
        std::vector<std::int64_t> old(2 * slots_.size(), -1);
        old.swap(slots_);
        size_ = 0;
        for (const std::int64_t t : old) {
            if (t >= 0) {
                insert(t);
            }
        }
    }
    std::vector<std::int64_t> slots_;
    std::size_t size_ = 0;

public:
    // The triangles still to expand, kept here to reuse its storage.
    std::vector<std::int64_t> front;
};

// The area-weighted normal of the triangles reached from `seed` across shared corners whose
// middles lie within kNormalRadiusMm of the seed's middle, leaving out those turned away from
// the seed (a rim's face, the other skin past it). The seed's own normal where nothing else is reached.
Point averagedNormal(std::int64_t seed, const std::vector<Point>& points,
                     const std::vector<TriangleHitGrid::Triangle>& triangles, const std::vector<Point>& normals,
                     const std::vector<double>& areas, const PointCellIncidence& around, SeenTriangles& seen)
{
    const Point& own = normals[static_cast<std::size_t>(seed)];
    const Point middle = centroid(points, triangles[static_cast<std::size_t>(seed)]);
    seen.clear();
    seen.insert(seed);
    std::vector<std::int64_t>& front = seen.front;
    front.assign(1, seed);
    Point sum{0.0, 0.0, 0.0};
    while (!front.empty()) {
        const std::int64_t t = front.back();
        front.pop_back();
        const Point& n = normals[static_cast<std::size_t>(t)];
        if (dot(n, own) < kSameSideFacing) {
            continue;
        }
        for (std::size_t a = 0; a < 3; ++a) {
            sum[a] += areas[static_cast<std::size_t>(t)] * n[a];
        }
        for (const std::int64_t corner : triangles[static_cast<std::size_t>(t)]) {
            for (const vtkIdType* k = around.cellsBegin(corner); k != around.cellsEnd(corner); ++k) {
                const std::int64_t next = *k;
                if (!seen.insert(next)) {
                    continue;
                }
                const Point m = centroid(points, triangles[static_cast<std::size_t>(next)]);
                const Point d{m[0] - middle[0], m[1] - middle[1], m[2] - middle[2]};
                if (dot(d, d) <= kNormalRadiusMm * kNormalRadiusMm) {
                    front.push_back(next);
                }
            }
        }
    }
    const double length = std::sqrt(dot(sum, sum));
    if (length < 1e-12) {
        return own;
    }
    return {sum[0] / length, sum[1] / length, sum[2] / length};
}

// Whether the surface at `end`, facing `facing` (a unit vector), spreads `reach` round it as a
// skin does: kSkinProbesMet of the kSkinProbes segments along `facing`, reach off `end` and
// reaching as far above and below it, first meet a triangle facing within 60 degrees of it.
bool spreadsAsASkin(const Point& end, const Point& facing, double reach, const TriangleHitGrid& grid,
                    const std::vector<Point>& normals)
{
    // Two directions across `facing`, from the axis least along it.
    Point axis{0.0, 0.0, 0.0};
    std::size_t least = 0;
    for (std::size_t a = 1; a < 3; ++a) {
        if (std::abs(facing[a]) < std::abs(facing[least])) {
            least = a;
        }
    }
    axis[least] = 1.0;
    const double along = dot(axis, facing);
    Point u{axis[0] - along * facing[0], axis[1] - along * facing[1], axis[2] - along * facing[2]};
    const double length = std::sqrt(dot(u, u));
    for (double& c : u) {
        c /= length;
    }
    const Point v{facing[1] * u[2] - facing[2] * u[1], facing[2] * u[0] - facing[0] * u[2],
                  facing[0] * u[1] - facing[1] * u[0]};
    const double sides[kSkinProbes][2] = {{1.0, 0.0}, {-1.0, 0.0}, {0.0, 1.0}, {0.0, -1.0}};
    int met = 0;
    for (int k = 0; k < kSkinProbes; ++k) {
        Point from{};
        Point to{};
        for (std::size_t a = 0; a < 3; ++a) {
            const double beside = end[a] + reach * (sides[k][0] * u[a] + sides[k][1] * v[a]);
            from[a] = beside + reach * facing[a];
            to[a] = beside - reach * facing[a];
        }
        const std::int64_t hit = grid.firstHit(from, to, 1e-9);
        if (hit >= 0 && dot(normals[static_cast<std::size_t>(hit)], facing) >= kSameSideFacing) {
            ++met;
        }
    }
    return met >= kSkinProbesMet;
}

} // namespace

WallRayFigures measureWallByRays(vtkPolyData* solid, double probeDepthMm, const std::vector<bool>& startCells,
                                 const std::atomic<bool>* cancel, double thinPatchFloorMm)
{
    const auto stopped = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    WallRayFigures figures;
    if (!solid || !solid->GetPoints() || !solid->GetPolys() || probeDepthMm <= 0.0) {
        return figures;
    }
    vtkPoints* meshPoints = solid->GetPoints();
    std::vector<Point> points(static_cast<std::size_t>(meshPoints->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < meshPoints->GetNumberOfPoints(); ++i) {
        meshPoints->GetPoint(i, points[static_cast<std::size_t>(i)].data());
    }
    std::vector<TriangleHitGrid::Triangle> triangles;
    triangles.reserve(static_cast<std::size_t>(solid->GetPolys()->GetNumberOfCells()));
    // The triangles rays may start from.
    std::vector<std::int64_t> starts;
    starts.reserve(triangles.capacity());
    std::size_t cell = 0;
    forEachCell(solid->GetPolys(), [&](vtkIdType size, const vtkIdType* corners) {
        const bool start = startCells.empty() || (cell < startCells.size() && startCells[cell]);
        for (vtkIdType k = 1; k + 1 < size; ++k) {
            if (start) {
                starts.push_back(static_cast<std::int64_t>(triangles.size()));
            }
            triangles.push_back({corners[0], corners[k], corners[k + 1]});
        }
        ++cell;
    });
    if (starts.empty() || stopped()) {
        return figures;
    }
    std::vector<Point> normals(triangles.size());
    std::vector<double> areas(triangles.size());
    mesh::forBlocks(0, static_cast<std::int64_t>(triangles.size()), [&](std::int64_t first, std::int64_t last) {
        for (auto t = static_cast<std::size_t>(first); t < static_cast<std::size_t>(last); ++t) {
            normals[t] = windingNormal(points, triangles[t]);
            const Point& a = points[static_cast<std::size_t>(triangles[t][0])];
            const Point& b = points[static_cast<std::size_t>(triangles[t][1])];
            const Point& c = points[static_cast<std::size_t>(triangles[t][2])];
            const Point u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const Point v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const Point n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            areas[t] = 0.5 * std::sqrt(dot(n, n));
        }
    });
    if (stopped()) {
        return figures;
    }
    const PointCellIncidence around = buildPointCellIncidence(static_cast<vtkIdType>(points.size()), triangles);
    if (stopped()) {
        return figures;
    }
    const TriangleHitGrid grid(points, triangles);
    if (stopped()) {
        return figures;
    }

    // One slot per ray, read in triangle order afterwards.
    enum class Ray : unsigned char { none, wall, layered };
    struct RaySample {
        Ray kind = Ray::none;
        double lengthMm = 0.0;
    };
    const auto count = static_cast<std::int64_t>(starts.size());
    const std::int64_t stride = std::max<std::int64_t>(1, (count + kRayBudget - 1) / kRayBudget);
    const std::int64_t rays = (count + stride - 1) / stride;
    std::vector<RaySample> samples(static_cast<std::size_t>(rays));
    mesh::forBlocks(0, rays, [&](std::int64_t first, std::int64_t last) {
        SeenTriangles seen;
        for (std::int64_t r = first; r < last; ++r) {
            if ((r - first) % kRaysBetweenStopLooks == 0 && stopped()) {
                return;
            }
            const auto t = static_cast<std::size_t>(starts[static_cast<std::size_t>(r * stride)]);
            if (dot(normals[t], normals[t]) == 0.0) {
                continue;
            }
            const Point n =
                averagedNormal(static_cast<std::int64_t>(t), points, triangles, normals, areas, around, seen);
            Point from = centroid(points, triangles[t]);
            Point to{};
            for (std::size_t a = 0; a < 3; ++a) {
                from[a] -= kRayStartMm * n[a];
                to[a] = from[a] - probeDepthMm * n[a];
            }
            double along = 0.0;
            const std::int64_t hit = grid.firstHit(from, to, 1e-9, &along);
            if (hit < 0) {
                continue;
            }
            const Point farSide = averagedNormal(hit, points, triangles, normals, areas, around, seen);
            const double facing = dot(farSide, n);
            RaySample& sample = samples[static_cast<std::size_t>(r)];
            if (facing > 0.0) {
                sample.kind = Ray::layered;
            } else if (facing < kFarSideFacing) {
                const double length = kRayStartMm + along * probeDepthMm;
                Point exit{};
                for (std::size_t a = 0; a < 3; ++a) {
                    exit[a] = from[a] + along * (to[a] - from[a]);
                }
                if (spreadsAsASkin(centroid(points, triangles[t]), n, length, grid, normals) &&
                    spreadsAsASkin(exit, farSide, length, grid, normals)) {
                    sample.kind = Ray::wall;
                    sample.lengthMm = length;
                }
            }
        }
    });
    if (stopped()) {
        return figures;
    }
    std::vector<double> lengths;
    lengths.reserve(samples.size());
    for (const RaySample& sample : samples) {
        if (sample.kind == Ray::wall) {
            lengths.push_back(sample.lengthMm);
        } else if (sample.kind == Ray::layered) {
            ++figures.layeredRays;
        }
    }
    figures.samples = static_cast<std::int32_t>(lengths.size());
    if (lengths.empty()) {
        return figures;
    }
    std::sort(lengths.begin(), lengths.end());
    figures.thinnestMm = lengths.front();
    figures.percentile5Mm = at(lengths, 0.05);
    figures.medianMm = at(lengths, 0.5);
    figures.percentile95Mm = at(lengths, 0.95);
    const auto floor = std::lower_bound(lengths.begin(), lengths.end(), thinPatchFloorMm);
    if (lengths.end() - floor >= WallRayFigures::kThinPatchRays) {
        figures.thinPatchMm = *(floor + (WallRayFigures::kThinPatchRays - 1));
    }
    return figures;
}

} // namespace fendral::mesh
