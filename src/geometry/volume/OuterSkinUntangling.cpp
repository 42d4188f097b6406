#include "geometry/volume/OuterSkinUntangling.h"

#include "geometry/volume/TriangleArrays.h"
#include "mesh/repair/SelfIntersectionTest.h"

#include <vtkGenericCell.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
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
// How far a step moves a point towards its neighbours' middle.
constexpr double kStepShare = 0.5;
// A round whose neighbourhood would take more than this share of the points is not run.
constexpr double kLargestRegionShare = 0.2;
// From this round on the points are evened out rather than their offsets.
constexpr int kBridgingFromRound = 3;

// Each point's neighbours over the triangles' edges, and its neighbours along open edges (where
// the skin ends: a rim point is evened out along its rim only, so the rim keeps its place on the
// scan's edge).
struct Neighbours {
    std::vector<std::size_t> offsets;
    std::vector<vtkIdType> all;
    std::vector<std::vector<vtkIdType>> alongRim; // empty for inner points
    std::vector<char> onRim;
};

Neighbours neighboursOf(std::size_t pointCount, const std::vector<Triangle>& triangles)
{
    std::vector<std::pair<vtkIdType, vtkIdType>> halfEdges;
    halfEdges.reserve(triangles.size() * 3);
    for (const Triangle& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            halfEdges.emplace_back(std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3]));
        }
    }
    std::sort(halfEdges.begin(), halfEdges.end());
    Neighbours n;
    n.onRim.assign(pointCount, 0);
    n.alongRim.resize(pointCount);
    std::vector<std::pair<vtkIdType, vtkIdType>> directed;
    directed.reserve(halfEdges.size() * 2);
    for (std::size_t i = 0; i < halfEdges.size();) {
        std::size_t j = i + 1;
        while (j < halfEdges.size() && halfEdges[j] == halfEdges[i]) {
            ++j;
        }
        const auto [a, b] = halfEdges[i];
        directed.emplace_back(a, b);
        directed.emplace_back(b, a);
        if (j - i == 1) {
            n.onRim[static_cast<std::size_t>(a)] = 1;
            n.onRim[static_cast<std::size_t>(b)] = 1;
            n.alongRim[static_cast<std::size_t>(a)].push_back(b);
            n.alongRim[static_cast<std::size_t>(b)].push_back(a);
        }
        i = j;
    }
    std::sort(directed.begin(), directed.end());
    n.offsets.assign(pointCount + 1, 0);
    n.all.reserve(directed.size());
    for (const auto& [a, b] : directed) {
        ++n.offsets[static_cast<std::size_t>(a) + 1];
        n.all.push_back(b);
    }
    for (std::size_t i = 0; i < pointCount; ++i) {
        n.offsets[i + 1] += n.offsets[i];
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

// The outer points where the skins are tangled: the corners of every outer triangle in a
// crossing pair with an outer triangle or the scan side, and of every outer triangle turned
// over against its scan triangle. Returns the crossing pairs that involve the outer skin; -1
// once cancelled.
std::int64_t tangledPoints(const std::vector<Point>& inner, const std::vector<Point>& outer,
                           const std::vector<Triangle>& triangles, std::vector<char>& seed, std::int64_t* turned,
                           const std::atomic<bool>* cancel)
{
    seed.assign(outer.size(), 0);
    const vtkSmartPointer<vtkPolyData> both = bothSkins(inner, outer, triangles);
    std::vector<std::int64_t> pairs;
    mesh::detectSelfIntersections(both, {}, &pairs, cancel);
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
    std::int64_t turnedOver = 0;
    for (const Triangle& t : triangles) {
        if (core::dot(faceNormal(outer, t), faceNormal(inner, t)) < 0.0) {
            ++turnedOver;
            for (vtkIdType p : t) {
                seed[static_cast<std::size_t>(p)] = 1;
            }
        }
    }
    if (turned) {
        *turned = turnedOver;
    }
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

// The scan side as a surface to measure distances to, with each triangle's unit normal.
struct ScanSide {
    vtkSmartPointer<vtkPolyData> surface;
    vtkSmartPointer<vtkStaticCellLocator> locator;
    std::vector<Point> normals;
};

ScanSide scanSideOf(const std::vector<Point>& inner, const std::vector<Triangle>& triangles)
{
    ScanSide side;
    side.surface = polyDataFromTriangles(inner, triangles);
    side.locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    side.locator->SetDataSet(side.surface);
    side.locator->BuildLocator();
    side.normals.resize(triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        side.normals[t] = core::normalized(faceNormal(inner, triangles[t]));
    }
    return side;
}

// Moves p out along `along` (a unit vector: the way its point was grown) until it lies `wall`
// from the nearest point of the scan side, when it is nearer; pushed along the way the skin
// grows, neighbouring points move alike and the skin keeps its order. Two passes: the first
// push may bring it near another part of the scan.
void keepOffTheScan(const ScanSide& side, vtkGenericCell* cell, double wall, const Point& along, Point& p)
{
    for (int pass = 0; pass < 2; ++pass) {
        double closest[3];
        vtkIdType cellId = -1;
        int subId = 0;
        double distance2 = 0.0;
        if (side.locator->FindClosestPointWithinRadius(p.data(), wall, closest, cell, cellId, subId, distance2) == 0 ||
            cellId < 0) {
            return;
        }
        if (distance2 >= wall * wall * (1.0 - 1e-9)) {
            return;
        }
        const Point c{closest[0], closest[1], closest[2]};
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

} // namespace untangling

OuterSkinUntangling untangleOuterSkin(const std::vector<core::Vec3>& inner,
                                      const std::vector<std::array<vtkIdType, 3>>& triangles,
                                      std::vector<core::Vec3>& outer, const std::vector<double>& wall,
                                      const std::atomic<bool>* cancel)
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
    std::int64_t crossing = tangledPoints(inner, outer, triangles, seed, &result.turnedTrianglesBefore, cancel);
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
    const ScanSide side = scanSideOf(inner, triangles);
    vtkNew<vtkGenericCell> cell;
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
        std::vector<Point> next(region.size());
        for (int step = 0; step < kStepsOfRound[round]; ++step) {
            if (cancelled(cancel)) {
                outer = asGrown;
                return result;
            }
            // The first rounds even out how far and which way each point was grown (the skin
            // keeps the scan's shape: a steep facet turned over by the offset turns back); the
            // later ones even out the points themselves, which bridges a crease or a groove.
            const bool bridging = round >= kBridgingFromRound;
            for (std::size_t r = 0; r < region.size(); ++r) {
                const auto p = static_cast<std::size_t>(region[r]);
                Point middle{0.0, 0.0, 0.0};
                std::size_t count = 0;
                const auto add = [&](vtkIdType q) {
                    const auto j = static_cast<std::size_t>(q);
                    middle = middle + (bridging ? outer[j] : outer[j] - inner[j]);
                    ++count;
                };
                if (bridging && neighbours.onRim[p]) {
                    // A rim point stays: the rim strip joins it to its scan point.
                    next[r] = outer[p];
                    continue;
                }
                {
                    for (std::size_t k = neighbours.offsets[p]; k < neighbours.offsets[p + 1]; ++k) {
                        add(neighbours.all[k]);
                    }
                }
                const Point own = bridging ? outer[p] : outer[p] - inner[p];
                const Point evened =
                    count == 0 ? own : own + (middle * (1.0 / static_cast<double>(count)) - own) * kStepShare;
                next[r] = bridging ? evened : inner[p] + evened;
            }
            for (std::size_t r = 0; r < region.size(); ++r) {
                const auto p = static_cast<std::size_t>(region[r]);
                outer[p] = next[r];
                keepOffTheScan(side, cell, wall[p], grownAlong[p], outer[p]);
            }
        }
        ++result.rounds;
        crossing = tangledPoints(inner, outer, triangles, seed, nullptr, cancel);
        if (crossing < 0) {
            outer = asGrown;
            return result;
        }
        tangles = crossing + markTwistedRims(inner, outer, smallRims, seed);
        // As few tangles as before, and the turned triangles evened out: taken.
        if (tangles <= bestTangles) {
            best = outer;
            bestCrossing = crossing;
            bestTangles = tangles;
        }
        if (tangles == 0) {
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
