#include "geometry/volume/OuterSkinUntangling.h"

#include "core/geometry/GridCellKey.h"
#include "geometry/volume/TriangleArrays.h"
#include "mesh/repair/ParallelPasses.h"
#include "mesh/repair/SelfIntersectionTest.h"

#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <numeric>
#include <unordered_set>
#include <utility>

namespace fendral::geometry::volume {

// Named, not anonymous: the unity build puts this file in one batch with others.
namespace untangling {

using Point = core::Vec3;
using Triangle = std::array<vtkIdType, 3>;

bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

// Rounds of relaxation, the rings of neighbours each takes round what still crosses, and the
// smoothing steps of each.
constexpr int kRounds = 8;
constexpr int kRingsOfRound[kRounds] = {2, 3, 4, 6, 8, 12, 16, 24};
constexpr int kStepsOfRound[kRounds] = {8, 10, 12, 16, 20, 24, 28, 32};
// Relaxation steps between two pushes of the points off the scan (the distance queries cost
// the most of a step).
constexpr int kStepsPerPush = 1;
// How far a step moves a point towards its neighbours' middle.
constexpr double kStepShare = 0.5;
// A round whose neighbourhood would take more than this share of the points is not run.
constexpr double kLargestRegionShare = 0.2;
// From this round on the points are evened out rather than their offsets.
constexpr int kBridgingFromRound = 3;
// Points relaxed per block of work on the pool.
constexpr vtkIdType kPointsPerBlock = 64;
// Shares of the progress: the first crossing test ends at the first, the scan's grid at the
// second; each round then takes half of what is left (most walls need two or three), its steps
// the first part of it and its crossing test the rest.
constexpr double kFirstTestShare = 0.15;
constexpr double kGridShare = 0.2;
constexpr double kRoundStepsShare = 0.6;

// Each point's neighbours over the triangles' edges, and its neighbours along open edges (where
// the skin ends: a rim point is evened out along its rim only, so the rim keeps its place on the
// scan's edge).
struct Neighbours {
    std::vector<std::size_t> offsets;
    std::vector<vtkIdType> all;
    std::vector<std::vector<vtkIdType>> alongRim; // empty for inner points
    std::vector<char> onRim;
};

// Linear in the triangles: each point's edge ends are filed by a counting pass (no sort of the
// whole surface's edges), then the few at each point sorted; an edge one triangle uses is a rim's.
Neighbours neighboursOf(std::size_t pointCount, const std::vector<Triangle>& triangles)
{
    Neighbours n;
    n.onRim.assign(pointCount, 0);
    n.alongRim.resize(pointCount);
    std::vector<std::size_t> start(pointCount + 1, 0);
    for (const Triangle& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            start[static_cast<std::size_t>(t[k]) + 1] += 2;
        }
    }
    for (std::size_t i = 0; i < pointCount; ++i) {
        start[i + 1] += start[i];
    }
    std::vector<vtkIdType> ends(start.back());
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (const Triangle& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            const auto p = static_cast<std::size_t>(t[k]);
            ends[next[p]++] = t[(k + 1) % 3];
            ends[next[p]++] = t[(k + 2) % 3];
        }
    }
    n.offsets.assign(pointCount + 1, 0);
    n.all.reserve(ends.size() / 2);
    for (std::size_t p = 0; p < pointCount; ++p) {
        const auto first = ends.begin() + static_cast<std::ptrdiff_t>(start[p]);
        const auto last = ends.begin() + static_cast<std::ptrdiff_t>(start[p + 1]);
        std::sort(first, last);
        for (auto i = first; i != last;) {
            auto j = i + 1;
            while (j != last && *j == *i) {
                ++j;
            }
            n.all.push_back(*i);
            if (j - i == 1) {
                n.onRim[p] = 1;
                n.alongRim[p].push_back(*i);
            }
            i = j;
        }
        n.offsets[p + 1] = n.all.size();
    }
    return n;
}

// Both skins in one surface: the inner points, then the outer ones; the inner triangles, then
// the outer ones on the outer points.
vtkSmartPointer<vtkPolyData> bothSkins(const std::vector<Point>& inner, const std::vector<Point>& outer,
                                       const std::vector<Triangle>& triangles)
{
    std::vector<Point> points;
    points.reserve(inner.size() + outer.size());
    points.insert(points.end(), inner.begin(), inner.end());
    points.insert(points.end(), outer.begin(), outer.end());
    std::vector<Triangle> cells;
    cells.reserve(triangles.size() * 2);
    cells.insert(cells.end(), triangles.begin(), triangles.end());
    const auto shift = static_cast<vtkIdType>(inner.size());
    for (const Triangle& t : triangles) {
        cells.push_back({t[0] + shift, t[1] + shift, t[2] + shift});
    }
    return polyDataFromTriangles(points, cells);
}

Point faceNormal(const std::vector<Point>& p, const Triangle& t)
{
    return core::cross(p[static_cast<std::size_t>(t[1])] - p[static_cast<std::size_t>(t[0])],
                       p[static_cast<std::size_t>(t[2])] - p[static_cast<std::size_t>(t[0])]);
}

// The crossing pairs of both skins the last test found, and the outer points as they stood then.
struct SkinTest {
    std::vector<std::int64_t> pairs;
    std::vector<Point> outer;
};

// Both skins' triangles as one list, the inner ones first (numbered as bothSkins numbers them).
struct BothSkinCells {
    const std::vector<Point>& inner;
    const std::vector<Point>& outer;
    const std::vector<Triangle>& triangles;
    std::size_t count; // triangles of one skin

    std::array<const Point*, 3> cornersOf(std::size_t cell) const
    {
        const bool isOuter = cell >= count;
        const std::vector<Point>& points = isOuter ? outer : inner;
        const Triangle& t = triangles[isOuter ? cell - count : cell];
        return {&points[static_cast<std::size_t>(t[0])], &points[static_cast<std::size_t>(t[1])],
                &points[static_cast<std::size_t>(t[2])]};
    }
    // Boxes widened well past the crossing test's own widening and its rounding to floats.
    // False for a corner not a number.
    bool boxOf(std::size_t cell, Point& low, Point& high) const
    {
        constexpr double kMargin = 0.01;
        const std::array<const Point*, 3> c = cornersOf(cell);
        bool finite = true;
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min({(*c[0])[a], (*c[1])[a], (*c[2])[a]}) - kMargin;
            high[a] = std::max({(*c[0])[a], (*c[1])[a], (*c[2])[a]}) + kMargin;
            finite = finite && std::isfinite(low[a]) && std::isfinite(high[a]);
        }
        return finite;
    }
};

// Where the moved outer triangles' boxes reach: cubes as wide as the widest moved box (each
// moved box reaches at most two a side, and two boxes that overlap share a cube either
// reaches), and over them a coarser grid of flags, at most about a million blocks, that lets
// most triangles pass without a look at the cubes.
class MovedReach {
public:
    MovedReach(const BothSkinCells& cells, const std::vector<char>& moved)
    {
        reachLow_ = Point{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::infinity()};
        reachHigh_ = reachLow_ * -1.0;
        for (std::size_t t = 0; t < cells.count; ++t) {
            if (!moved[t]) {
                continue;
            }
            Point low{};
            Point high{};
            if (!cells.boxOf(cells.count + t, low, high)) {
                continue; // the test passes it over
            }
            movedCells_.push_back(cells.count + t);
            for (int a = 0; a < 3; ++a) {
                side_ = std::max(side_, high[a] - low[a]);
                reachLow_[a] = std::min(reachLow_[a], low[a]);
                reachHigh_[a] = std::max(reachHigh_[a], high[a]);
            }
        }
        if (movedCells_.empty()) {
            return;
        }
        for (const std::size_t cell : movedCells_) {
            Point low{};
            Point high{};
            cells.boxOf(cell, low, high);
            forEachCube(low, high, [this](std::uint64_t key, bool) {
                reached_.insert(key);
                return false;
            });
        }
        block_ = 4.0 * side_;
        for (int a = 0; a < 3; ++a) {
            block_ = std::max(block_, (reachHigh_[a] - reachLow_[a]) / 100.0);
        }
        for (int a = 0; a < 3; ++a) {
            blocks_[a] = static_cast<std::int64_t>(std::floor((reachHigh_[a] - reachLow_[a]) / block_)) + 1;
        }
        reachedBlock_.assign(static_cast<std::size_t>(blocks_[0] * blocks_[1] * blocks_[2]), 0);
        for (const std::size_t cell : movedCells_) {
            Point low{};
            Point high{};
            cells.boxOf(cell, low, high);
            forEachBlock(low, high, [this](std::size_t b) {
                reachedBlock_[b] = 1;
                return false;
            });
        }
    }

    bool empty() const { return movedCells_.empty(); }

    // Whether a box may overlap a moved one's (a box too wide for the cubes is taken).
    bool reaches(const Point& low, const Point& high) const
    {
        for (int a = 0; a < 3; ++a) {
            if (high[a] < reachLow_[a] || low[a] > reachHigh_[a]) {
                return false;
            }
        }
        if (!forEachBlock(low, high, [this](std::size_t b) { return reachedBlock_[b] != 0; })) {
            return false;
        }
        return forEachCube(low, high, [this](std::uint64_t key, bool wide) { return wide || reached_.count(key) > 0; });
    }

private:
    std::int64_t cubeOf(double value, int axis) const
    {
        return static_cast<std::int64_t>(std::floor((value - reachLow_[axis]) / side_));
    }
    template <typename Visit> bool forEachCube(const Point& low, const Point& high, const Visit& visit) const
    {
        constexpr std::int64_t kMostCubes = 64;
        std::array<std::int64_t, 3> from{};
        std::array<std::int64_t, 3> to{};
        for (int a = 0; a < 3; ++a) {
            from[a] = cubeOf(low[a], a);
            to[a] = cubeOf(high[a], a);
        }
        if ((to[0] - from[0] + 1) * (to[1] - from[1] + 1) * (to[2] - from[2] + 1) > kMostCubes) {
            return visit(std::uint64_t{0}, true);
        }
        for (std::int64_t i = from[0]; i <= to[0]; ++i) {
            for (std::int64_t j = from[1]; j <= to[1]; ++j) {
                for (std::int64_t k = from[2]; k <= to[2]; ++k) {
                    if (visit(core::gridCellKey(i, j, k), false)) {
                        return true;
                    }
                }
            }
        }
        return false;
    }
    template <typename Visit> bool forEachBlock(const Point& low, const Point& high, const Visit& visit) const
    {
        std::array<std::int64_t, 3> from{};
        std::array<std::int64_t, 3> to{};
        for (int a = 0; a < 3; ++a) {
            from[a] = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((low[a] - reachLow_[a]) / block_)),
                                               0, blocks_[a] - 1);
            to[a] = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((high[a] - reachLow_[a]) / block_)),
                                             0, blocks_[a] - 1);
        }
        for (std::int64_t i = from[0]; i <= to[0]; ++i) {
            for (std::int64_t j = from[1]; j <= to[1]; ++j) {
                for (std::int64_t k = from[2]; k <= to[2]; ++k) {
                    if (visit(static_cast<std::size_t>((i * blocks_[1] + j) * blocks_[2] + k))) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    std::vector<std::size_t> movedCells_;
    Point reachLow_{};
    Point reachHigh_{};
    double side_ = 0.0;
    std::unordered_set<std::uint64_t> reached_;
    double block_ = 0.0;
    std::array<std::int64_t, 3> blocks_{};
    std::vector<char> reachedBlock_;
};

// The triangles of both skins, in their order, whose boxes may overlap a moved one's (a triangle
// with a corner not a number is taken, as the test decides on it).
std::vector<std::size_t> cellsNearMoved(const BothSkinCells& cells, const MovedReach& reach)
{
    std::vector<char> near(2 * cells.count, 0);
    mesh::forBlocks(0, static_cast<vtkIdType>(2 * cells.count), [&](vtkIdType first, vtkIdType last) {
        for (auto cell = static_cast<std::size_t>(first); cell < static_cast<std::size_t>(last); ++cell) {
            Point low{};
            Point high{};
            near[cell] = !cells.boxOf(cell, low, high) || reach.reaches(low, high);
        }
    });
    std::vector<std::size_t> taken;
    for (std::size_t cell = 0; cell < near.size(); ++cell) {
        if (near[cell]) {
            taken.push_back(cell);
        }
    }
    return taken;
}

// The crossing pairs among the taken triangles in which a moved outer one takes part, tested on
// the taken triangles' corners alone and numbered as bothSkins numbers them.
std::vector<std::int64_t> crossingsAmong(const BothSkinCells& skins, const std::vector<std::size_t>& taken,
                                         const std::vector<char>& moved, const std::function<void(int)>& tested,
                                         const std::atomic<bool>* cancel)
{
    const std::size_t count = skins.count;
    std::vector<vtkIdType> corners;
    corners.reserve(3 * taken.size());
    for (const std::size_t cell : taken) {
        const vtkIdType shift = cell >= count ? static_cast<vtkIdType>(skins.inner.size()) : 0;
        for (const vtkIdType p : skins.triangles[cell >= count ? cell - count : cell]) {
            corners.push_back(p + shift);
        }
    }
    std::vector<vtkIdType> used = corners;
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::vector<Point> points(used.size());
    for (std::size_t i = 0; i < used.size(); ++i) {
        const auto id = static_cast<std::size_t>(used[i]);
        points[i] = id < skins.inner.size() ? skins.inner[id] : skins.outer[id - skins.inner.size()];
    }
    std::vector<Triangle> cells(taken.size());
    std::vector<char> touching(taken.size(), 0);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            cells[i][c] =
                static_cast<vtkIdType>(std::lower_bound(used.begin(), used.end(), corners[3 * i + c]) - used.begin());
        }
        touching[i] = taken[i] >= count && moved[taken[i] - count];
    }
    std::vector<std::int64_t> pairs;
    mesh::detectSelfIntersectionsTouching(polyDataFromTriangles(points, cells), touching, &pairs, tested, cancel);
    for (std::int64_t& cell : pairs) {
        cell = static_cast<std::int64_t>(taken[static_cast<std::size_t>(cell)]);
    }
    return pairs;
}

// The crossing pairs of both skins (numbered as bothSkins numbers them) in which an outer
// triangle marked in moved takes part. Only the triangles whose boxes come near a moved one's
// go to the test, in their order (triangles whose boxes stand apart cannot cross, and the
// corners are compared by position, so the pairs are those of the whole of both skins): after
// a round that moved a few thousand points, neither skin is copied or filed whole again.
std::vector<std::int64_t> crossingsNearMoved(const std::vector<Point>& inner, const std::vector<Point>& outer,
                                             const std::vector<Triangle>& triangles, const std::vector<char>& moved,
                                             const std::function<void(int)>& tested, const std::atomic<bool>* cancel)
{
    const BothSkinCells cells{inner, outer, triangles, triangles.size()};
    const MovedReach reach(cells, moved);
    if (reach.empty()) {
        return {};
    }
    const std::vector<std::size_t> taken = cellsNearMoved(cells, reach);
    if (cancelled(cancel)) {
        return {};
    }
    return crossingsAmong(cells, taken, moved, tested, cancel);
}

// The outer points where the skins are tangled: the corners of every outer triangle in a
// crossing pair with an outer triangle or the scan side. Returns the crossing pairs that involve
// the outer skin; -1 once cancelled. turned (may be null) hears the outer triangles turned over
// against their scan triangle. last (the test before, when it was of these skins with only outer
// points moved since, or empty) hears this test: after it only the triangles at the points moved
// since are tested, the pairs of the others are the ones it found. A wall of no thickness
// somewhere (an outer triangle on its scan triangle, one pile of copies for the test) is tested
// whole every time.
std::int64_t tangledPoints(const std::vector<Point>& inner, const std::vector<Point>& outer,
                           const std::vector<Triangle>& triangles, std::vector<char>& seed, std::int64_t* turned,
                           const std::atomic<bool>* cancel, const std::function<void(int)>& tested, SkinTest& last)
{
    seed.assign(outer.size(), 0);
    std::vector<std::int64_t> pairs;
    if (last.outer.size() != outer.size()) {
        mesh::detectSelfIntersections(bothSkins(inner, outer, triangles), tested, &pairs, cancel);
    } else {
        const std::size_t outerFrom = triangles.size();
        std::vector<char> moved(outerFrom, 0);
        mesh::forBlocks(0, static_cast<vtkIdType>(outerFrom), [&](vtkIdType first, vtkIdType end) {
            for (auto t = static_cast<std::size_t>(first); t < static_cast<std::size_t>(end); ++t) {
                for (vtkIdType p : triangles[t]) {
                    if (outer[static_cast<std::size_t>(p)] != last.outer[static_cast<std::size_t>(p)]) {
                        moved[t] = 1;
                    }
                }
            }
        });
        pairs = crossingsNearMoved(inner, outer, triangles, moved, tested, cancel);
        for (std::size_t k = 0; k + 1 < last.pairs.size(); k += 2) {
            const auto movedCell = [&](std::int64_t cell) {
                return cell >= static_cast<std::int64_t>(outerFrom) &&
                       moved[static_cast<std::size_t>(cell) - outerFrom] != 0;
            };
            if (!movedCell(last.pairs[k]) && !movedCell(last.pairs[k + 1])) {
                pairs.push_back(last.pairs[k]);
                pairs.push_back(last.pairs[k + 1]);
            }
        }
    }
    if (cancelled(cancel)) {
        return -1;
    }
    const auto count = static_cast<std::int64_t>(triangles.size());
    std::int64_t involved = 0;
    const auto mark = [&](std::int64_t cell) {
        for (vtkIdType p : triangles[static_cast<std::size_t>(cell - count)]) {
            seed[static_cast<std::size_t>(p)] = 1;
        }
    };
    for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) {
        const std::int64_t a = pairs[k];
        const std::int64_t b = pairs[k + 1];
        if (a < count && b < count) {
            continue; // the scan crosses itself: not the wall's doing
        }
        ++involved;
        if (a >= count) {
            mark(a);
        }
        if (b >= count) {
            mark(b);
        }
        // An outer triangle through the scan: the outer points over that scan triangle too.
        for (const std::int64_t cell : {a, b}) {
            if (cell < count) {
                for (vtkIdType p : triangles[static_cast<std::size_t>(cell)]) {
                    seed[static_cast<std::size_t>(p)] = 1;
                }
            }
        }
    }
    // Outer triangles turned over against their scan triangle are counted, not relaxed: where
    // nothing crosses (a long rim's noisy last rows, say), evening them out folded the rows next
    // to the rim instead.
    if (turned) {
        std::int64_t turnedOver = 0;
        for (const Triangle& t : triangles) {
            if (core::dot(faceNormal(outer, t), faceNormal(inner, t)) < 0.0) {
                ++turnedOver;
            }
        }
        *turned = turnedOver;
    }
    last.pairs = std::move(pairs);
    last.outer = outer;
    return involved;
}

// The seeds and every point within rings steps of one over the edges.
std::vector<vtkIdType> grownRegion(const std::vector<char>& seed, const Neighbours& n, int rings)
{
    std::vector<char> in(seed.begin(), seed.end());
    std::vector<vtkIdType> region;
    for (std::size_t i = 0; i < seed.size(); ++i) {
        if (seed[i]) {
            region.push_back(static_cast<vtkIdType>(i));
        }
    }
    std::size_t front = 0;
    for (int ring = 0; ring < rings; ++ring) {
        const std::size_t end = region.size();
        for (std::size_t r = front; r < end; ++r) {
            const auto p = static_cast<std::size_t>(region[r]);
            for (std::size_t k = n.offsets[p]; k < n.offsets[p + 1]; ++k) {
                const auto q = static_cast<std::size_t>(n.all[k]);
                if (!in[q]) {
                    in[q] = 1;
                    region.push_back(static_cast<vtkIdType>(q));
                }
            }
        }
        front = end;
    }
    return region;
}

// The point of triangle abc nearest p (Ericson, Real-Time Collision Detection, 5.1.5).
Point closestOnTriangle(const Point& p, const Point& a, const Point& b, const Point& c)
{
    const Point ab = b - a;
    const Point ac = c - a;
    const Point ap = p - a;
    const double d1 = core::dot(ab, ap);
    const double d2 = core::dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0) {
        return a;
    }
    const Point bp = p - b;
    const double d3 = core::dot(ab, bp);
    const double d4 = core::dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) {
        return b;
    }
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        return a + ab * (d1 / (d1 - d3));
    }
    const Point cp = p - c;
    const double d5 = core::dot(ab, cp);
    const double d6 = core::dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) {
        return c;
    }
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        return a + ac * (d2 / (d2 - d6));
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    }
    const double denominator = 1.0 / (va + vb + vc);
    return a + ab * (vb * denominator) + ac * (vc * denominator);
}

// The scan side filed in a uniform grid of cells as wide as the thickest wall, each triangle
// under every cell its box overlaps (in the order of the triangles), so that the scan within a
// wall of a point lies in the 27 cells round it. The cells that hold a triangle are found in an
// open table by their keys. Each filing keeps its triangle's box, in 16-bit steps from its
// cell's corner and rounded outward, in rows of their own: a query measures a cell's boxes in
// a row (the thousand slivers of a scanner's fan in a few microseconds) and fetches the corners
// only of the few near enough. A triangle filed under several of the cells is looked at again
// in each: a second look finds it no nearer than the first, so the nearest found is the one a
// single look at each triangle gives. Built once for the relaxation; once built it is only
// read, so threads query it side by side.
class ScanGrid {
public:
    ScanGrid(const std::vector<Point>& inner, const std::vector<Triangle>& triangles, double cell)
        : inner_(inner)
        , triangles_(triangles)
    {
        low_ = inner.front();
        Point high = inner.front();
        for (const Point& p : inner) {
            for (int a = 0; a < 3; ++a) {
                low_[a] = std::min(low_[a], p[a]);
                high[a] = std::max(high[a], p[a]);
            }
        }
        // Cells few enough a side that their keys never wrap.
        double extent = 0.0;
        for (int a = 0; a < 3; ++a) {
            extent = std::max(extent, high[a] - low_[a]);
        }
        cell_ = std::max({cell, 1e-3, extent / 1e6});
        for (double& coordinate : low_) {
            coordinate -= 2.0 * cell_;
        }
        step_ = 3.0 * cell_ / kMostSteps;
        // Each triangle's cells counted, then filed at their places.
        const auto cellsOfTriangle = [&](std::size_t t, std::array<std::int64_t, 3>& from,
                                         std::array<std::int64_t, 3>& to) {
            for (int a = 0; a < 3; ++a) {
                double lo = inner[static_cast<std::size_t>(triangles[t][0])][a];
                double hi = lo;
                for (int c = 1; c < 3; ++c) {
                    const double v = inner[static_cast<std::size_t>(triangles[t][c])][a];
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
                from[a] = cellOf(lo, a);
                to[a] = cellOf(hi, a);
            }
        };
        const auto forEachCellOf = [&](std::size_t t, const auto& visit) {
            std::array<std::int64_t, 3> from{};
            std::array<std::int64_t, 3> to{};
            cellsOfTriangle(t, from, to);
            for (std::int64_t i = from[0]; i <= to[0]; ++i) {
                for (std::int64_t j = from[1]; j <= to[1]; ++j) {
                    for (std::int64_t k = from[2]; k <= to[2]; ++k) {
                        visit(key(i, j, k));
                    }
                }
            }
        };
        std::vector<std::size_t> filedBefore(triangles.size() + 1, 0);
        mesh::forBlocks(0, static_cast<vtkIdType>(triangles.size()), [&](vtkIdType first, vtkIdType last) {
            for (auto t = static_cast<std::size_t>(first); t < static_cast<std::size_t>(last); ++t) {
                std::size_t filed = 0;
                forEachCellOf(t, [&filed](std::uint64_t) { ++filed; });
                filedBefore[t + 1] = filed;
            }
        });
        std::partial_sum(filedBefore.begin(), filedBefore.end(), filedBefore.begin());
        std::vector<std::pair<std::uint64_t, std::uint32_t>> filed(filedBefore.back());
        mesh::forBlocks(0, static_cast<vtkIdType>(triangles.size()), [&](vtkIdType first, vtkIdType last) {
            for (auto t = static_cast<std::size_t>(first); t < static_cast<std::size_t>(last); ++t) {
                std::size_t at = filedBefore[t];
                forEachCellOf(t, [&](std::uint64_t k) { filed[at++] = {k, static_cast<std::uint32_t>(t)}; });
            }
        });
        vtkSMPTools::Sort(filed.begin(), filed.end());
        filings_.resize(filed.size());
        for (auto& row : low16_) {
            row.resize(filed.size());
        }
        for (auto& row : high16_) {
            row.resize(filed.size());
        }
        mesh::forBlocks(0, static_cast<vtkIdType>(filed.size()), [&](vtkIdType first, vtkIdType last) {
            for (auto f = static_cast<std::size_t>(first); f < static_cast<std::size_t>(last); ++f) {
                const std::uint32_t t = filed[f].second;
                filings_[f] = t;
                const std::array<std::int64_t, 3> at = cellOfKey(filed[f].first);
                for (std::size_t a = 0; a < 3; ++a) {
                    const double corner = low_[a] + static_cast<double>(at[a]) * cell_;
                    double lo = inner[static_cast<std::size_t>(triangles[t][0])][a];
                    double hi = lo;
                    for (std::size_t c = 1; c < 3; ++c) {
                        const double v = inner[static_cast<std::size_t>(triangles[t][c])][a];
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
                    // A step more either way than rounded: the box only ever grows.
                    low16_[a][f] = stepsOf(std::floor((lo - corner + cell_) / step_) - 1.0);
                    high16_[a][f] = stepsOf(std::ceil((hi - corner + cell_) / step_) + 1.0);
                }
            }
        });
        std::vector<std::uint64_t> keys;
        for (std::size_t f = 0; f < filed.size(); ++f) {
            if (f == 0 || filed[f].first != filed[f - 1].first) {
                keys.push_back(filed[f].first);
                starts_.push_back(f);
            }
        }
        starts_.push_back(filed.size());
        // The cells that hold a triangle in an open table of twice their number or more.
        while ((std::size_t{1} << tableBits_) < 2 * keys.size()) {
            ++tableBits_;
        }
        tableKeys_.assign(std::size_t{1} << tableBits_, kNoKey);
        tableBuckets_.resize(tableKeys_.size());
        for (std::size_t b = 0; b < keys.size(); ++b) {
            std::size_t slot = slotOf(keys[b]);
            while (tableKeys_[slot] != kNoKey) {
                slot = (slot + 1) & (tableKeys_.size() - 1);
            }
            tableKeys_[slot] = keys[b];
            tableBuckets_[slot] = static_cast<std::uint32_t>(b);
        }
    }

    // The nearest point of the scan side within radius (at most the grid's cell) of p: true
    // with it and its squared distance, false when none is that near.
    bool nearest(const Point& p, double radius, Point& closest, double& distance2) const
    {
        distance2 = radius * radius;
        bool found = false;
        // The boxes are measured in floats: one whose distance lies this far past the nearest
        // so far may still be as near (rounding) and is measured exactly.
        const double slack = 1e-4 * cell_ * cell_;
        const auto stepF = static_cast<float>(step_);
        const auto cellF = static_cast<float>(cell_);
        const std::int64_t ci = cellOf(p[0], 0);
        const std::int64_t cj = cellOf(p[1], 1);
        const std::int64_t ck = cellOf(p[2], 2);
        std::array<float, kRow> boxDistance2{};
        for (std::int64_t i = ci - 1; i <= ci + 1; ++i) {
            for (std::int64_t j = cj - 1; j <= cj + 1; ++j) {
                for (std::int64_t k = ck - 1; k <= ck + 1; ++k) {
                    std::size_t from = 0;
                    std::size_t to = 0;
                    if (!filingsAt(i, j, k, from, to)) {
                        continue;
                    }
                    // p from the cell's corner: within a cell of the cell, where the boxes' steps reach.
                    const std::array<std::int64_t, 3> at{i, j, k};
                    std::array<float, 3> q{};
                    for (std::size_t a = 0; a < 3; ++a) {
                        q[a] = static_cast<float>(p[a] - (low_[a] + static_cast<double>(at[a]) * cell_));
                    }
                    for (std::size_t row = from; row < to; row += kRow) {
                        const std::size_t n = std::min(kRow, to - row);
                        // The nearest so far only comes nearer in the row: a row of boxes none
                        // of which is within it now holds no nearer triangle.
                        const auto within = static_cast<float>(distance2 + slack);
                        int near = 0;
                        for (std::size_t r = 0; r < n; ++r) {
                            float sum = 0.0f;
                            for (std::size_t a = 0; a < 3; ++a) {
                                const float low = static_cast<float>(low16_[a][row + r]) * stepF - cellF;
                                const float high = static_cast<float>(high16_[a][row + r]) * stepF - cellF;
                                const float outside = std::max(std::max(low - q[a], q[a] - high), 0.0f);
                                sum += outside * outside;
                            }
                            boxDistance2[r] = sum;
                            near += sum <= within ? 1 : 0;
                        }
                        if (near == 0) {
                            continue;
                        }
                        for (std::size_t r = 0; r < n; ++r) {
                            // No nearer than its box: a triangle whose box is not nearer than
                            // the nearest found so far cannot be nearer either.
                            if (static_cast<double>(boxDistance2[r]) > distance2 + slack) {
                                continue;
                            }
                            const Triangle& t = triangles_[filings_[row + r]];
                            const Point c = closestOnTriangle(p, inner_[static_cast<std::size_t>(t[0])],
                                                              inner_[static_cast<std::size_t>(t[1])],
                                                              inner_[static_cast<std::size_t>(t[2])]);
                            const Point d = c - p;
                            const double d2 = core::dot(d, d);
                            if (d2 < distance2) {
                                distance2 = d2;
                                closest = c;
                                found = true;
                            }
                        }
                    }
                }
            }
        }
        return found;
    }

private:
    // The steps of a box's side from a cell below its cell's corner to a cell above its far one.
    static constexpr double kMostSteps = 65535.0;
    // Boxes measured in one go.
    static constexpr std::size_t kRow = 64;
    // No cell has this key (a key has 63 bits).
    static constexpr std::uint64_t kNoKey = ~std::uint64_t{0};

    static std::uint16_t stepsOf(double steps)
    {
        return static_cast<std::uint16_t>(std::clamp(steps, 0.0, kMostSteps));
    }
    std::int64_t cellOf(double value, int axis) const
    {
        return static_cast<std::int64_t>(std::floor((value - low_[axis]) / cell_));
    }
    static std::uint64_t key(std::int64_t i, std::int64_t j, std::int64_t k) { return core::gridCellKey(i, j, k); }
    static std::array<std::int64_t, 3> cellOfKey(std::uint64_t key)
    {
        constexpr std::uint64_t mask = (std::uint64_t{1} << 21) - 1;
        return {static_cast<std::int64_t>((key >> 42) & mask), static_cast<std::int64_t>((key >> 21) & mask),
                static_cast<std::int64_t>(key & mask)};
    }
    std::size_t slotOf(std::uint64_t key) const
    {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - tableBits_));
    }
    // The filings of a cell, false when it holds none.
    bool filingsAt(std::int64_t i, std::int64_t j, std::int64_t k, std::size_t& from, std::size_t& to) const
    {
        const std::uint64_t wanted = key(i, j, k);
        for (std::size_t slot = slotOf(wanted);; slot = (slot + 1) & (tableKeys_.size() - 1)) {
            if (tableKeys_[slot] == wanted) {
                const std::size_t bucket = tableBuckets_[slot];
                from = starts_[bucket];
                to = starts_[bucket + 1];
                return true;
            }
            if (tableKeys_[slot] == kNoKey) {
                return false;
            }
        }
    }

    const std::vector<Point>& inner_;
    const std::vector<Triangle>& triangles_;
    double cell_ = 1e-3;
    double step_ = 0.0;
    Point low_{};
    // The triangles filed cell after cell, their boxes' sides in steps, each axis in a row of
    // its own, where each cell's filings start, and each cell's place in that order by its key.
    std::vector<std::uint32_t> filings_;
    std::array<std::vector<std::uint16_t>, 3> low16_;
    std::array<std::vector<std::uint16_t>, 3> high16_;
    std::vector<std::size_t> starts_;
    int tableBits_ = 1;
    std::vector<std::uint64_t> tableKeys_;
    std::vector<std::uint32_t> tableBuckets_;
};

// Moves p out along `along` (a unit vector: the way its point was grown) until it lies `wall`
// from the nearest point of the scan side, when it is nearer; pushed along the way the skin
// grows, neighbouring points move alike and the skin keeps its order. Two passes: the first
// push may bring it near another part of the scan.
void keepOffTheScan(const ScanGrid& scan, double wall, const Point& along, Point& p)
{
    for (int pass = 0; pass < 2; ++pass) {
        Point c{};
        double distance2 = 0.0;
        if (!scan.nearest(p, wall, c, distance2) || distance2 >= wall * wall * (1.0 - 1e-9)) {
            return;
        }
        // |p + s along - c| = wall, the larger root: s = -b + sqrt(b^2 + wall^2 - |p - c|^2).
        const double b = core::dot(p - c, along);
        const double s = -b + std::sqrt(std::max(0.0, b * b + wall * wall - distance2));
        p = p + along * s;
    }
}

// The rims of holes shorter round than this are watched for twists.
constexpr double kSmallRimMm = 30.0;

// The rims of the holes shorter round than kSmallRimMm, each as its points in order.
std::vector<std::vector<std::size_t>> smallRimsOf(const std::vector<Point>& inner, const Neighbours& n)
{
    std::vector<std::vector<std::size_t>> rims;
    std::vector<char> visited(inner.size(), 0);
    for (std::size_t start = 0; start < inner.size(); ++start) {
        if (!n.onRim[start] || visited[start]) {
            continue;
        }
        std::vector<std::size_t> loop;
        double perimeter = 0.0;
        std::size_t at = start;
        for (bool more = true; more;) {
            visited[at] = 1;
            loop.push_back(at);
            more = false;
            for (vtkIdType q : n.alongRim[at]) {
                const auto next = static_cast<std::size_t>(q);
                if (!visited[next]) {
                    perimeter += core::distance(inner[at], inner[next]);
                    at = next;
                    more = true;
                    break;
                }
            }
        }
        perimeter += core::distance(inner[at], inner[start]);
        if (loop.size() >= 3 && perimeter < kSmallRimMm) {
            rims.push_back(std::move(loop));
        }
    }
    return rims;
}

// Round a hole of a few millimetres the normals, averaged over about the wall's reach, still
// lean this way and that by more than the hole is wide: its outer rim, grown along them, twists
// (seen along the way the rim grows, an edge of it runs back against its scan edge) and the rim
// strip would cross itself there, though neither skin does. Marks the points of each twisted
// rim as seeds; returns how many rims are twisted.
std::int64_t markTwistedRims(const std::vector<Point>& inner, const std::vector<Point>& outer,
                             const std::vector<std::vector<std::size_t>>& rims, std::vector<char>& seed)
{
    std::int64_t twisted = 0;
    for (const std::vector<std::size_t>& loop : rims) {
        Point mean{0.0, 0.0, 0.0};
        for (std::size_t p : loop) {
            mean = mean + core::normalized(outer[p] - inner[p]);
        }
        if (core::normalizeInPlace(mean) <= 1e-9) {
            continue;
        }
        const auto across = [&mean](const Point& v) { return v - mean * core::dot(v, mean); };
        bool twist = false;
        for (std::size_t k = 0; k < loop.size() && !twist; ++k) {
            const std::size_t a = loop[k];
            const std::size_t b = loop[(k + 1) % loop.size()];
            twist = core::dot(across(inner[b] - inner[a]), across(outer[b] - outer[a])) <= 0.0;
        }
        if (twist) {
            ++twisted;
            for (std::size_t p : loop) {
                seed[p] = 1;
            }
        }
    }
    return twisted;
}

// Rising shares only, one at a time: the crossing tests report from the pool's threads.
class RisingShare {
public:
    RisingShare(const std::function<void(double)>& progress, const std::atomic<bool>* cancel)
        : progress_(progress)
        , cancel_(cancel)
    { }
    void reach(double share)
    {
        if (!progress_) {
            return;
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        if (share > reached_ && !cancelled(cancel_)) {
            reached_ = share;
            progress_(std::min(share, 1.0));
        }
    }
    // Reports a test's percentages as the span from one share to another.
    std::function<void(int)> span(double from, double to)
    {
        if (!progress_) {
            return {};
        }
        return [this, from, to](int percent) { reach(from + (to - from) * std::clamp(percent, 0, 100) / 100.0); };
    }

private:
    const std::function<void(double)>& progress_;
    const std::atomic<bool>* cancel_;
    std::mutex mutex_;
    double reached_ = 0.0;
};

} // namespace untangling

OuterSkinUntangling untangleOuterSkin(const std::vector<core::Vec3>& inner,
                                      const std::vector<std::array<vtkIdType, 3>>& triangles,
                                      std::vector<core::Vec3>& outer, const std::vector<double>& wall,
                                      const std::atomic<bool>* cancel, const std::function<void(double)>& progress)
{
    using namespace untangling;
    OuterSkinUntangling result;
    if (inner.empty() || triangles.empty() || outer.size() != inner.size() || wall.size() != inner.size() ||
        cancelled(cancel)) {
        return result;
    }
    const Neighbours neighbours = neighboursOf(inner.size(), triangles);
    const std::vector<std::vector<std::size_t>> smallRims = smallRimsOf(inner, neighbours);
    std::vector<char> seed;
    RisingShare share(progress, cancel);
    // The later tests look again only where the relaxation moved points: of no wall's thickness
    // somewhere, every test is whole (the last test is then left empty each time).
    const bool thickEverywhere = std::all_of(wall.begin(), wall.end(), [](double w) { return w > 0.0; });
    SkinTest last;
    std::int64_t crossing = tangledPoints(inner, outer, triangles, seed, &result.turnedTrianglesBefore, cancel,
                                          share.span(0.0, kFirstTestShare), last);
    if (crossing < 0) {
        return result;
    }
    // Tangles: the crossing pairs, and the small rims twisted.
    std::int64_t tangles = crossing + markTwistedRims(inner, outer, smallRims, seed);
    result.crossingPairsBefore = crossing;
    result.crossingPairsAfter = crossing;
    if (tangles == 0 && std::none_of(seed.begin(), seed.end(), [](char s) { return s != 0; })) {
        return result;
    }
    const std::vector<Point> asGrown = outer;
    std::vector<Point> grownAlong(outer.size());
    for (std::size_t i = 0; i < outer.size(); ++i) {
        grownAlong[i] = core::normalized(outer[i] - inner[i]);
    }
    const ScanGrid scan(inner, triangles, *std::max_element(wall.begin(), wall.end()));
    share.reach(kGridShare);
    std::vector<Point> best = outer;
    std::int64_t bestCrossing = crossing;
    std::int64_t bestTangles = tangles;
    for (int round = 0; round < kRounds; ++round) {
        const std::vector<vtkIdType> region = grownRegion(seed, neighbours, kRingsOfRound[round]);
        // Tangled all over: the relaxation would rebuild the wall, not mend folds; what is left
        // is for the mending of the closed solid.
        if (round > 0 && static_cast<double>(region.size()) > kLargestRegionShare * static_cast<double>(inner.size())) {
            break;
        }
        const double roundFrom = 1.0 - (1.0 - kGridShare) * std::pow(0.5, round);
        const double roundTo = 1.0 - (1.0 - kGridShare) * std::pow(0.5, round + 1);
        const double stepsTo = roundFrom + kRoundStepsShare * (roundTo - roundFrom);
        std::vector<Point> next(region.size());
        for (int step = 0; step < kStepsOfRound[round]; ++step) {
            if (cancelled(cancel)) {
                outer = asGrown;
                return result;
            }
            // The first rounds even out how far and which way each point was grown (the skin
            // keeps the scan's shape: a steep facet turned over by the offset turns back); the
            // later ones even out the points themselves, which bridges a crease or a groove.
            // Each step reads the skin as the last one left it and writes its points after, so
            // the points are relaxed side by side and the skin does not depend on the thread count.
            const bool bridging = round >= kBridgingFromRound;
            const auto size = static_cast<vtkIdType>(region.size());
            mesh::forBlocks(0, size, kPointsPerBlock, [&](vtkIdType first, vtkIdType last) {
                for (auto r = static_cast<std::size_t>(first); r < static_cast<std::size_t>(last); ++r) {
                    const auto p = static_cast<std::size_t>(region[r]);
                    if (neighbours.onRim[p] && bridging) {
                        next[r] = outer[p];
                        continue;
                    }
                    Point middle{0.0, 0.0, 0.0};
                    std::size_t count = 0;
                    for (std::size_t k = neighbours.offsets[p]; k < neighbours.offsets[p + 1]; ++k) {
                        const auto j = static_cast<std::size_t>(neighbours.all[k]);
                        middle = middle + (bridging ? outer[j] : outer[j] - inner[j]);
                        ++count;
                    }
                    const Point own = bridging ? outer[p] : outer[p] - inner[p];
                    const Point evened =
                        count == 0 ? own : own + (middle * (1.0 / static_cast<double>(count)) - own) * kStepShare;
                    next[r] = bridging ? evened : inner[p] + evened;
                }
            });
            // Kept off the scan after every step (kStepsPerPush): pushed only every few, the
            // relaxed skin of a helmet came out elsewhere and a vent cut through it failed.
            const bool push = (step + 1) % kStepsPerPush == 0 || step + 1 == kStepsOfRound[round];
            mesh::forBlocks(0, size, kPointsPerBlock, [&](vtkIdType first, vtkIdType last) {
                for (auto r = static_cast<std::size_t>(first); r < static_cast<std::size_t>(last); ++r) {
                    const auto p = static_cast<std::size_t>(region[r]);
                    outer[p] = next[r];
                    if (push) {
                        keepOffTheScan(scan, wall[p], grownAlong[p], outer[p]);
                    }
                }
            });
            share.reach(roundFrom + (stepsTo - roundFrom) * (step + 1) / kStepsOfRound[round]);
        }
        ++result.rounds;
        if (!thickEverywhere) {
            last = SkinTest{};
        }
        crossing = tangledPoints(inner, outer, triangles, seed, nullptr, cancel, share.span(stepsTo, roundTo), last);
        if (crossing < 0) {
            outer = asGrown;
            return result;
        }
        tangles = crossing + markTwistedRims(inner, outer, smallRims, seed);
        // As few tangles as before: the more relaxed skin is taken.
        if (tangles <= bestTangles) {
            best = outer;
            bestCrossing = crossing;
            bestTangles = tangles;
        }
        // No crossing left: a small rim still twisted is left to the rim strip and the mending
        // after it (relaxed further, the neighbourhood only grew and crossed elsewhere).
        if (tangles == 0 || (crossing == 0 && round >= 1)) {
            break;
        }
        // Where it still crosses, the next round takes a wider neighbourhood of it.
    }
    outer = best;
    result.crossingPairsAfter = bestCrossing;
    for (std::size_t i = 0; i < outer.size(); ++i) {
        if (outer[i] != asGrown[i]) {
            ++result.pointsMoved;
        }
    }
    return result;
}

} // namespace fendral::geometry::volume
