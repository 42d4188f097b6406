#include "geometry/volume/LocalCrossingRepair.h"

#include "geometry/volume/TriangleArrays.h"
#include "geometry/volume/TrianglesAtPoints.h"

// Before the headers that bring in Qt, whose emit keyword breaks the TBB headers it includes.
// clang-format off
#include <vtkSMPTools.h>
// clang-format on

#include "core/geometry/UnionFind.h"
#include "core/threading/StoppableRun.h"
#include "geometry/volume/VtkFilterCancel.h"
#include "mesh/ExportGate.h"
#include "mesh/repair/ParallelPasses.h"
#include "mesh/repair/SelfIntersectionRepair.h"
#include "mesh/repair/SelfIntersectionTest.h"

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIdTypeArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fendral::geometry::volume {

namespace {

using Triangle = std::array<vtkIdType, 3>;
using Position = std::array<double, 3>;

// Rings of triangles taken around the crossings: the repair reaches 6 rings out, so the
// patch's own border stays untouched and it can be stitched back by position.
constexpr int kPatchRings = 10;

struct Wall {
    vtkPoints* points = nullptr;
    std::vector<Triangle> triangles;
};

// The most triangles a wall read here may have: the triangles at its points are numbered in 32
// bits.
constexpr vtkIdType kMostTriangles = 1000000000;

// False when a polygon is not a triangle, or for more than kMostTriangles. Read side by side on
// the pool.
bool readTriangles(vtkPolyData* solid, std::vector<Triangle>& triangles)
{
    if (solid->GetPolys()->GetNumberOfCells() > kMostTriangles) {
        return false;
    }
    triangles.resize(static_cast<std::size_t>(solid->GetPolys()->GetNumberOfCells()));
    return copyTriangles(solid->GetPolys(), triangles.data());
}

// The triangles (indices into wall) as a polydata of their own; local point i is
// pointIds[i] of the wall.
vtkSmartPointer<vtkPolyData> extract(const Wall& wall, const std::vector<vtkIdType>& triangles,
                                     std::vector<vtkIdType>* pointIds = nullptr)
{
    std::unordered_map<vtkIdType, vtkIdType> local;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType t : triangles) {
        vtkIdType ids[3];
        for (int c = 0; c < 3; ++c) {
            const vtkIdType id = wall.triangles[t][c];
            auto [it, inserted] = local.emplace(id, points->GetNumberOfPoints());
            if (inserted) {
                // The two-argument read: patches are cut out on several threads at once.
                double at[3];
                wall.points->GetPoint(id, at);
                points->InsertNextPoint(at);
                if (pointIds) {
                    pointIds->push_back(id);
                }
            }
            ids[c] = it->second;
        }
        polys->InsertNextCell(3, ids);
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(points);
    result->SetPolys(polys);
    return result;
}

// The patches to mend: the triangles within kPatchRings rings of a crossing, grouped so
// that triangles sharing a point and the two triangles of a crossing pair are in one patch.
std::vector<std::vector<vtkIdType>> patchesAround(const Wall& wall, const TrianglesAtPoints& trianglesAt,
                                                  const std::vector<std::int64_t>& pairs)
{
    std::vector<char> taken(wall.triangles.size(), 0);
    std::vector<vtkIdType> region;
    std::vector<vtkIdType> front;
    for (std::int64_t t : pairs) {
        if (!taken[t]) {
            taken[t] = 1;
            front.push_back(static_cast<vtkIdType>(t));
            region.push_back(static_cast<vtkIdType>(t));
        }
    }
    for (int ring = 0; ring < kPatchRings && !front.empty(); ++ring) {
        std::vector<vtkIdType> next;
        for (vtkIdType t : front) {
            for (vtkIdType p : wall.triangles[t]) {
                for (vtkIdType n : trianglesAt[p]) {
                    if (!taken[n]) {
                        taken[n] = 1;
                        next.push_back(n);
                        region.push_back(n);
                    }
                }
            }
        }
        front = std::move(next);
    }
    // A patch that touches itself at a corner (two fans of it meeting at one point) is not a
    // surface the repair can read: such corners get all their triangles. Rounds over the
    // patch's corners until none pinches; a corner is looked at again only once a triangle at
    // it was taken after its last look (nothing else changes its count), so the rounds cost
    // what they add, not the patch's size each.
    std::vector<char> unseen(wall.points->GetNumberOfPoints(), 1);
    const auto take = [&](vtkIdType n) {
        taken[n] = 1;
        region.push_back(n);
        for (vtkIdType q : wall.triangles[n]) {
            unseen[q] = 1;
        }
    };
    // Whether the patch pinches at corner p: more than two of its edges at p border it.
    const auto pinchesAt = [&](vtkIdType p) {
        const TrianglesAtPoints::Range around = trianglesAt[p];
        int borderEdges = 0;
        for (vtkIdType t : around) {
            if (!taken[t]) {
                continue;
            }
            for (vtkIdType q : wall.triangles[t]) {
                if (q == p) {
                    continue;
                }
                bool sharedWithPatch = false;
                for (vtkIdType n : around) {
                    if (n != t && taken[n] &&
                        std::find(wall.triangles[n].begin(), wall.triangles[n].end(), q) != wall.triangles[n].end()) {
                        sharedWithPatch = true;
                    }
                }
                borderEdges += sharedWithPatch ? 0 : 1;
            }
        }
        return borderEdges > 2;
    };
    std::size_t cornersFrom = 0;
    std::vector<vtkIdType> corners;
    std::vector<vtkIdType> added;
    std::vector<vtkIdType> joined;
    for (bool pinched = true; pinched;) {
        pinched = false;
        added.clear();
        for (std::size_t i = cornersFrom; i < region.size(); ++i) {
            added.insert(added.end(), wall.triangles[region[i]].begin(), wall.triangles[region[i]].end());
        }
        cornersFrom = region.size();
        vtkSMPTools::Sort(added.begin(), added.end());
        added.erase(std::unique(added.begin(), added.end()), added.end());
        joined.clear();
        std::set_union(corners.begin(), corners.end(), added.begin(), added.end(), std::back_inserter(joined));
        corners.swap(joined);
        // The corners are looked at in order and only a pinch changes the patch: the first
        // corner to look at that pinches is found side by side on the pool, those before it are
        // looked at and left, and the round goes on one by one from it.
        std::atomic<std::size_t> firstPinch{corners.size()};
        mesh::forBlocks(0, static_cast<vtkIdType>(corners.size()), 1024, [&](vtkIdType first, vtkIdType last) {
            for (auto i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(last); ++i) {
                if (i >= firstPinch.load(std::memory_order_relaxed)) {
                    return;
                }
                if (unseen[corners[i]] && pinchesAt(corners[i])) {
                    std::size_t known = firstPinch.load(std::memory_order_relaxed);
                    while (i < known && !firstPinch.compare_exchange_weak(known, i, std::memory_order_relaxed)) { }
                    return;
                }
            }
        });
        const std::size_t from = firstPinch.load();
        for (std::size_t i = 0; i < from; ++i) {
            unseen[corners[i]] = 0;
        }
        for (std::size_t i = from; i < corners.size(); ++i) {
            const vtkIdType p = corners[i];
            if (!unseen[p]) {
                continue;
            }
            unseen[p] = 0;
            if (pinchesAt(p)) {
                for (vtkIdType n : trianglesAt[p]) {
                    if (!taken[n]) {
                        take(n);
                        pinched = true;
                    }
                }
            }
        }
    }
    std::sort(region.begin(), region.end());
    // Where each taken triangle stands in the region (a wall's patches can hold most of it).
    std::vector<std::uint32_t> inRegion(wall.triangles.size(), 0);
    for (std::size_t i = 0; i < region.size(); ++i) {
        inRegion[static_cast<std::size_t>(region[i])] = static_cast<std::uint32_t>(i);
    }
    const auto indexOf = [&inRegion](vtkIdType t) {
        return static_cast<std::size_t>(inRegion[static_cast<std::size_t>(t)]);
    };
    // The taken triangles at each of the patches' corners (every corner of a taken triangle
    // is one) joined to the first of them.
    core::UnionFind<std::size_t> groups(region.size());
    for (vtkIdType p : corners) {
        std::size_t first = region.size();
        for (vtkIdType n : trianglesAt[p]) {
            if (!taken[n]) {
                continue;
            }
            if (first == region.size()) {
                first = indexOf(n);
            } else {
                groups.unite(first, indexOf(n));
            }
        }
    }
    for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) {
        groups.unite(indexOf(pairs[k]), indexOf(pairs[k + 1]));
    }
    std::vector<std::vector<vtkIdType>> patches(groups.setCount());
    const std::vector<std::size_t> patchOf = groups.setNumbers();
    for (std::size_t i = 0; i < region.size(); ++i) {
        patches[patchOf[i]].push_back(region[i]);
    }
    return patches;
}

// The triangles' edges, each as its two ids smaller first, sorted (an edge used by two
// triangles is there twice). Sorted arrays rather than a map: a patch has tens of thousands.
using IdEdge = std::pair<vtkIdType, vtkIdType>;
std::vector<IdEdge> sortedEdges(const std::vector<Triangle>& triangles)
{
    std::vector<IdEdge> edges;
    edges.reserve(3 * triangles.size());
    for (const Triangle& t : triangles) {
        for (int c = 0; c < 3; ++c) {
            const vtkIdType a = t[c];
            const vtkIdType b = t[(c + 1) % 3];
            edges.emplace_back(std::min(a, b), std::max(a, b));
        }
    }
    std::sort(edges.begin(), edges.end());
    return edges;
}

// Calls at with each edge and its uses, in the edges' order.
template <typename At> void forEachEdgeUse(const std::vector<IdEdge>& sorted, At&& at)
{
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i + 1;
        while (j < sorted.size() && sorted[j] == sorted[i]) {
            ++j;
        }
        at(sorted[i], static_cast<int>(j - i));
        i = j;
    }
}

// Edges used by one triangle only.
std::size_t openEdges(const std::vector<IdEdge>& sorted)
{
    std::size_t open = 0;
    forEachEdgeUse(sorted, [&open](const IdEdge&, int uses) { open += uses == 1 ? 1 : 0; });
    return open;
}

// mesh::repairSelfIntersections of a surface handed over whole, given up once cancel is set
// (CGAL's calls inside the repair never look at a stop request): false then, and repaired is
// left alone. The caller must keep no
// reference to the surface: a stopped repair goes on reading it, and VTK's collector may walk a
// polydata another thread lets go of. share (may be empty) hears the repair's rising share done
// (0..1) on the calling thread while it waits.
// knownPairs (may be null): the surface's crossing pairs by mesh::detectSelfIntersections, which
// the repair then starts from instead of searching.
bool repairUnlessCancelled(vtkSmartPointer<vtkPolyData>&& surface, const std::atomic<bool>* cancel,
                           mesh::SelfIntersectionRepairResult& repaired, const std::function<void(double)>& share,
                           std::shared_ptr<const std::vector<std::int64_t>> knownPairs = nullptr)
{
    auto result = std::make_shared<mesh::SelfIntersectionRepairResult>();
    auto done = std::make_shared<std::atomic<int>>(0); // in ten-thousandths
    // Set, at a look every 20 ms, once the caller cancels.
    std::atomic<bool> givingUp{false};
    int heard = 0;
    const auto whileWaiting = [&] {
        const int now = done->load();
        if (share && now > heard) {
            heard = now;
            share(now / 10000.0);
        }
        if (!givingUp.load() && isSet(cancel)) {
            givingUp.store(true);
        }
    };
    const bool finished = core::runUnlessCancelledTellingWork(
        [surface = std::move(surface), result, done, knownPairs](const std::atomic<bool>* givenUp) {
            const auto heard = [&done](double d) { done->store(static_cast<int>(d * 10000.0)); };
            *result = knownPairs ? mesh::repairKnownSelfIntersections(surface, *knownPairs, givenUp, heard)
                                 : mesh::repairSelfIntersections(surface, givenUp, heard);
        },
        &givingUp, whileWaiting);
    if (!finished) {
        return false;
    }
    whileWaiting();
    repaired = *result;
    return true;
}

double triangleArea(const Position& a, const Position& b, const Position& c)
{
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// A triangle with a repeated corner adds no edge (as mesh::geom::countEdgeUses reads faces).
bool hasThreeCorners(const Triangle& t)
{
    return t[0] != t[1] && t[1] != t[2] && t[0] != t[2];
}

struct EdgeGain {
    std::int64_t open = 0;
    std::int64_t nonManifold = 0;
};

// The edges of the triangles that have three corners (a triangle with a repeated corner adds no
// edge, as mesh::geom::countEdgeUses reads faces), sorted; those given when all have.
std::vector<IdEdge> countedEdges(const std::vector<Triangle>& triangles, const std::vector<IdEdge>& sorted)
{
    if (std::all_of(triangles.begin(), triangles.end(), hasThreeCorners)) {
        return sorted;
    }
    std::vector<Triangle> counted;
    std::copy_if(triangles.begin(), triangles.end(), std::back_inserter(counted), hasThreeCorners);
    return sortedEdges(counted);
}

// How many more open and non-manifold edges the wall has once the triangles whose sorted edges
// are out are replaced by those whose edges are in (ids from the wall's point count on are new
// points). Only those edges change their uses; each one's uses before are counted round its
// first point.
EdgeGain edgesGained(const Wall& wall, const TrianglesAtPoints& trianglesAt, const std::vector<IdEdge>& out,
                     const std::vector<IdEdge>& in)
{
    const vtkIdType wallPoints = wall.points->GetNumberOfPoints();
    EdgeGain gain;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < out.size() || j < in.size()) {
        const IdEdge edge = j == in.size() || (i < out.size() && out[i] < in[j]) ? out[i] : in[j];
        int change = 0;
        for (; i < out.size() && out[i] == edge; ++i) {
            --change;
        }
        for (; j < in.size() && in[j] == edge; ++j) {
            ++change;
        }
        int before = 0;
        if (edge.second < wallPoints) {
            for (vtkIdType t : trianglesAt[edge.first]) {
                const Triangle& triangle = wall.triangles[static_cast<std::size_t>(t)];
                before += hasThreeCorners(triangle) &&
                                  std::find(triangle.begin(), triangle.end(), edge.second) != triangle.end()
                              ? 1
                              : 0;
            }
        }
        const int after = before + change;
        gain.open += (after == 1 ? 1 : 0) - (before == 1 ? 1 : 0);
        gain.nonManifold += (after > 2 ? 1 : 0) - (before > 2 ? 1 : 0);
    }
    return gain;
}

struct PatchMend {
    bool ok = false;
    // The piece's triangles outside the patch are kept; these replace the patch's.
    std::vector<Triangle> triangles;
    std::vector<Position> newPoints; // ids from the wall's point count on
    std::int64_t crossingPairsBefore = 0;
    std::int64_t crossingPairsAfter = 0;
    EdgeGain edges;
    double areaOut = 0.0;
    double areaIn = 0.0;
};

// Repairs the patch and maps its points back: points on the patch's border keep their wall
// ids (found by exact position), the others are new. Fails when a border position is taken
// twice or the repaired patch is not bounded by the same border, and once cancel is set.
PatchMend mendPatch(const Wall& wall, const TrianglesAtPoints& trianglesAt, const std::vector<vtkIdType>& patch,
                    const std::vector<std::int64_t>& pairs, vtkIdType firstNewId, const std::atomic<bool>* cancel,
                    const std::function<void(double)>& share)
{
    PatchMend mend;
    std::vector<vtkIdType> wallIds;
    vtkSmartPointer<vtkPolyData> cut = extract(wall, patch, &wallIds);
    const vtkPolyData* const handed = cut.Get();
    // The patch's own crossing pairs, numbered as its triangles (the patch is sorted): the
    // repair need not search for them again.
    auto inPatch = std::make_shared<std::vector<std::int64_t>>();
    const auto local = [&patch](std::int64_t t) {
        const auto at = std::lower_bound(patch.begin(), patch.end(), static_cast<vtkIdType>(t));
        return at != patch.end() && *at == t ? static_cast<std::int64_t>(at - patch.begin()) : std::int64_t{-1};
    };
    for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) {
        const std::int64_t a = local(pairs[k]);
        const std::int64_t b = local(pairs[k + 1]);
        if (a >= 0 && b >= 0) {
            inPatch->insert(inPatch->end(), {a, b});
        }
    }
    mesh::SelfIntersectionRepairResult repaired;
    if (!repairUnlessCancelled(std::move(cut), cancel, repaired, share, std::move(inPatch))) {
        return mend;
    }
    // The refill from the known pairs is counted here, on the pool; one that did not lessen them
    // is tried again the searching way (wider rings after the nearer ones).
    if (repaired.readable && repaired.mesh && repaired.mesh != handed) {
        repaired.crossingPairsAfter =
            mesh::detectSelfIntersections(repaired.mesh, {}, nullptr, cancel).intersectingPairs;
    }
    if (isSet(cancel)) {
        return mend;
    }
    if (!repaired.readable || repaired.mesh == handed || repaired.crossingPairsAfter >= repaired.crossingPairsBefore) {
        vtkSmartPointer<vtkPolyData> again = extract(wall, patch);
        const vtkPolyData* const handedAgain = again.Get();
        if (!repairUnlessCancelled(std::move(again), cancel, repaired, share) || !repaired.readable ||
            repaired.mesh == handedAgain || repaired.crossingPairsAfter >= repaired.crossingPairsBefore) {
            return mend;
        }
    }
    std::vector<Triangle> patchTriangles;
    for (vtkIdType t : patch) {
        patchTriangles.push_back(wall.triangles[t]);
    }
    // The patch's border points by position (a position taken by two of them fails the mend).
    const std::vector<IdEdge> patchEdges = sortedEdges(patchTriangles);
    std::vector<std::pair<Position, vtkIdType>> borderIds;
    forEachEdgeUse(patchEdges, [&](const IdEdge& edge, int uses) {
        if (uses != 1) {
            return;
        }
        for (vtkIdType id : {edge.first, edge.second}) {
            Position p;
            wall.points->GetPoint(id, p.data());
            borderIds.emplace_back(p, id);
        }
    });
    std::sort(borderIds.begin(), borderIds.end());
    borderIds.erase(std::unique(borderIds.begin(), borderIds.end()), borderIds.end());
    for (std::size_t k = 0; k + 1 < borderIds.size(); ++k) {
        if (borderIds[k].first == borderIds[k + 1].first) {
            return mend;
        }
    }
    vtkPolyData* result = repaired.mesh;
    std::vector<vtkIdType> mapped(static_cast<std::size_t>(result->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < result->GetNumberOfPoints(); ++i) {
        Position p;
        result->GetPoint(i, p.data());
        const auto it =
            std::lower_bound(borderIds.begin(), borderIds.end(), p,
                             [](const std::pair<Position, vtkIdType>& b, const Position& q) { return b.first < q; });
        if (it != borderIds.end() && it->first == p) {
            mapped[i] = it->second;
        } else {
            mapped[i] = firstNewId + static_cast<vtkIdType>(mend.newPoints.size());
            mend.newPoints.push_back(p);
        }
    }
    vtkNew<vtkIdList> ids;
    vtkCellArray* polys = result->GetPolys();
    for (polys->InitTraversal(); polys->GetNextCell(ids);) {
        if (ids->GetNumberOfIds() != 3) {
            return mend;
        }
        mend.triangles.push_back({mapped[ids->GetId(0)], mapped[ids->GetId(1)], mapped[ids->GetId(2)]});
    }
    const std::vector<IdEdge> mendEdges = sortedEdges(mend.triangles);
    if (openEdges(mendEdges) != openEdges(patchEdges)) {
        return mend;
    }
    const auto at = [&](vtkIdType id) {
        Position p;
        if (id < firstNewId) {
            wall.points->GetPoint(id, p.data());
        } else {
            p = mend.newPoints[static_cast<std::size_t>(id - firstNewId)];
        }
        return p;
    };
    for (const Triangle& t : patchTriangles) {
        mend.areaOut += triangleArea(at(t[0]), at(t[1]), at(t[2]));
    }
    for (const Triangle& t : mend.triangles) {
        mend.areaIn += triangleArea(at(t[0]), at(t[1]), at(t[2]));
    }
    mend.edges = edgesGained(wall, trianglesAt, countedEdges(patchTriangles, patchEdges),
                             countedEdges(mend.triangles, mendEdges));
    mend.crossingPairsBefore = repaired.crossingPairsBefore;
    mend.crossingPairsAfter = repaired.crossingPairsAfter;
    mend.ok = true;
    return mend;
}

// The wall with the replaced triangles left out and the mended ones added.
vtkSmartPointer<vtkPolyData> assembled(const Wall& wall, const std::vector<char>& replaced,
                                       const std::vector<Triangle>& added, const std::vector<Position>& newPoints)
{
    // The wall's points copied side by side on the pool, the new ones after them.
    const vtkIdType wallPoints = wall.points->GetNumberOfPoints();
    auto coordinates = vtkSmartPointer<vtkDoubleArray>::New();
    coordinates->SetNumberOfComponents(3);
    coordinates->SetNumberOfTuples(wallPoints + static_cast<vtkIdType>(newPoints.size()));
    double* xyz = coordinates->GetPointer(0);
    mesh::forBlocks(0, wallPoints, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType i = first; i < last; ++i) {
            wall.points->GetPoint(i, xyz + 3 * i);
        }
    });
    for (std::size_t k = 0; k < newPoints.size(); ++k) {
        std::copy(newPoints[k].begin(), newPoints[k].end(), xyz + 3 * (wallPoints + static_cast<vtkIdType>(k)));
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetData(coordinates);
    // The kept triangles in their order, then the added ones, written side by side: each block
    // of the wall's triangles from where the kept ones before it end.
    const auto count = static_cast<vtkIdType>(wall.triangles.size());
    constexpr vtkIdType kBlock = 1 << 16;
    const vtkIdType blocks = (count + kBlock - 1) / kBlock;
    std::vector<vtkIdType> keptBefore(static_cast<std::size_t>(blocks) + 1, 0);
    mesh::forBlocks(0, blocks, 1, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType block = first; block < last; ++block) {
            vtkIdType kept = 0;
            for (vtkIdType t = block * kBlock; t < std::min(count, (block + 1) * kBlock); ++t) {
                kept += replaced[static_cast<std::size_t>(t)] ? 0 : 1;
            }
            keptBefore[static_cast<std::size_t>(block) + 1] = kept;
        }
    });
    std::partial_sum(keptBefore.begin(), keptBefore.end(), keptBefore.begin());
    const vtkIdType cells = keptBefore.back() + static_cast<vtkIdType>(added.size());
    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    offsets->SetNumberOfValues(cells + 1);
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    connectivity->SetNumberOfValues(3 * cells);
    const auto put = [&](vtkIdType cell, const Triangle& t) {
        offsets->SetValue(cell, 3 * cell);
        for (vtkIdType k = 0; k < 3; ++k) {
            connectivity->SetValue(3 * cell + k, t[static_cast<std::size_t>(k)]);
        }
    };
    mesh::forBlocks(0, blocks, 1, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType block = first; block < last; ++block) {
            vtkIdType cell = keptBefore[static_cast<std::size_t>(block)];
            for (vtkIdType t = block * kBlock; t < std::min(count, (block + 1) * kBlock); ++t) {
                if (!replaced[static_cast<std::size_t>(t)]) {
                    put(cell++, wall.triangles[static_cast<std::size_t>(t)]);
                }
            }
        }
    });
    for (std::size_t a = 0; a < added.size(); ++a) {
        put(keptBefore.back() + static_cast<vtkIdType>(a), added[a]);
    }
    offsets->SetValue(cells, 3 * cells);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->SetData(offsets, connectivity);
    auto mended = vtkSmartPointer<vtkPolyData>::New();
    mended->SetPoints(points);
    mended->SetPolys(polys);
    return mended;
}

} // namespace

namespace {

// Shares of the whole repair (percent) at which the crossing test and the patches end; the
// whole-wall repair, when one is needed, takes the rest.
constexpr int kTestedPercent = 20;
constexpr int kPatchesPercent = 80;

// Rising percentages only, never once cancel is set.
class RepairPercent {
public:
    RepairPercent(const std::function<void(int)>& progress, const std::atomic<bool>* cancel)
        : progress_(progress)
        , cancel_(cancel)
    { }
    void reach(int percent)
    {
        if (progress_ && percent > reached_ && !isSet(cancel_)) {
            reached_ = percent;
            progress_(percent);
        }
    }
    // The share done of the span from one percent to another.
    void reach(int from, int to, double share)
    {
        reach(from + static_cast<int>((to - from) * std::clamp(share, 0.0, 1.0)));
    }

private:
    const std::function<void(int)>& progress_;
    const std::atomic<bool>* cancel_;
    int reached_ = 0;
};

// What the patches' repairs need: the wall, its patches and which of them to mend, the
// crossing pairs, the first id for new points and the triangles of the patches to mend in all.
struct PatchRepairJob {
    const Wall& wall;
    const TrianglesAtPoints& trianglesAt;
    const std::vector<std::vector<vtkIdType>>& patches;
    const std::vector<std::size_t>& toRepair;
    const std::vector<std::int64_t>& pairs;
    vtkIdType firstNewId;
    double toMend;
    const std::atomic<bool>* cancel;
};

std::vector<PatchMend> mendPatchesOnPool(const PatchRepairJob& job, RepairPercent& percent)
{
    std::vector<PatchMend> mends(job.toRepair.size());
    std::mutex reporting;
    double handled = 0.0;
    mesh::forBlocks(0, static_cast<vtkIdType>(job.toRepair.size()), 1, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType k = begin; k < end; ++k) {
            if (isSet(job.cancel)) {
                return;
            }
            const std::vector<vtkIdType>& patch = job.patches[job.toRepair[static_cast<std::size_t>(k)]];
            const auto size = static_cast<double>(patch.size());
            double heard = 0.0;
            const auto share = [&](double done) {
                const std::lock_guard<std::mutex> lock(reporting);
                handled += (done - heard) * size;
                heard = done;
                percent.reach(kTestedPercent, kPatchesPercent, handled / job.toMend);
            };
            mends[static_cast<std::size_t>(k)] =
                mendPatch(job.wall, job.trianglesAt, patch, job.pairs, job.firstNewId, job.cancel, share);
            share(1.0);
        }
    });
    return mends;
}

// Puts the mended patches in for the triangles they replace, and tells which crossing pairs and
// triangles of the result were kept and put in. True when a patch could not be mended.
bool putMendsIn(const PatchRepairJob& job, const std::vector<PatchMend>& mends, std::int64_t crossings,
                LocalCrossingRepairResult& result)
{
    std::vector<char> replaced(job.wall.triangles.size(), 0);
    std::vector<Triangle> added;
    std::vector<Position> newPoints;
    std::int64_t mendedPairs = 0;
    bool unmended = false;
    for (std::size_t k = 0; k < job.toRepair.size(); ++k) {
        const PatchMend& mend = mends[k];
        if (!mend.ok) {
            unmended = true;
            continue;
        }
        for (vtkIdType t : job.patches[job.toRepair[k]]) {
            replaced[t] = 1;
        }
        // Each patch numbered its new points from the wall's count: they follow those of the
        // patches put in before it.
        const auto shift = static_cast<vtkIdType>(newPoints.size());
        for (Triangle t : mend.triangles) {
            for (vtkIdType& id : t) {
                id += id >= job.firstNewId ? shift : 0;
            }
            added.push_back(t);
        }
        newPoints.insert(newPoints.end(), mend.newPoints.begin(), mend.newPoints.end());
        mendedPairs += mend.crossingPairsBefore - mend.crossingPairsAfter;
        result.openEdgesGained += mend.edges.open;
        result.nonManifoldEdgesGained += mend.edges.nonManifold;
        result.areaTakenOut += mend.areaOut;
        result.areaPutIn += mend.areaIn;
    }
    result.crossingPairsAfter = std::max<std::int64_t>(0, crossings - mendedPairs);
    if (!added.empty()) {
        result.mesh = assembled(job.wall, replaced, added, newPoints);
        // The kept triangles come first in their order, the mends' after them: a kept one moves
        // up by the replaced ones before it.
        std::vector<vtkIdType> replacedInOrder;
        for (std::size_t k = 0; k < job.toRepair.size(); ++k) {
            if (mends[k].ok) {
                const std::vector<vtkIdType>& patch = job.patches[job.toRepair[k]];
                replacedInOrder.insert(replacedInOrder.end(), patch.begin(), patch.end());
            }
        }
        std::sort(replacedInOrder.begin(), replacedInOrder.end());
        const auto keptAt = [&](std::int64_t t) -> std::int64_t {
            if (replaced[static_cast<std::size_t>(t)]) {
                return -1;
            }
            return t - (std::lower_bound(replacedInOrder.begin(), replacedInOrder.end(), t) - replacedInOrder.begin());
        };
        for (std::size_t k = 0; k + 1 < job.pairs.size(); k += 2) {
            const std::int64_t a = keptAt(job.pairs[k]);
            const std::int64_t b = keptAt(job.pairs[k + 1]);
            if (a >= 0 && b >= 0) {
                result.keptCrossingPairs.insert(result.keptCrossingPairs.end(), {a, b});
            }
        }
        const auto kept = static_cast<std::int64_t>(job.wall.triangles.size() - replacedInOrder.size());
        result.putIn.assign(static_cast<std::size_t>(kept) + added.size(), 0);
        std::fill(result.putIn.begin() + kept, result.putIn.end(), 1);
    }
    return unmended;
}

// The whole-surface repair of the wall the patches left; false when cancelled.
bool repairWholeWall(vtkPolyData* solid, const std::atomic<bool>* cancel, RepairPercent& percent,
                     LocalCrossingRepairResult& result)
{
    result.keptCrossingPairs.clear();
    result.putIn.clear();
    result.openEdgesGained = 0;
    result.nonManifoldEdgesGained = 0;
    result.areaTakenOut = 0.0;
    result.areaPutIn = 0.0;
    // A stopped repair goes on reading its surface after this returns: never the caller's,
    // and nothing here keeps a reference to it.
    vtkSmartPointer<vtkPolyData> own = std::move(result.mesh);
    if (own.Get() == solid) {
        result.mesh = solid;
        own = vtkSmartPointer<vtkPolyData>::New();
        own->DeepCopy(solid);
    }
    const vtkPolyData* const handed = own.Get();
    mesh::SelfIntersectionRepairResult whole;
    if (!repairUnlessCancelled(std::move(own), cancel, whole,
                               [&percent](double done) { percent.reach(kPatchesPercent, 100, done); })) {
        result.mesh = nullptr;
        return false;
    }
    if (whole.readable && whole.mesh != handed) {
        result.mesh = whole.mesh;
        result.crossingPairsAfter = whole.crossingPairsAfter;
    } else if (result.mesh == nullptr) {
        // Unchanged: the repair hands back the very surface it was given.
        result.mesh = whole.mesh;
    }
    return true;
}

// The repair of the wall around the given crossing pairs (counted as found, not yet mended);
// pairs null: the wall is tested first.
LocalCrossingRepairResult repairAround(vtkPolyData* solid, const std::vector<std::int64_t>* knownPairs,
                                       const std::atomic<bool>* cancel, const std::function<void(int)>& progress)
{
    LocalCrossingRepairResult result;
    result.mesh = solid;
    if (!solid || !solid->GetPoints() || solid->GetNumberOfPolys() == 0 ||
        solid->GetNumberOfCells() != solid->GetNumberOfPolys()) {
        return result;
    }
    Wall wall;
    wall.points = solid->GetPoints();
    if (!readTriangles(solid, wall.triangles)) {
        return result;
    }
    RepairPercent percent(progress, cancel);
    std::vector<std::int64_t> found;
    if (!knownPairs) {
        // The test reports from its pool threads, at times two at once.
        std::mutex oneReport;
        mesh::detectSelfIntersections(
            solid,
            [&](int tested) {
                const std::lock_guard<std::mutex> lock(oneReport);
                percent.reach(0, kTestedPercent, tested / 100.0);
            },
            &found, cancel);
    }
    const std::vector<std::int64_t>& pairs = knownPairs ? *knownPairs : found;
    const auto crossings = static_cast<std::int64_t>(pairs.size() / 2);
    result.crossingPairsBefore = crossings;
    result.crossingPairsAfter = crossings;
    result.tested = true;
    if (isSet(cancel)) {
        result.mesh = nullptr;
        return result;
    }
    percent.reach(kTestedPercent);
    if (crossings == 0) {
        return result;
    }
    const TrianglesAtPoints trianglesAt(wall.points->GetNumberOfPoints(), wall.triangles.data(), wall.triangles.size());
    const std::vector<std::vector<vtkIdType>> patches = patchesAround(wall, trianglesAt, pairs);
    // On a wall of millions of triangles finding the patches takes about a second of its own.
    percent.reach(kTestedPercent + 1);
    const auto limit = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(kMaxRepairShare * static_cast<double>(wall.triangles.size())), kMinRepairLimit,
        kMaxRepairTriangles);
    const auto mendable = [limit](const std::vector<vtkIdType>& patch) {
        return static_cast<std::int64_t>(patch.size()) <= limit;
    };
    // The patches' share of the progress goes by their triangles, as their repairs' cost does.
    double toMend = 0.0;
    for (const std::vector<vtkIdType>& patch : patches) {
        toMend += mendable(patch) ? static_cast<double>(patch.size()) : 0.0;
    }
    // The patches are mended side by side on the pool (each repair works on its own copy of
    // its patch), then put in in their order, so the wall is the same on any thread count.
    std::vector<std::size_t> toRepair;
    for (std::size_t i = 0; i < patches.size(); ++i) {
        if (mendable(patches[i])) {
            toRepair.push_back(i);
        } else {
            ++result.patchesTooTangled;
        }
    }
    const vtkIdType firstNewId = solid->GetNumberOfPoints();
    const PatchRepairJob job{wall, trianglesAt, patches, toRepair, pairs, firstNewId, toMend, cancel};
    const std::vector<PatchMend> mends = mendPatchesOnPool(job, percent);
    if (isSet(cancel)) {
        result.mesh = nullptr;
        return result;
    }
    const bool unmended = putMendsIn(job, mends, crossings, result);
    // A fold whose patch could not be mended on its own (its refill reached the patch's
    // border) is handed, with the rest of the wall, to the whole-surface repair, as before
    // the patches were cut out; a wall tangled all over is not.
    if (unmended && result.patchesTooTangled == 0 && !isSet(cancel)) {
        if (!repairWholeWall(solid, cancel, percent, result)) {
            return result;
        }
    }
    percent.reach(100);
    return result;
}

} // namespace

LocalCrossingRepairResult repairCrossingsLocally(vtkPolyData* solid, const std::atomic<bool>* cancel,
                                                 const std::function<void(int)>& progress)
{
    return repairAround(solid, nullptr, cancel, progress);
}

LocalCrossingRepairResult repairKnownCrossingsLocally(vtkPolyData* solid,
                                                      const std::vector<std::int64_t>& crossingPairs,
                                                      const std::atomic<bool>* cancel)
{
    return repairAround(solid, &crossingPairs, cancel, {});
}

namespace {

// The corners of a surface's triangles, read straight from its arrays (points in doubles or
// floats), by any number of threads at once.
template <typename Coordinate, typename Id> class CornerReader {
public:
    CornerReader(const Coordinate* coordinates, const Id* connectivity)
        : coordinates_(coordinates)
        , connectivity_(connectivity)
    { }
    vtkIdType corner(vtkIdType triangle, int c) const
    {
        return static_cast<vtkIdType>(connectivity_[3 * triangle + c]);
    }
    double coordinate(vtkIdType point, int axis) const { return static_cast<double>(coordinates_[3 * point + axis]); }
    // The triangle's box, lowest corner then highest.
    std::array<double, 6> box(vtkIdType triangle) const
    {
        std::array<double, 6> box{};
        for (int axis = 0; axis < 3; ++axis) {
            const double a = coordinate(corner(triangle, 0), axis);
            const double b = coordinate(corner(triangle, 1), axis);
            const double c = coordinate(corner(triangle, 2), axis);
            box[axis] = std::min({a, b, c});
            box[3 + axis] = std::max({a, b, c});
        }
        return box;
    }

private:
    const Coordinate* coordinates_;
    const Id* connectivity_;
};

// Grid cubes that a put-in triangle's box reaches, over the box of all of them: a triangle whose
// box reaches none of them meets no put-in box, so it cannot cross a put-in triangle. The cubes
// are filed by rounding down the boxes' corners, so two boxes that overlap reach a common cube.
class ReachedCubes {
public:
    template <typename Reader> ReachedCubes(const Reader& reader, const std::vector<char>& putIn)
    {
        low_.fill(std::numeric_limits<double>::max());
        std::array<double, 3> high;
        high.fill(std::numeric_limits<double>::lowest());
        std::vector<std::array<double, 6>> boxes;
        for (std::size_t t = 0; t < putIn.size(); ++t) {
            if (putIn[t]) {
                boxes.push_back(reader.box(static_cast<vtkIdType>(t)));
                for (int axis = 0; axis < 3; ++axis) {
                    low_[axis] = std::min(low_[axis], boxes.back()[axis]);
                    high[axis] = std::max(high[axis], boxes.back()[3 + axis]);
                }
            }
        }
        double widest = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
            widest = std::max(widest, high[axis] - low_[axis]);
        }
        side_ = widest > 0.0 ? widest / kCubesAlong : 1.0;
        reached_.assign(static_cast<std::size_t>(kCubesAlong * kCubesAlong * kCubesAlong), 0);
        for (const std::array<double, 6>& box : boxes) {
            forCubes(box, [this](std::size_t cube) {
                reached_[cube] = 1;
                return false;
            });
        }
    }
    bool meets(const std::array<double, 6>& box) const
    {
        return forCubes(box, [this](std::size_t cube) { return reached_[cube] != 0; });
    }

private:
    // Calls at on each cube of the grid the box reaches until at returns true; true then.
    template <typename At> bool forCubes(const std::array<double, 6>& box, At&& at) const
    {
        std::array<std::int64_t, 3> from{};
        std::array<std::int64_t, 3> to{};
        for (int axis = 0; axis < 3; ++axis) {
            const double first = std::floor((box[axis] - low_[axis]) / side_);
            const double last = std::floor((box[3 + axis] - low_[axis]) / side_);
            if (last < 0.0 || first > kCubesAlong - 1.0) {
                return false;
            }
            from[axis] = static_cast<std::int64_t>(std::max(first, 0.0));
            to[axis] = static_cast<std::int64_t>(std::min(last, kCubesAlong - 1.0));
        }
        const auto along = static_cast<std::int64_t>(kCubesAlong);
        for (std::int64_t x = from[0]; x <= to[0]; ++x) {
            for (std::int64_t y = from[1]; y <= to[1]; ++y) {
                for (std::int64_t z = from[2]; z <= to[2]; ++z) {
                    if (at(static_cast<std::size_t>((x * along + y) * along + z))) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    static constexpr double kCubesAlong = 128.0;
    std::array<double, 3> low_{};
    double side_ = 1.0;
    std::vector<char> reached_;
};

// The triangles (in their order) that are put in or whose boxes reach a cube a put-in one's
// reaches.
template <typename Reader> std::vector<vtkIdType> nearPutIn(const Reader& reader, const std::vector<char>& putIn)
{
    const ReachedCubes cubes(reader, putIn);
    const auto count = static_cast<vtkIdType>(putIn.size());
    std::vector<char> near(putIn.size(), 0);
    mesh::forBlocks(0, count, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType t = first; t < last; ++t) {
            near[static_cast<std::size_t>(t)] =
                putIn[static_cast<std::size_t>(t)] || cubes.meets(reader.box(t)) ? 1 : 0;
        }
    });
    std::vector<vtkIdType> chosen;
    for (vtkIdType t = 0; t < count; ++t) {
        if (near[static_cast<std::size_t>(t)]) {
            chosen.push_back(t);
        }
    }
    return chosen;
}

// The chosen triangles as a surface of their own, over the points they use, in their order.
template <typename Reader>
vtkSmartPointer<vtkPolyData> trianglesAlone(const Reader& reader, vtkIdType pointCount,
                                            const std::vector<vtkIdType>& chosen)
{
    std::vector<vtkIdType> local(static_cast<std::size_t>(pointCount), -1);
    auto coordinates = vtkSmartPointer<vtkDoubleArray>::New();
    coordinates->SetNumberOfComponents(3);
    std::vector<double> xyz;
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    connectivity->SetNumberOfValues(3 * static_cast<vtkIdType>(chosen.size()));
    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    offsets->SetNumberOfValues(static_cast<vtkIdType>(chosen.size()) + 1);
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        offsets->SetValue(static_cast<vtkIdType>(k), 3 * static_cast<vtkIdType>(k));
        for (int c = 0; c < 3; ++c) {
            const vtkIdType id = reader.corner(chosen[k], c);
            vtkIdType& at = local[static_cast<std::size_t>(id)];
            if (at < 0) {
                at = static_cast<vtkIdType>(xyz.size() / 3);
                for (int axis = 0; axis < 3; ++axis) {
                    xyz.push_back(reader.coordinate(id, axis));
                }
            }
            connectivity->SetValue(3 * static_cast<vtkIdType>(k) + c, at);
        }
    }
    offsets->SetValue(static_cast<vtkIdType>(chosen.size()), 3 * static_cast<vtkIdType>(chosen.size()));
    coordinates->SetNumberOfTuples(static_cast<vtkIdType>(xyz.size() / 3));
    std::copy(xyz.begin(), xyz.end(), coordinates->GetPointer(0));
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetData(coordinates);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->SetData(offsets, connectivity);
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(points);
    result->SetPolys(polys);
    return result;
}

// The pairs of the put-in triangles, tested among the triangles near them; false when the
// surface is not stored as plain triangles over points in doubles or floats.
bool putInPairsNearby(vtkPolyData* mended, const std::vector<char>& putIn, std::vector<std::int64_t>& pairs,
                      const std::function<void(int)>& progress, const std::atomic<bool>* cancel)
{
    vtkCellArray* polys = mended->GetPolys();
    const vtkIdType count = polys->GetNumberOfCells();
    if (mended->GetNumberOfCells() != count || static_cast<vtkIdType>(putIn.size()) != count ||
        polys->GetNumberOfConnectivityIds() != 3 * count) {
        return false;
    }
    const auto withIds = [&](auto* coordinates) {
        const auto test = [&](const auto* ids) {
            const CornerReader reader(coordinates, ids);
            const std::vector<vtkIdType> chosen = nearPutIn(reader, putIn);
            const vtkSmartPointer<vtkPolyData> nearby = trianglesAlone(reader, mended->GetNumberOfPoints(), chosen);
            std::vector<char> touching(chosen.size(), 0);
            for (std::size_t k = 0; k < chosen.size(); ++k) {
                touching[k] = putIn[static_cast<std::size_t>(chosen[k])];
            }
            mesh::detectSelfIntersectionsTouching(nearby, touching, &pairs, progress, cancel);
            for (std::int64_t& t : pairs) {
                t = chosen[static_cast<std::size_t>(t)];
            }
        };
        if (polys->IsStorage64Bit()) {
            test(polys->GetConnectivityArray64()->GetPointer(0));
        } else {
            test(polys->GetConnectivityArray32()->GetPointer(0));
        }
    };
    vtkDataArray* data = mended->GetPoints()->GetData();
    if (auto* doubles = vtkDoubleArray::FastDownCast(data)) {
        withIds(static_cast<const double*>(doubles->GetPointer(0)));
        return true;
    }
    if (auto* floats = vtkFloatArray::FastDownCast(data)) {
        withIds(static_cast<const float*>(floats->GetPointer(0)));
        return true;
    }
    return false;
}

} // namespace

std::vector<std::int64_t> crossingPairsAfterMends(vtkPolyData* mended, const std::vector<char>& putIn,
                                                  const std::vector<std::int64_t>& keptPairs,
                                                  const std::function<void(int)>& progress,
                                                  const std::atomic<bool>* cancel)
{
    std::vector<std::int64_t> pairs;
    if (!mended || !mended->GetPoints() || !putInPairsNearby(mended, putIn, pairs, progress, cancel)) {
        pairs.clear();
        mesh::detectSelfIntersections(mended, progress, &pairs, cancel);
    } else {
        pairs.insert(pairs.end(), keptPairs.begin(), keptPairs.end());
    }
    std::vector<std::array<std::int64_t, 2>> sorted(pairs.size() / 2);
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        sorted[k] = {pairs[2 * k], pairs[2 * k + 1]};
    }
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        pairs[2 * k] = sorted[k][0];
        pairs[2 * k + 1] = sorted[k][1];
    }
    return pairs;
}

vtkSmartPointer<vtkPolyData> atFilePrecisionUncrossed(vtkPolyData* solid, const std::atomic<bool>* cancel,
                                                      std::int64_t* crossingPairs)
{
    if (crossingPairs) {
        *crossingPairs = -1;
    }
    vtkSmartPointer<vtkPolyData> stored = mesh::withSinglePrecisionPoints(solid);
    if (!stored) {
        return stored;
    }
    const LocalCrossingRepairResult uncrossed = repairCrossingsLocally(stored, cancel);
    if (cancel && cancel->load()) {
        return nullptr;
    }
    // The rounded solid's count is the test's when nothing of it was replaced; a mended one is
    // tested again (the patches count only themselves): where the mends were put in, only near
    // them, as rounding moves none of the kept triangles' corners (they are at floats already).
    const auto counted = [&](vtkSmartPointer<vtkPolyData> result, bool untouched) {
        if (!crossingPairs) {
            return result;
        }
        if (untouched && uncrossed.tested) {
            *crossingPairs = uncrossed.crossingPairsBefore;
        } else if (!untouched && !uncrossed.putIn.empty()) {
            *crossingPairs = static_cast<std::int64_t>(
                crossingPairsAfterMends(result, uncrossed.putIn, uncrossed.keptCrossingPairs, {}, cancel).size() / 2);
        } else {
            *crossingPairs = mesh::detectSelfIntersections(result, {}, nullptr, cancel).intersectingPairs;
        }
        return result;
    };
    if (!uncrossed.mesh || uncrossed.mesh == stored) {
        return counted(stored, true);
    }
    mesh::SolidMeasureOptions edgesOnly;
    edgesOnly.crossings = false;
    // A repair that opened a closed solid is not taken: the export gate then names the crossings.
    if (mesh::measureSolid(uncrossed.mesh, edgesOnly).closed() || !mesh::measureSolid(stored, edgesOnly).closed()) {
        return counted(mesh::withSinglePrecisionPoints(uncrossed.mesh), false);
    }
    return counted(stored, true);
}

} // namespace fendral::geometry::volume
