#include "geometry/surface/IsotropicRemesher.h"

#include "core/geometry/Vec3.h"
#include "mesh/geom/SurfaceSignedDistance.h"
#include "mesh/repair/ParallelPasses.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkGenericCell.h>
#include <vtkIdTypeArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPThreadLocal.h>
#include <vtkSMPThreadLocalObject.h>
#include <vtkSMPTools.h>
#include <vtkStaticCellLocator.h>
#include <vtkTriangleFilter.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <numeric>
#include <queue>
#include <utility>
#include <vector>

namespace fendral::geometry::surface {

namespace {

using VertexId = std::uint32_t;
using TriangleId = std::uint32_t;
using Triangle = std::array<VertexId, 3>;
using EdgeKey = std::uint64_t;

constexpr double kTinyLength = 1e-14;
constexpr double kPi = 3.141592653589793;
constexpr double kFourThirds = 1.3333333333333333;
// Cosine of 160 degrees: a corner wider than that makes a triangle poor.
constexpr double kPoorCornerCosine = -0.9396926207859084;
constexpr vtkIdType kMaxPoints = 536870911;
constexpr std::size_t kMinTriangleCapacity = 4000000;

struct UnitNormal {
    core::Vec3 direction{0.0, 0.0, 0.0};
    bool valid = false;
};

UnitNormal unitNormal(const core::Vec3& p0, const core::Vec3& p1, const core::Vec3& p2)
{
    const core::Vec3 n = core::cross(p1 - p0, p2 - p0);
    const double l = core::length(n);
    if (l <= kTinyLength) {
        return {};
    }
    return {(1.0 / l) * n, true};
}

// Cosine of the angle at `corner` between the directions to p and q.
double cornerCosine(const core::Vec3& corner, const core::Vec3& p, const core::Vec3& q)
{
    const core::Vec3 u = p - corner;
    const core::Vec3 v = q - corner;
    const double lu = core::length(u);
    const double lv = core::length(v);
    if (lu <= kTinyLength || lv <= kTinyLength) {
        return 1.0;
    }
    return std::clamp(core::dot(u, v) / (lu * lv), -1.0, 1.0);
}

EdgeKey edgeKey(VertexId a, VertexId b)
{
    const VertexId lo = std::min(a, b);
    const VertexId hi = std::max(a, b);
    return (static_cast<EdgeKey>(lo) << 32) | hi;
}

VertexId smallerVertex(EdgeKey key)
{
    return static_cast<VertexId>(key >> 32);
}

VertexId largerVertex(EdgeKey key)
{
    return static_cast<VertexId>(key & 0xffffffffu);
}

bool contains(const Triangle& t, VertexId v)
{
    return t[0] == v || t[1] == v || t[2] == v;
}

// True when the triangle runs from `from` straight to `to` in its vertex order.
bool runsFromTo(const Triangle& t, VertexId from, VertexId to)
{
    for (int i = 0; i < 3; ++i) {
        if (t[i] == from && t[(i + 1) % 3] == to) {
            return true;
        }
    }
    return false;
}

VertexId thirdVertex(const Triangle& t, VertexId a, VertexId b)
{
    for (VertexId v : t) {
        if (v != a && v != b) {
            return v;
        }
    }
    return t[0];
}

// Drops repeated values, keeping each first occurrence where it stands.
void removeRepeatsKeepingOrder(std::vector<std::uint32_t>& values)
{
    constexpr std::size_t kSmall = 48;
    if (values.size() <= kSmall) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (std::find(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(kept), values[i]) ==
                values.begin() + static_cast<std::ptrdiff_t>(kept)) {
                values[kept++] = values[i];
            }
        }
        values.resize(kept);
        return;
    }
    std::vector<std::uint32_t> order(values.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return values[x] < values[y]; });
    std::vector<unsigned char> keep(values.size(), 0);
    for (std::size_t i = 0; i < order.size(); ++i) {
        keep[order[i]] = (i == 0 || values[order[i]] != values[order[i - 1]]) ? 1 : 0;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (keep[i]) {
            values[kept++] = values[i];
        }
    }
    values.resize(kept);
}

std::size_t countCommon(const std::vector<VertexId>& first, const std::vector<VertexId>& second)
{
    if (first.size() * second.size() <= 1024) {
        std::size_t common = 0;
        for (VertexId v : first) {
            common += std::find(second.begin(), second.end(), v) != second.end() ? 1 : 0;
        }
        return common;
    }
    std::vector<VertexId> sorted = second;
    std::sort(sorted.begin(), sorted.end());
    std::size_t common = 0;
    for (VertexId v : first) {
        common += std::binary_search(sorted.begin(), sorted.end(), v) ? 1 : 0;
    }
    return common;
}

// Patch cells are 32 to 80 target edges wide (some 1,200 to 7,400 vertices each, of which a
// tenth to a quarter lie near enough to a border to be left to the one-thread part): as wide
// as gives about 64 patches, enough to keep eight threads busy.
constexpr double kFewestPatchCellEdges = 32.0;
constexpr double kMostPatchCellEdges = 80.0;
constexpr double kPatchesWanted = 64.0;
constexpr std::uint64_t kMostPatchCells = std::uint64_t{1} << 21;

// Vertices a parallel pass handles between two looks at a stop request.
constexpr vtkIdType kParallelStopBlock = 4096;
// A parallel pass runs in this many slices, one after the other, so the calling thread can
// report between them (the pool's threads do not report).
constexpr vtkIdType kParallelSlices = 8;

// Rounds of the count's trim after the cycles, and the share of the asked count it leaves alone.
constexpr int kTrimRounds = 3;
constexpr double kTrimTolerance = 0.02;

// The split and collapse length at which `cycles` cycles end near askedTriangles: the edge of
// an equilateral triangle of the surface's area over that count, times a scale measured on
// noisy scans from a hand to a metre-long limb. A cycle's edges spread between 0.8 and 4/3 of
// the length, so it leaves more triangles than equilateral ones of that edge would make, and a
// second cycle at the same length collapses some 8 % more. The mean edge of a scan sampled in
// rows and columns with a diagonal per quad, or sampled unevenly, says little of its
// triangles' size: taken as the length, it left up to 21 % too few.
double countControlledLength(double area, std::size_t askedTriangles, int cycles, double fallback)
{
    const double scale = cycles <= 1 ? 1.13 : 1.107;
    if (!(area > 0.0) || askedTriangles == 0) {
        return fallback;
    }
    return scale * std::sqrt(4.0 * area / (std::sqrt(3.0) * static_cast<double>(askedTriangles)));
}

class IsotropicRemesher {
public:
    bool build(vtkPolyData* surface);
    std::vector<EdgeKey> collectEdges();
    double meanEdgeLength();
    double surfaceArea() const;
    // After the cycles: splits the longest or collapses the shortest edges, as many as the
    // count is away from askedTriangles, for up to kTrimRounds rounds, then flips and projects
    // once when anything changed. False when control asked to stop.
    bool trimToCount(std::size_t askedTriangles, double maxLength,
                     const std::function<const mesh::geom::SurfaceSignedDistance&()>& input);
    // False when control asked to stop (between passes); progress hears 0..100.
    // `input` hands over the input surface's distance tree when the first projection needs it.
    // askedTriangles above 0: the split and collapse lengths follow the triangle count asked for
    // instead of targetLength (see countControlledLength).
    bool remesh(double targetLength, int iterations,
                const std::function<const mesh::geom::SurfaceSignedDistance&()>& input,
                const GeometryJobControl& control, std::size_t askedTriangles = 0);
    vtkSmartPointer<vtkPolyData> toPolyData() const;

    std::size_t liveTriangles() const { return liveTriangleCount; }

private:
    enum CollapseResult { Collapsed = 0, TooLong = 1, FoldsOver = 2 };
    // tryCollapse, splitEdge: the edit would reach out of the patch being worked on.
    static constexpr std::int64_t kLeftForLater = -2;
    // Any vertex may be edited: the one-thread part of a pass.
    static constexpr std::uint32_t kAnyPatch = 0xffffffffu;

    // What one thread needs while it edits.
    struct Scratch {
        std::vector<VertexId> neighboursA;
        std::vector<VertexId> neighboursB;
        std::vector<VertexId> neighbours;
        std::vector<TriangleId> triangles;
    };

    // Assigns the patches and gathers, patch by patch, the edges (length, key) whose length
    // `wanted` accepts.
    template <typename Wanted>
    void queueEdgesByPatch(std::vector<std::vector<std::pair<double, EdgeKey>>>& inPatch,
                           std::vector<std::pair<double, EdgeKey>>& rest, Wanted wanted);
    void splitLongEdges(double maxLength);
    // Ids set aside for the vertices and triangles one patch's splits make.
    struct Slots {
        VertexId nextVertex = 0;
        VertexId endVertex = 0;
        TriangleId nextTriangle = 0;
        TriangleId endTriangle = 0;
        bool full() const { return nextVertex == endVertex || endTriangle - nextTriangle < 4; }
    };
    // Longest first; edges whose split would reach out of `patch` (or need more ids than its
    // slots hold) land in `leftOver`. Without slots the new vertices and triangles are appended.
    void splitQueued(std::vector<std::pair<double, EdgeKey>> initial, double maxLength, std::uint32_t patch,
                     Slots* patchSlots, std::vector<std::pair<double, EdgeKey>>* leftOver);
    std::int64_t splitEdge(VertexId a, VertexId b, VertexId opposite[2], int& oppositeCount, std::uint32_t patch,
                           Slots* patchSlots);
    void collapseShortEdges(double minLength, double maxLength);
    // Shortest first; edges whose collapse would reach out of `patch` land in `leftOver`.
    void collapseQueued(std::vector<std::pair<double, EdgeKey>> initial, double minLength, double maxLength,
                        std::uint32_t patch, Scratch& scratch, std::vector<std::pair<double, EdgeKey>>* leftOver);
    std::int64_t tryCollapse(VertexId a, VertexId b, double maxLength, std::uint32_t patch, Scratch& scratch);
    int collapseInto(VertexId removed, VertexId kept, const std::vector<VertexId>& removedNeighbours, TriangleId t1,
                     TriangleId t2, double maxLength, std::vector<TriangleId>& around);
    void flipEdges();
    // Flips edges in the order given; those whose flip would reach out of `patch` land in
    // `leftOver`.
    void flipListed(const std::vector<EdgeKey>& edges, std::vector<int>& valence, std::uint32_t patch,
                    std::vector<EdgeKey>* leftOver);
    bool outerEdgeKeepsOrientation(VertexId u, VertexId w, TriangleId d, TriangleId e, const core::Vec3& newNormal);
    bool isPoorTriangle(TriangleId t) const;
    void tangentialRelaxation();
    void relaxVertex(VertexId v, const core::Vec3& target, std::vector<TriangleId>& around,
                     std::vector<UnitNormal>& before);
    void projectToSurface(const mesh::geom::SurfaceSignedDistance& input);

    void markBoundaryVertices();
    void addTriangle(VertexId a, VertexId b, VertexId c, Slots* patchSlots = nullptr);
    void compactVertexTriangles(VertexId v);
    void vertexNeighbours(VertexId v, std::vector<VertexId>& out);
    void distinctTriangles(VertexId v, std::vector<TriangleId>& out);
    // Distinct live triangles holding both a and b; the first two land in `found`.
    int trianglesOnEdge(VertexId a, VertexId b, TriangleId found[2]);
    double edgeLength(VertexId a, VertexId b) const { return core::distance(points[a], points[b]); }
    UnitNormal triangleNormal(TriangleId t) const
    {
        const Triangle& tri = triangles[t];
        return unitNormal(points[tri[0]], points[tri[1]], points[tri[2]]);
    }

    std::vector<core::Vec3> points;
    std::vector<Triangle> triangles;
    std::vector<unsigned char> triangleAlive;
    std::vector<unsigned char> vertexAlive;
    std::vector<unsigned char> vertexLocked;
    std::vector<std::vector<TriangleId>> vertexTriangles;
    // Per vertex: its triangle list may hold a dead triangle or one that no longer has it as a
    // corner. Only such lists are compacted: most are looked at many times between changes.
    std::vector<unsigned char> listStale;
    void markStale(const Triangle& t) { listStale[t[0]] = listStale[t[1]] = listStale[t[2]] = 1; }
    void compactAllVertexTriangles();
    std::atomic<std::size_t> liveTriangleCount{0};
    std::size_t triangleCapacity = 0;
    Scratch serialScratch;

    // The split, collapse, flip and relaxation passes first edit inside patches, the vertices in
    // one cell of a coarse grid, all patches at once: an edit whose triangles (those it changes
    // and those it reads) have all their corners in one patch cannot meet the edits of another
    // patch. The edits that reach over a patch's border get a second round in patches shifted
    // by half a cell; what still reaches over follows in one thread. The patches do not depend
    // on the thread count, and neither does the result.
    std::vector<std::uint32_t> vertexPatch;
    std::uint32_t patchCount = 0;
    double patchCellSize = 0.0;
    double meanEdge_ = 0.0; // of the input, once meanEdgeLength() has measured it
    // The live vertices of patch p, ascending: patchVertices[patchStart[p], patchStart[p + 1]).
    std::vector<std::size_t> patchStart;
    std::vector<VertexId> patchVertices;
    // The patches, largest first: the order in which the pool takes them up.
    std::vector<std::uint32_t> patchOrder;
    // Shifted: the cells' corners moved by half a cell along every axis, so the old cells'
    // borders run through the new cells' middles.
    void assignPatches(bool shifted = false);
    void listPatchVertices();
    // Edits every patch's entries on the pool (edit(patch, entries, leftOver)), then what was
    // left and what reached across, in patches shifted by half a cell; `rest` receives what
    // still reaches over a border, for one thread. prepare(inPatch) runs before each round,
    // tidy(rest) after each. False when a stop was seen.
    template <typename Entry, typename KeyOf, typename Prepare, typename Edit, typename Tidy>
    bool editInPatches(std::vector<std::vector<Entry>>& inPatch, std::vector<Entry>& rest, KeyOf keyOf, Prepare prepare,
                       Edit edit, Tidy tidy)
    {
        for (int round = 0; round < 2; ++round) {
            if (round == 1) {
                compactAllVertexTriangles();
                assignPatches(true);
                inPatch.assign(patchCount, {});
                std::vector<Entry> across;
                for (const Entry& entry : rest) {
                    const EdgeKey key = keyOf(entry);
                    const std::uint32_t patch = vertexPatch[smallerVertex(key)];
                    (patch == vertexPatch[largerVertex(key)] ? inPatch[patch] : across).push_back(entry);
                }
                rest.swap(across);
            }
            prepare(inPatch);
            std::vector<std::vector<Entry>> leftOver(patchCount);
            forEachPatch([&](std::uint32_t patch) { edit(patch, inPatch[patch], leftOver[patch]); });
            if (stopSeen_.load(std::memory_order_relaxed)) {
                return false;
            }
            for (const auto& entries : leftOver) {
                rest.insert(rest.end(), entries.begin(), entries.end());
            }
            tidy(rest);
        }
        return true;
    }
    // body(patch) for every patch on the pool, largest patches first.
    template <typename Body> void forEachPatch(Body&& body)
    {
        mesh::forBlocks(0, static_cast<vtkIdType>(patchCount), 1, [&](vtkIdType begin, vtkIdType end) {
            for (vtkIdType i = begin; i < end && !stopAskedInParallel(); ++i) {
                body(patchOrder[static_cast<std::size_t>(i)]);
            }
        });
    }
    // Every live edge (v, w), v < w, once, found from v's patch p: add(v, w, list) with list
    // inside[p] when w lies in p too, else a list of the edges across borders, gathered in
    // `across`. Each patch's edges come in key order.
    template <typename Entry, typename Add>
    void collectPatchEdges(std::vector<std::vector<Entry>>& inside, std::vector<Entry>& across, Add&& add)
    {
        inside.assign(patchCount, {});
        std::vector<std::vector<Entry>> acrossFrom(patchCount);
        vtkSMPThreadLocal<std::vector<VertexId>> localNeighbours;
        forEachPatch([&](std::uint32_t patch) {
            std::vector<VertexId>& neighbours = localNeighbours.Local();
            for (std::size_t k = patchStart[patch]; k < patchStart[patch + 1]; ++k) {
                const VertexId v = patchVertices[k];
                vertexNeighbours(v, neighbours);
                std::sort(neighbours.begin(), neighbours.end());
                for (VertexId w : neighbours) {
                    if (w > v) {
                        add(v, w, vertexPatch[w] == patch ? inside[patch] : acrossFrom[patch]);
                    }
                }
            }
        });
        across.clear();
        for (const auto& edges : acrossFrom) {
            across.insert(across.end(), edges.begin(), edges.end());
        }
    }
    bool allInPatch(const std::vector<VertexId>& vertices, std::uint32_t patch) const
    {
        return patch == kAnyPatch ||
               std::all_of(vertices.begin(), vertices.end(), [&](VertexId v) { return vertexPatch[v] == patch; });
    }
    bool inPatch(VertexId v, std::uint32_t patch) const { return patch == kAnyPatch || vertexPatch[v] == patch; }
    // Asked every kStopCheckStride steps of the long serial loops; a stop leaves the pass
    // unfinished (the result is then discarded).
    const GeometryJobControl* control_ = nullptr;
    std::size_t steps_ = 0;
    static constexpr std::size_t kStopCheckStride = 16384;
    bool stopAsked() { return control_ && ++steps_ % kStopCheckStride == 0 && control_->stopRequested(); }
    // Progress inside a pass, so a long pass on a large surface still moves the percentage:
    // the passes finished, and the share of the current one done (at the stop checks).
    int passesDone_ = 0;
    int passesInAll_ = 1;
    int reported_ = -1;
    void reportPasses(double shareOfPass)
    {
        const double share = std::clamp(shareOfPass, 0.0, 1.0);
        const int percent = static_cast<int>(100.0 * (passesDone_ + share) / passesInAll_);
        if (control_ && percent > reported_) {
            reported_ = percent;
            control_->report(percent);
        }
    }
    bool stopAskedAt(double shareOfPass)
    {
        if (steps_ % kStopCheckStride == kStopCheckStride - 1) {
            reportPasses(shareOfPass);
        }
        return stopAsked();
    }
    // The same for the parallel loops, asked once per block of vertices by each of the pool's
    // threads: once one has seen the stop, the others skip their remaining blocks.
    std::atomic<bool> stopSeen_{false};
    bool stopAskedInParallel()
    {
        if (stopSeen_.load(std::memory_order_relaxed)) {
            return true;
        }
        if (control_ && control_->stopRequested()) {
            stopSeen_.store(true, std::memory_order_relaxed);
            return true;
        }
        return false;
    }
    // body(begin, end) over [0, count) on the pool, slice by slice; the slices done are
    // reported as the pass's share from..to. Stops between slices once a stop is seen.
    template <typename Body> void forInSlices(vtkIdType count, double from, double to, Body&& body)
    {
        for (vtkIdType slice = 0; slice < kParallelSlices && !stopAskedInParallel(); ++slice) {
            mesh::forBlocks(count * slice / kParallelSlices, count * (slice + 1) / kParallelSlices, kParallelStopBlock,
                            body);
            reportPasses(from + (to - from) * static_cast<double>(slice + 1) / kParallelSlices);
        }
    }
};

bool IsotropicRemesher::build(vtkPolyData* surface)
{
    const vtkIdType pointCount = surface->GetNumberOfPoints();
    if (pointCount <= 0 || pointCount > kMaxPoints || surface->GetNumberOfCells() < 1) {
        return false;
    }
    const auto vertexCount = static_cast<std::size_t>(pointCount);
    points.resize(vertexCount);
    vtkPoints* inputPoints = surface->GetPoints();
    mesh::forBlocks(0, pointCount, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType i = begin; i < end; ++i) {
            inputPoints->GetPoint(i, points[static_cast<std::size_t>(i)].data());
        }
    });
    vertexLocked.assign(vertexCount, 0);
    listStale.assign(vertexCount, 0);

    // The triangles with three distinct corners, in cell order; each reading thread walks the
    // cells with an iterator of its own.
    vtkCellArray* polys = surface->GetPolys();
    const vtkIdType cellCount = polys->GetNumberOfCells();
    std::vector<Triangle> read(static_cast<std::size_t>(cellCount));
    std::vector<unsigned char> usable(static_cast<std::size_t>(cellCount), 0);
    vtkSMPThreadLocal<vtkSmartPointer<vtkCellArrayIterator>> localCells;
    mesh::forBlocks(0, cellCount, [&](vtkIdType begin, vtkIdType end) {
        vtkSmartPointer<vtkCellArrayIterator>& cells = localCells.Local();
        if (!cells) {
            cells = vtk::TakeSmartPointer(polys->NewIterator());
        }
        const vtkIdType* ids = nullptr;
        vtkIdType size = 0;
        for (vtkIdType c = begin; c < end; ++c) {
            cells->GetCellAtId(c, size, ids);
            if (size != 3 || ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2]) {
                continue;
            }
            const auto k = static_cast<std::size_t>(c);
            read[k] = {static_cast<VertexId>(ids[0]), static_cast<VertexId>(ids[1]), static_cast<VertexId>(ids[2])};
            usable[k] = 1;
        }
    });
    triangles.clear();
    triangles.reserve(read.size());
    for (std::size_t c = 0; c < read.size(); ++c) {
        if (usable[c]) {
            triangles.push_back(read[c]);
        }
    }
    if (triangles.empty()) {
        return false;
    }
    triangleAlive.assign(triangles.size(), 1);
    liveTriangleCount = triangles.size();

    // Each vertex's triangles in ascending order: counted, placed, then copied into the
    // vertices' own lists on the pool.
    std::vector<std::size_t> start(vertexCount + 1, 0);
    for (const Triangle& t : triangles) {
        for (VertexId v : t) {
            ++start[v + 1];
        }
    }
    for (std::size_t v = 0; v < vertexCount; ++v) {
        start[v + 1] += start[v];
    }
    std::vector<TriangleId> placed(start[vertexCount]);
    std::vector<std::size_t> filled(start.begin(), start.end() - 1);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (VertexId v : triangles[t]) {
            placed[filled[v]++] = static_cast<TriangleId>(t);
        }
    }
    vertexTriangles.resize(0);
    vertexTriangles.resize(vertexCount);
    vertexAlive.assign(vertexCount, 0);
    mesh::forBlocks(0, pointCount, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType i = begin; i < end; ++i) {
            const auto v = static_cast<std::size_t>(i);
            if (start[v + 1] > start[v]) {
                vertexTriangles[v].assign(placed.begin() + static_cast<std::ptrdiff_t>(start[v]),
                                          placed.begin() + static_cast<std::ptrdiff_t>(start[v + 1]));
                vertexAlive[v] = 1;
            }
        }
    });
    markBoundaryVertices();
    triangleCapacity = std::max(kMinTriangleCapacity, 8 * liveTriangleCount);
    return true;
}

void IsotropicRemesher::addTriangle(VertexId a, VertexId b, VertexId c, Slots* patchSlots)
{
    const auto id = patchSlots ? patchSlots->nextTriangle++ : static_cast<TriangleId>(triangles.size());
    if (patchSlots) {
        triangles[id] = {a, b, c};
        triangleAlive[id] = 1;
    } else {
        triangles.push_back({a, b, c});
        triangleAlive.push_back(1);
    }
    vertexTriangles[a].push_back(id);
    vertexTriangles[b].push_back(id);
    vertexTriangles[c].push_back(id);
    ++liveTriangleCount;
}

// Boundary edges, non-manifold edges and edges between inconsistently oriented triangles
// lock both their vertices.
void IsotropicRemesher::markBoundaryVertices()
{
    std::vector<std::pair<EdgeKey, unsigned char>> directed;
    directed.reserve(3 * liveTriangleCount);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        if (!triangleAlive[t]) {
            continue;
        }
        const Triangle& tri = triangles[t];
        for (int i = 0; i < 3; ++i) {
            const VertexId a = tri[i];
            const VertexId b = tri[(i + 1) % 3];
            directed.emplace_back(edgeKey(a, b), a < b ? 1 : 0);
        }
    }
    vtkSMPTools::Sort(directed.begin(), directed.end());
    for (std::size_t i = 0; i < directed.size();) {
        std::size_t j = i + 1;
        while (j < directed.size() && directed[j].first == directed[i].first) {
            ++j;
        }
        if (j - i != 2 || directed[i].second == directed[i + 1].second) {
            vertexLocked[smallerVertex(directed[i].first)] = 1;
            vertexLocked[largerVertex(directed[i].first)] = 1;
        }
        i = j;
    }
}

void IsotropicRemesher::compactVertexTriangles(VertexId v)
{
    if (!listStale[v]) {
        return;
    }
    listStale[v] = 0;
    auto& list = vertexTriangles[v];
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](TriangleId t) { return !triangleAlive[t] || !contains(triangles[t], v); }),
               list.end());
}

void IsotropicRemesher::compactAllVertexTriangles()
{
    mesh::forBlocks(0, static_cast<vtkIdType>(points.size()), [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType v = begin; v < end; ++v) {
            compactVertexTriangles(static_cast<VertexId>(v));
        }
    });
}

void IsotropicRemesher::assignPatches(bool shifted)
{
    const std::size_t count = points.size();
    vertexPatch.assign(count, 0);
    patchCount = 1;
    double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (std::size_t v = 0; v < count; ++v) {
        if (!vertexAlive[v]) {
            continue;
        }
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], points[v][axis]);
            high[axis] = std::max(high[axis], points[v][axis]);
        }
    }
    if (!(patchCellSize > 0.0) || !(low[0] <= high[0]) || !std::isfinite(high[0] - low[0]) ||
        !std::isfinite(high[1] - low[1]) || !std::isfinite(high[2] - low[2])) {
        listPatchVertices();
        return;
    }
    double cell = patchCellSize;
    std::uint64_t dims[3] = {1, 1, 1};
    for (;;) {
        std::uint64_t cells = 1;
        for (int axis = 0; axis < 3; ++axis) {
            const double across = std::min((high[axis] - low[axis]) / cell, double(kMostPatchCells));
            dims[axis] = static_cast<std::uint64_t>(across) + 1;
            cells *= dims[axis];
        }
        if (cells <= kMostPatchCells) {
            break;
        }
        cell *= 2.0;
    }
    if (shifted) {
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] -= 0.5 * cell;
            ++dims[axis];
        }
    }
    mesh::forBlocks(0, static_cast<vtkIdType>(count), [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType i = begin; i < end; ++i) {
            const auto v = static_cast<std::size_t>(i);
            std::uint64_t index = 0;
            for (int axis = 2; axis >= 0; --axis) {
                const double at = (points[v][axis] - low[axis]) / cell;
                const std::uint64_t step =
                    at >= 0.0 ? std::min(static_cast<std::uint64_t>(std::min(at, 1e18)), dims[axis] - 1) : 0;
                index = index * dims[axis] + step;
            }
            vertexPatch[v] = static_cast<std::uint32_t>(index);
        }
    });
    std::vector<std::uint32_t> dense(static_cast<std::size_t>(dims[0] * dims[1] * dims[2]), 0);
    for (std::size_t v = 0; v < count; ++v) {
        if (vertexAlive[v]) {
            dense[vertexPatch[v]] = 1;
        }
    }
    std::uint32_t used = 0;
    for (std::uint32_t& id : dense) {
        id = id ? used++ : 0;
    }
    patchCount = std::max<std::uint32_t>(used, 1);
    mesh::forBlocks(0, static_cast<vtkIdType>(count), [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType v = begin; v < end; ++v) {
            vertexPatch[static_cast<std::size_t>(v)] = dense[vertexPatch[static_cast<std::size_t>(v)]];
        }
    });
    listPatchVertices();
}

void IsotropicRemesher::listPatchVertices()
{
    patchStart.assign(patchCount + 1, 0);
    for (std::size_t v = 0; v < points.size(); ++v) {
        if (vertexAlive[v]) {
            ++patchStart[vertexPatch[v] + 1];
        }
    }
    for (std::uint32_t p = 0; p < patchCount; ++p) {
        patchStart[p + 1] += patchStart[p];
    }
    patchVertices.resize(patchStart[patchCount]);
    std::vector<std::size_t> filled(patchStart.begin(), patchStart.end() - 1);
    for (std::size_t v = 0; v < points.size(); ++v) {
        if (vertexAlive[v]) {
            patchVertices[filled[vertexPatch[v]]++] = static_cast<VertexId>(v);
        }
    }
    patchOrder.resize(patchCount);
    std::iota(patchOrder.begin(), patchOrder.end(), 0u);
    std::stable_sort(patchOrder.begin(), patchOrder.end(), [&](std::uint32_t x, std::uint32_t y) {
        return patchStart[x + 1] - patchStart[x] > patchStart[y + 1] - patchStart[y];
    });
}

void IsotropicRemesher::vertexNeighbours(VertexId v, std::vector<VertexId>& out)
{
    compactVertexTriangles(v);
    out.clear();
    for (TriangleId t : vertexTriangles[v]) {
        for (VertexId w : triangles[t]) {
            if (w != v) {
                out.push_back(w);
            }
        }
    }
    removeRepeatsKeepingOrder(out);
}

void IsotropicRemesher::distinctTriangles(VertexId v, std::vector<TriangleId>& out)
{
    compactVertexTriangles(v);
    out = vertexTriangles[v];
    removeRepeatsKeepingOrder(out);
}

int IsotropicRemesher::trianglesOnEdge(VertexId a, VertexId b, TriangleId found[2])
{
    compactVertexTriangles(a);
    int count = 0;
    std::vector<TriangleId> beyondTwo;
    for (TriangleId t : vertexTriangles[a]) {
        if (!contains(triangles[t], b)) {
            continue;
        }
        const bool seen = (count >= 1 && found[0] == t) || (count >= 2 && found[1] == t) ||
                          std::find(beyondTwo.begin(), beyondTwo.end(), t) != beyondTwo.end();
        if (seen) {
            continue;
        }
        if (count < 2) {
            found[count] = t;
        } else {
            beyondTwo.push_back(t);
        }
        ++count;
    }
    return count;
}

std::vector<EdgeKey> IsotropicRemesher::collectEdges()
{
    std::vector<TriangleId> live;
    live.reserve(liveTriangleCount);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        if (triangleAlive[t]) {
            live.push_back(static_cast<TriangleId>(t));
        }
    }
    std::vector<EdgeKey> keys(3 * live.size());
    mesh::forBlocks(0, static_cast<vtkIdType>(live.size()), [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType i = begin; i < end; ++i) {
            const Triangle& tri = triangles[live[static_cast<std::size_t>(i)]];
            const auto slot = static_cast<std::size_t>(3 * i);
            keys[slot] = edgeKey(tri[0], tri[1]);
            keys[slot + 1] = edgeKey(tri[1], tri[2]);
            keys[slot + 2] = edgeKey(tri[2], tri[0]);
        }
    });
    vtkSMPTools::Sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// term(0) + ... + term(count - 1), summed by fixed blocks on the pool and then the blocks in
// order: the same sum on any thread count.
template <typename Term> double sumInFixedBlocks(std::size_t count, Term&& term)
{
    constexpr std::size_t kBlock = 65536;
    std::vector<double> blockSums((count + kBlock - 1) / kBlock, 0.0);
    mesh::forBlocks(0, static_cast<vtkIdType>(blockSums.size()), 1, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType b = begin; b < end; ++b) {
            const std::size_t first = static_cast<std::size_t>(b) * kBlock;
            double sum = 0.0;
            for (std::size_t k = first; k < std::min(first + kBlock, count); ++k) {
                sum += term(k);
            }
            blockSums[static_cast<std::size_t>(b)] = sum;
        }
    });
    return std::accumulate(blockSums.begin(), blockSums.end(), 0.0);
}

double IsotropicRemesher::meanEdgeLength()
{
    const std::vector<EdgeKey> edges = collectEdges();
    if (edges.empty()) {
        return 0.0;
    }
    const double sum = sumInFixedBlocks(
        edges.size(), [&](std::size_t k) { return edgeLength(smallerVertex(edges[k]), largerVertex(edges[k])); });
    meanEdge_ = sum / static_cast<double>(edges.size());
    return meanEdge_;
}

double IsotropicRemesher::surfaceArea() const
{
    return sumInFixedBlocks(triangles.size(), [&](std::size_t t) {
        if (!triangleAlive[t]) {
            return 0.0;
        }
        const Triangle& tri = triangles[t];
        return 0.5 * core::length(core::cross(points[tri[1]] - points[tri[0]], points[tri[2]] - points[tri[0]]));
    });
}

bool IsotropicRemesher::trimToCount(std::size_t askedTriangles, double maxLength,
                                    const std::function<const mesh::geom::SurfaceSignedDistance&()>& input)
{
    bool edited = false;
    for (int round = 0; round < kTrimRounds; ++round) {
        const double live = static_cast<double>(liveTriangleCount);
        const double asked = static_cast<double>(askedTriangles);
        if (std::abs(live - asked) <= kTrimTolerance * asked) {
            ++passesDone_;
            continue;
        }
        std::vector<EdgeKey> edges = collectEdges();
        std::vector<double> lengths(edges.size());
        mesh::forBlocks(0, static_cast<vtkIdType>(edges.size()), [&](vtkIdType begin, vtkIdType end) {
            for (vtkIdType k = begin; k < end; ++k) {
                const EdgeKey key = edges[static_cast<std::size_t>(k)];
                lengths[static_cast<std::size_t>(k)] = edgeLength(smallerVertex(key), largerVertex(key));
            }
        });
        // Each split or collapse of an inner edge adds or takes away two triangles.
        const auto edits = std::min(lengths.size() / 4, static_cast<std::size_t>(std::abs(live - asked) / 2.0));
        if (edits == 0) {
            ++passesDone_;
            continue;
        }
        if (live > asked) {
            std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(edits), lengths.end());
            collapseShortEdges(lengths[edits], maxLength);
        } else {
            const auto kept = lengths.size() - edits - 1;
            std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(kept), lengths.end());
            splitLongEdges(lengths[kept]);
        }
        edited = true;
        ++passesDone_;
        reportPasses(0.0);
        if (control_->stopRequested()) {
            return false;
        }
    }
    if (edited) {
        flipEdges();
        if (control_->stopRequested()) {
            return false;
        }
        projectToSurface(input());
    }
    return !control_->stopRequested();
}

bool IsotropicRemesher::remesh(double targetLength, int iterations,
                               const std::function<const mesh::geom::SurfaceSignedDistance&()>& input,
                               const GeometryJobControl& control, std::size_t askedTriangles)
{
    double workingLength = targetLength;
    if (askedTriangles > 0) {
        workingLength = countControlledLength(surfaceArea(), askedTriangles, iterations, targetLength);
    }
    const double maxLength = kFourThirds * workingLength;
    const double minLength = 0.8 * workingLength;
    // The vertices the result will have, about: the surface's area over a target triangle's.
    const double expectedVertices =
        0.5 * static_cast<double>(liveTriangleCount) * (meanEdge_ / targetLength) * (meanEdge_ / targetLength);
    patchCellSize =
        std::clamp(0.93 * std::sqrt(expectedVertices / kPatchesWanted), kFewestPatchCellEdges, kMostPatchCellEdges) *
        targetLength;
    control_ = &control;
    constexpr int kPasses = 5;
    passesDone_ = 0;
    // The count's trim: its split or collapse rounds, a flip and a projection.
    constexpr int kTrimPasses = kTrimRounds + 2;
    passesInAll_ = std::max(1, kPasses * iterations + (askedTriangles > 0 && iterations > 0 ? kTrimPasses : 0));
    // No report once a stop is asked, and none is missed that asks for one.
    const auto passed = [&] {
        ++passesDone_;
        if (control.stopRequested()) {
            return false;
        }
        reportPasses(0.0);
        return !control.stopRequested();
    };
    for (int cycle = 0; cycle < iterations; ++cycle) {
        if (control.stopRequested()) {
            return false;
        }
        splitLongEdges(maxLength);
        if (!passed()) {
            return false;
        }
        collapseShortEdges(minLength, maxLength);
        if (!passed()) {
            return false;
        }
        flipEdges();
        if (!passed()) {
            return false;
        }
        tangentialRelaxation();
        if (!passed()) {
            return false;
        }
        projectToSurface(input());
        if (!passed()) {
            return false;
        }
    }
    if (askedTriangles > 0 && iterations > 0) {
        return trimToCount(askedTriangles, maxLength, input) && passed() && passed();
    }
    return true;
}

using QueuedEdge = std::pair<double, EdgeKey>;

template <typename Wanted>
void IsotropicRemesher::queueEdgesByPatch(std::vector<std::vector<QueuedEdge>>& inPatch, std::vector<QueuedEdge>& rest,
                                          Wanted wanted)
{
    compactAllVertexTriangles();
    assignPatches();
    collectPatchEdges(inPatch, rest, [&](VertexId a, VertexId b, std::vector<QueuedEdge>& list) {
        const double length = edgeLength(a, b);
        if (wanted(length)) {
            list.emplace_back(length, edgeKey(a, b));
        }
    });
}

void IsotropicRemesher::splitLongEdges(double maxLength)
{
    std::vector<std::vector<QueuedEdge>> inPatch;
    std::vector<QueuedEdge> rest;
    queueEdgesByPatch(inPatch, rest, [&](double length) { return length > maxLength; });
    // Each patch gets ids for a quarter more splits than it has long edges (a split on the
    // target's scale seldom needs another); what does not fit is split later. Ids left unused
    // stay dead.
    std::vector<Slots> patchSlots;
    const auto reserveSlots = [&](const std::vector<std::vector<QueuedEdge>>& edges) {
        patchSlots.assign(patchCount, {});
        std::size_t vertexEnd = points.size();
        std::size_t triangleEnd = triangles.size();
        for (std::uint32_t p = 0; p < patchCount; ++p) {
            const std::size_t splits = edges[p].empty() ? 0 : edges[p].size() + edges[p].size() / 4 + 16;
            const std::size_t room = triangleCapacity > triangleEnd ? (triangleCapacity - triangleEnd) / 4 : 0;
            const std::size_t granted = std::min(splits, room);
            patchSlots[p] = {static_cast<VertexId>(vertexEnd), static_cast<VertexId>(vertexEnd + granted),
                             static_cast<TriangleId>(triangleEnd), static_cast<TriangleId>(triangleEnd + 4 * granted)};
            vertexEnd += granted;
            triangleEnd += 4 * granted;
        }
        points.resize(vertexEnd);
        vertexAlive.resize(vertexEnd, 0);
        vertexLocked.resize(vertexEnd, 0);
        vertexTriangles.resize(vertexEnd);
        listStale.resize(vertexEnd, 0);
        vertexPatch.resize(vertexEnd, kAnyPatch);
        triangles.resize(triangleEnd, Triangle{0, 0, 0});
        triangleAlive.resize(triangleEnd, 0);
    };
    const bool done = editInPatches(
        inPatch, rest, [](const QueuedEdge& entry) { return entry.second; }, reserveSlots,
        [&](std::uint32_t patch, std::vector<QueuedEdge>& edges, std::vector<QueuedEdge>& leftOver) {
            splitQueued(std::move(edges), maxLength, patch, &patchSlots[patch], &leftOver);
        },
        [](std::vector<QueuedEdge>&) {});
    if (done) {
        splitQueued(std::move(rest), maxLength, kAnyPatch, nullptr, nullptr);
    }
}

void IsotropicRemesher::splitQueued(std::vector<QueuedEdge> initial, double maxLength, std::uint32_t patch,
                                    Slots* patchSlots, std::vector<QueuedEdge>* leftOver)
{
    // Longest first; equal lengths by the larger key first.
    std::priority_queue<QueuedEdge> queue(std::less<QueuedEdge>(), std::move(initial));
    const bool alone = patch == kAnyPatch;
    std::size_t taken = 0;
    while (!queue.empty()) {
        if (alone ? (triangles.size() >= triangleCapacity || stopAskedAt(double(taken) / double(taken + queue.size())))
                  : (taken % kParallelStopBlock == 0 && stopAskedInParallel())) {
            return;
        }
        ++taken;
        const QueuedEdge top = queue.top();
        queue.pop();
        const VertexId a = smallerVertex(top.second);
        const VertexId b = largerVertex(top.second);
        if (!vertexAlive[a] || !vertexAlive[b]) {
            continue;
        }
        const double length = edgeLength(a, b);
        if (length <= maxLength) {
            continue;
        }
        if (patchSlots && patchSlots->full()) {
            leftOver->push_back(top);
            continue;
        }
        VertexId opposite[2];
        int oppositeCount = 0;
        const std::int64_t split = splitEdge(a, b, opposite, oppositeCount, patch, patchSlots);
        if (split == kLeftForLater) {
            leftOver->push_back(top);
            continue;
        }
        if (split < 0) {
            continue;
        }
        const auto m = static_cast<VertexId>(split);
        for (VertexId end : {a, b}) {
            const double half = edgeLength(end, m);
            if (half > maxLength) {
                queue.emplace(half, edgeKey(end, m));
            }
        }
        for (int i = 0; i < oppositeCount; ++i) {
            const double across = edgeLength(m, opposite[i]);
            if (across < 0.9 * length && across > maxLength) {
                queue.emplace(across, edgeKey(m, opposite[i]));
            }
        }
    }
}

// In a patch, the corners opposite the edge must lie in it too: their triangles change.
std::int64_t IsotropicRemesher::splitEdge(VertexId a, VertexId b, VertexId opposite[2], int& oppositeCount,
                                          std::uint32_t patch, Slots* patchSlots)
{
    oppositeCount = 0;
    TriangleId around[2];
    const int count = trianglesOnEdge(a, b, around);
    if (count != 1 && count != 2) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        if (!inPatch(thirdVertex(triangles[around[i]], a, b), patch)) {
            return kLeftForLater;
        }
    }
    const core::Vec3 middle = 0.5 * (points[a] + points[b]);
    VertexId m = 0;
    if (patchSlots) {
        m = patchSlots->nextVertex++;
        points[m] = middle;
        vertexAlive[m] = 1;
        vertexLocked[m] = count == 1 ? 1 : 0;
        vertexPatch[m] = patch;
    } else {
        m = static_cast<VertexId>(points.size());
        points.push_back(middle);
        vertexAlive.push_back(1);
        vertexLocked.push_back(count == 1 ? 1 : 0);
        vertexTriangles.emplace_back();
        listStale.push_back(0);
        vertexPatch.push_back(kAnyPatch);
    }
    for (int i = 0; i < count; ++i) {
        const Triangle tri = triangles[around[i]];
        const bool forward = runsFromTo(tri, a, b);
        const VertexId f = forward ? a : b;
        const VertexId g = forward ? b : a;
        const VertexId h = thirdVertex(tri, a, b);
        triangleAlive[around[i]] = 0;
        markStale(tri);
        liveTriangleCount.fetch_sub(1, std::memory_order_relaxed);
        addTriangle(f, m, h, patchSlots);
        addTriangle(m, g, h, patchSlots);
        opposite[oppositeCount++] = h;
    }
    return m;
}

void IsotropicRemesher::collapseShortEdges(double minLength, double maxLength)
{
    std::vector<std::vector<QueuedEdge>> inPatch;
    std::vector<QueuedEdge> rest;
    queueEdgesByPatch(inPatch, rest, [&](double length) { return length < minLength; });
    vtkSMPThreadLocal<Scratch> localScratch;
    const bool done = editInPatches(
        inPatch, rest, [](const QueuedEdge& entry) { return entry.second; },
        [](const std::vector<std::vector<QueuedEdge>>&) {},
        [&](std::uint32_t patch, std::vector<QueuedEdge>& edges, std::vector<QueuedEdge>& leftOver) {
            collapseQueued(std::move(edges), minLength, maxLength, patch, localScratch.Local(), &leftOver);
        },
        [](std::vector<QueuedEdge>&) {});
    if (done) {
        collapseQueued(std::move(rest), minLength, maxLength, kAnyPatch, serialScratch, nullptr);
    }
}

void IsotropicRemesher::collapseQueued(std::vector<QueuedEdge> initial, double minLength, double maxLength,
                                       std::uint32_t patch, Scratch& scratch, std::vector<QueuedEdge>* leftOver)
{
    // Shortest first; equal lengths by the smaller key first.
    std::priority_queue<QueuedEdge, std::vector<QueuedEdge>, std::greater<QueuedEdge>> queue(std::greater<QueuedEdge>(),
                                                                                             std::move(initial));
    const bool alone = patch == kAnyPatch;
    std::size_t taken = 0;
    while (!queue.empty()) {
        if (alone ? stopAskedAt(double(taken) / double(taken + queue.size()))
                  : (taken % kParallelStopBlock == 0 && stopAskedInParallel())) {
            return;
        }
        ++taken;
        const QueuedEdge top = queue.top();
        queue.pop();
        const VertexId a = smallerVertex(top.second);
        const VertexId b = largerVertex(top.second);
        if (!vertexAlive[a] || !vertexAlive[b] || edgeLength(a, b) >= minLength) {
            continue;
        }
        const std::int64_t kept = tryCollapse(a, b, maxLength, patch, scratch);
        if (kept == kLeftForLater) {
            leftOver->push_back(top);
            continue;
        }
        if (kept < 0) {
            continue;
        }
        const auto k = static_cast<VertexId>(kept);
        vertexNeighbours(k, scratch.neighbours);
        for (VertexId n : scratch.neighbours) {
            const double length = edgeLength(k, n);
            if (length < minLength) {
                if (inPatch(n, patch)) {
                    queue.emplace(length, edgeKey(k, n));
                } else {
                    leftOver->emplace_back(length, edgeKey(k, n));
                }
            }
        }
    }
}

// In a patch, a vertex is removed only when every corner of its triangles lies in the patch;
// otherwise the edge is left for later (in the order the one-thread pass would try it).
std::int64_t IsotropicRemesher::tryCollapse(VertexId a, VertexId b, double maxLength, std::uint32_t patch,
                                            Scratch& scratch)
{
    TriangleId around[2];
    if (trianglesOnEdge(a, b, around) != 2) {
        return -1;
    }
    if (vertexLocked[a] && vertexLocked[b]) {
        return -1;
    }
    std::vector<VertexId>& neighboursA = scratch.neighboursA;
    std::vector<VertexId>& neighboursB = scratch.neighboursB;
    vertexNeighbours(a, neighboursA);
    vertexNeighbours(b, neighboursB);
    if (neighboursA.size() < 4 || neighboursB.size() < 4) {
        return -1;
    }
    if (countCommon(neighboursA, neighboursB) != 2) {
        return -1;
    }
    const std::int64_t keptA = a;
    const std::int64_t keptB = b;
    if (vertexLocked[a]) {
        if (!allInPatch(neighboursB, patch)) {
            return kLeftForLater;
        }
        return collapseInto(b, a, neighboursB, around[0], around[1], maxLength, scratch.triangles) == Collapsed ? keptA
                                                                                                                : -1;
    }
    if (vertexLocked[b]) {
        if (!allInPatch(neighboursA, patch)) {
            return kLeftForLater;
        }
        return collapseInto(a, b, neighboursA, around[0], around[1], maxLength, scratch.triangles) == Collapsed ? keptB
                                                                                                                : -1;
    }
    // One direction is tried, the other only when the first folds a triangle over, as in
    // CGAL's isotropic_remeshing. The first is the edge's direction in its first triangle
    // (remove where it starts, keep where it ends), not the ids' order: splits append their
    // midpoints and scans number their points ring by ring, so "remove the smaller id" swept
    // every collapse one way across the surface and kept 14 % more triangles than CGAL on a
    // noisy scan; trying both directions whenever the first failed overshot the other way (2-3 %
    // fewer).
    const bool startsAtA = runsFromTo(triangles[around[0]], a, b);
    const VertexId removed = startsAtA ? a : b;
    const VertexId kept = startsAtA ? b : a;
    const std::vector<VertexId>& removedNeighbours = startsAtA ? neighboursA : neighboursB;
    const std::vector<VertexId>& keptNeighbours = startsAtA ? neighboursB : neighboursA;
    if (!allInPatch(removedNeighbours, patch)) {
        return kLeftForLater;
    }
    const int first =
        collapseInto(removed, kept, removedNeighbours, around[0], around[1], maxLength, scratch.triangles);
    if (first == Collapsed) {
        return std::int64_t{kept};
    }
    if (first != FoldsOver) {
        return -1;
    }
    if (!allInPatch(keptNeighbours, patch)) {
        return kLeftForLater;
    }
    return collapseInto(kept, removed, keptNeighbours, around[0], around[1], maxLength, scratch.triangles) == Collapsed
               ? std::int64_t{removed}
               : -1;
}

int IsotropicRemesher::collapseInto(VertexId removed, VertexId kept, const std::vector<VertexId>& removedNeighbours,
                                    TriangleId t1, TriangleId t2, double maxLength, std::vector<TriangleId>& around)
{
    const core::Vec3 keptPosition = points[kept];
    for (VertexId n : removedNeighbours) {
        if (n != kept && core::distance(points[n], keptPosition) > maxLength) {
            return TooLong;
        }
    }
    distinctTriangles(removed, around);
    around.erase(std::remove_if(around.begin(), around.end(), [&](TriangleId t) { return t == t1 || t == t2; }),
                 around.end());
    for (TriangleId t : around) {
        const Triangle& tri = triangles[t];
        core::Vec3 moved[3];
        for (int i = 0; i < 3; ++i) {
            moved[i] = tri[i] == removed ? keptPosition : points[tri[i]];
        }
        const UnitNormal before = triangleNormal(t);
        const UnitNormal after = unitNormal(moved[0], moved[1], moved[2]);
        if (before.valid && (!after.valid || core::dot(before.direction, after.direction) <= 0.0)) {
            return FoldsOver;
        }
    }
    triangleAlive[t1] = 0;
    triangleAlive[t2] = 0;
    markStale(triangles[t1]);
    markStale(triangles[t2]);
    liveTriangleCount.fetch_sub(2, std::memory_order_relaxed);
    for (TriangleId t : around) {
        for (VertexId& v : triangles[t]) {
            if (v == removed) {
                v = kept;
            }
        }
        vertexTriangles[kept].push_back(t);
    }
    vertexAlive[removed] = 0;
    vertexTriangles[removed].clear();
    compactVertexTriangles(kept);
    return Collapsed;
}

bool IsotropicRemesher::isPoorTriangle(TriangleId t) const
{
    const Triangle& tri = triangles[t];
    const core::Vec3& p0 = points[tri[0]];
    const core::Vec3& p1 = points[tri[1]];
    const core::Vec3& p2 = points[tri[2]];
    const double sides[3] = {core::distance(p0, p1), core::distance(p1, p2), core::distance(p2, p0)};
    const double shortest = std::min({sides[0], sides[1], sides[2]});
    const double longest = std::max({sides[0], sides[1], sides[2]});
    if (shortest <= kTinyLength || longest > 4.0 * shortest) {
        return true;
    }
    return cornerCosine(p0, p1, p2) < kPoorCornerCosine || cornerCosine(p1, p2, p0) < kPoorCornerCosine ||
           cornerCosine(p2, p0, p1) < kPoorCornerCosine;
}

// Looks at the first two triangles other than d and e on the edge (u, w): each that has a
// valid normal must face the same side as the new triangle.
bool IsotropicRemesher::outerEdgeKeepsOrientation(VertexId u, VertexId w, TriangleId d, TriangleId e,
                                                  const core::Vec3& newNormal)
{
    compactVertexTriangles(u);
    TriangleId looked[2];
    int lookedCount = 0;
    for (TriangleId t : vertexTriangles[u]) {
        if (lookedCount == 2) {
            break;
        }
        if (t == d || t == e || !contains(triangles[t], w) || (lookedCount == 1 && looked[0] == t)) {
            continue;
        }
        looked[lookedCount++] = t;
        const UnitNormal n = triangleNormal(t);
        if (n.valid && core::dot(n.direction, newNormal) <= 0.0) {
            return false;
        }
    }
    return true;
}

void IsotropicRemesher::flipEdges()
{
    std::vector<int> valence(points.size(), 0);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        if (triangleAlive[t]) {
            for (VertexId v : triangles[t]) {
                ++valence[v];
            }
        }
    }
    for (std::size_t v = 0; v < points.size(); ++v) {
        if (vertexLocked[v] && valence[v] > 0) {
            ++valence[v];
        }
    }
    compactAllVertexTriangles();
    assignPatches();
    std::vector<std::vector<EdgeKey>> inPatch;
    std::vector<EdgeKey> rest;
    collectPatchEdges(inPatch, rest,
                      [&](VertexId a, VertexId b, std::vector<EdgeKey>& list) { list.push_back(edgeKey(a, b)); });
    // In key order everywhere, as one thread would take them.
    const bool done = editInPatches(
        inPatch, rest, [](EdgeKey key) { return key; }, [](const std::vector<std::vector<EdgeKey>>&) {},
        [&](std::uint32_t patch, std::vector<EdgeKey>& edges, std::vector<EdgeKey>& leftOver) {
            flipListed(edges, valence, patch, &leftOver);
        },
        [](std::vector<EdgeKey>& edges) { std::sort(edges.begin(), edges.end()); });
    if (done) {
        flipListed(rest, valence, kAnyPatch, nullptr);
    }
}

// A flip changes the two triangles on the edge and reads the triangles around their four
// corners: in a patch all four must lie in it.
void IsotropicRemesher::flipListed(const std::vector<EdgeKey>& edges, std::vector<int>& valence, std::uint32_t patch,
                                   std::vector<EdgeKey>* leftOver)
{
    const auto deviation = [&](VertexId v, int change) {
        const int target = vertexLocked[v] ? 4 : 6;
        return std::abs(valence[v] + change - target);
    };
    const auto edgeTriangleCount = [&](VertexId u, VertexId w) {
        TriangleId found[2];
        return trianglesOnEdge(u, w, found);
    };
    const bool alone = patch == kAnyPatch;
    for (std::size_t k = 0; k < edges.size(); ++k) {
        if (alone ? stopAskedAt(double(k) / double(edges.size()))
                  : (k % kParallelStopBlock == 0 && stopAskedInParallel())) {
            return;
        }
        const EdgeKey key = edges[k];
        const VertexId a = smallerVertex(key);
        const VertexId b = largerVertex(key);
        if (!vertexAlive[a] || !vertexAlive[b]) {
            continue;
        }
        TriangleId around[2];
        if (trianglesOnEdge(a, b, around) != 2) {
            continue;
        }
        std::int64_t dFound = -1;
        std::int64_t eFound = -1;
        for (TriangleId t : around) {
            if (runsFromTo(triangles[t], a, b)) {
                dFound = t;
            } else if (runsFromTo(triangles[t], b, a)) {
                eFound = t;
            }
        }
        if (dFound < 0 || eFound < 0 || dFound == eFound) {
            continue;
        }
        const auto d = static_cast<TriangleId>(dFound);
        const auto e = static_cast<TriangleId>(eFound);
        const VertexId c = thirdVertex(triangles[d], a, b);
        const VertexId dv = thirdVertex(triangles[e], a, b);
        if (c == dv || c == a || c == b || dv == a || dv == b) {
            continue;
        }
        if (!inPatch(c, patch) || !inPatch(dv, patch)) {
            leftOver->push_back(key);
            continue;
        }
        if (edgeTriangleCount(c, dv) > 0) {
            continue;
        }
        if (vertexLocked[b] && edgeTriangleCount(b, c) == 1 && edgeTriangleCount(dv, b) == 1) {
            continue;
        }
        if (vertexLocked[a] && edgeTriangleCount(a, dv) == 1 && edgeTriangleCount(c, a) == 1) {
            continue;
        }
        const core::Vec3& pa = points[a];
        const core::Vec3& pb = points[b];
        const core::Vec3& pc = points[c];
        const core::Vec3& pd = points[dv];
        const double opposingAngles = std::acos(cornerCosine(pc, pa, pb)) + std::acos(cornerCosine(pd, pa, pb));
        if (!(opposingAngles > kPi)) {
            continue;
        }
        const bool forced = isPoorTriangle(d) || isPoorTriangle(e);
        if (!forced) {
            if (valence[a] < 4 || valence[b] < 4) {
                continue;
            }
            const int before = deviation(a, 0) + deviation(b, 0) + deviation(c, 0) + deviation(dv, 0);
            const int after = deviation(a, -1) + deviation(b, -1) + deviation(c, 1) + deviation(dv, 1);
            if (after >= before) {
                continue;
            }
        }
        const UnitNormal oldD = unitNormal(pa, pb, pc);
        const UnitNormal oldE = unitNormal(pb, pa, pd);
        const UnitNormal newD = unitNormal(pa, pd, pc);
        const UnitNormal newE = unitNormal(pd, pb, pc);
        if (!oldD.valid || !oldE.valid || !newD.valid || !newE.valid) {
            continue;
        }
        const core::Vec3 oldSum = oldD.direction + oldE.direction;
        if (core::dot(newD.direction, oldSum) <= 0.0 || core::dot(newE.direction, oldSum) <= 0.0) {
            continue;
        }
        if (!outerEdgeKeepsOrientation(a, dv, d, e, newD.direction) ||
            !outerEdgeKeepsOrientation(c, a, d, e, newD.direction) ||
            !outerEdgeKeepsOrientation(dv, b, d, e, newE.direction) ||
            !outerEdgeKeepsOrientation(b, c, d, e, newE.direction)) {
            continue;
        }
        triangles[d] = {a, dv, c};
        triangles[e] = {dv, b, c};
        listStale[a] = listStale[b] = 1;
        vertexTriangles[dv].push_back(d);
        vertexTriangles[c].push_back(e);
        --valence[a];
        --valence[b];
        ++valence[c];
        ++valence[dv];
    }
}

void IsotropicRemesher::tangentialRelaxation()
{
    const std::size_t vertexCount = points.size();
    assignPatches();
    std::vector<core::Vec3> targets(vertexCount);
    // 0: stays; 1: moves in its patch; 2: moves later, a neighbour lies in another patch.
    std::vector<unsigned char> moves(vertexCount, 0);
    vtkSMPThreadLocal<std::vector<VertexId>> localNeighbours;
    vtkSMPThreadLocal<std::vector<TriangleId>> localTriangles;
    // Each iteration compacts and reads only its own vertex's triangle list.
    forInSlices(static_cast<vtkIdType>(vertexCount), 0.0, 0.5, [&](vtkIdType begin, vtkIdType end) {
        if (stopAskedInParallel()) {
            return;
        }
        std::vector<VertexId>& neighbours = localNeighbours.Local();
        std::vector<TriangleId>& around = localTriangles.Local();
        for (vtkIdType i = begin; i < end; ++i) {
            const auto v = static_cast<VertexId>(i);
            if (!vertexAlive[v] || vertexLocked[v]) {
                continue;
            }
            vertexNeighbours(v, neighbours);
            if (neighbours.size() < 3) {
                continue;
            }
            core::Vec3 centroid{0.0, 0.0, 0.0};
            for (VertexId n : neighbours) {
                centroid = centroid + points[n];
            }
            centroid = (1.0 / static_cast<double>(neighbours.size())) * centroid;
            around = vertexTriangles[v];
            removeRepeatsKeepingOrder(around);
            core::Vec3 normalSum{0.0, 0.0, 0.0};
            for (TriangleId t : around) {
                const Triangle& tri = triangles[t];
                const core::Vec3& p0 = points[tri[0]];
                normalSum = normalSum + core::cross(points[tri[1]] - p0, points[tri[2]] - p0);
            }
            const double l = core::length(normalSum);
            if (l <= kTinyLength) {
                continue;
            }
            const core::Vec3 u = (1.0 / l) * normalSum;
            targets[v] = centroid + core::dot(u, points[v] - centroid) * u;
            moves[v] = allInPatch(neighbours, vertexPatch[v]) ? 1 : 2;
        }
    });
    if (stopSeen_.load(std::memory_order_relaxed)) {
        return;
    }

    // Each move is checked against the already moved neighbours: first those whose triangles
    // lie in one patch, patch by patch side by side; then, in patches shifted by half a cell,
    // those that reached across; then the rest in one thread.
    std::vector<std::vector<VertexId>> inPatch(patchCount);
    std::vector<VertexId> rest;
    for (std::size_t i = 0; i < vertexCount; ++i) {
        if (moves[i] == 1) {
            inPatch[vertexPatch[i]].push_back(static_cast<VertexId>(i));
        } else if (moves[i] == 2) {
            rest.push_back(static_cast<VertexId>(i));
        }
    }
    vtkSMPThreadLocal<std::vector<TriangleId>> localAround;
    vtkSMPThreadLocal<std::vector<UnitNormal>> localBefore;
    const auto moveInPatches = [&] {
        forEachPatch([&](std::uint32_t patch) {
            std::vector<TriangleId>& around = localAround.Local();
            std::vector<UnitNormal>& before = localBefore.Local();
            const std::vector<VertexId>& vertices = inPatch[patch];
            for (std::size_t k = 0; k < vertices.size(); ++k) {
                if (k % kParallelStopBlock == kParallelStopBlock - 1 && stopAskedInParallel()) {
                    return;
                }
                relaxVertex(vertices[k], targets[vertices[k]], around, before);
            }
        });
    };
    moveInPatches();
    if (stopSeen_.load(std::memory_order_relaxed)) {
        return;
    }
    assignPatches(true);
    mesh::forBlocks(0, static_cast<vtkIdType>(rest.size()), [&](vtkIdType begin, vtkIdType end) {
        std::vector<VertexId>& neighbours = localNeighbours.Local();
        for (vtkIdType k = begin; k < end; ++k) {
            const VertexId v = rest[static_cast<std::size_t>(k)];
            vertexNeighbours(v, neighbours);
            moves[v] = allInPatch(neighbours, vertexPatch[v]) ? 1 : 2;
        }
    });
    inPatch.assign(patchCount, {});
    std::vector<VertexId> across;
    for (VertexId v : rest) {
        (moves[v] == 1 ? inPatch[vertexPatch[v]] : across).push_back(v);
    }
    rest.swap(across);
    moveInPatches();
    std::vector<UnitNormal> before;
    for (std::size_t k = 0; k < rest.size() && !stopSeen_.load(std::memory_order_relaxed) &&
                            !stopAskedAt(0.5 + 0.5 * double(k) / double(rest.size()));
         ++k) {
        relaxVertex(rest[k], targets[rest[k]], serialScratch.triangles, before);
    }
}

// Moves v toward target, by less when the whole step would turn one of its triangles over.
void IsotropicRemesher::relaxVertex(VertexId v, const core::Vec3& target, std::vector<TriangleId>& around,
                                    std::vector<UnitNormal>& before)
{
    constexpr double kSteps[] = {1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125};
    distinctTriangles(v, around);
    before.clear();
    for (TriangleId t : around) {
        before.push_back(triangleNormal(t));
    }
    const core::Vec3 start = points[v];
    for (double step : kSteps) {
        points[v] = start + step * (target - start);
        bool keepsOrientation = true;
        for (std::size_t k = 0; k < around.size() && keepsOrientation; ++k) {
            if (!before[k].valid) {
                continue;
            }
            const UnitNormal after = triangleNormal(around[k]);
            keepsOrientation = after.valid && core::dot(after.direction, before[k].direction) > 0.0;
        }
        if (keepsOrientation) {
            return;
        }
    }
    points[v] = start;
}

// The closest point of the input surface by the distance kernel's tree: vtkStaticCellLocator's
// closest-point search clears a flag for every cell of the surface on each call, which made
// this pass grow with the square of the triangle count. Each block starts its search from the
// triangle nearest to its previous vertex (the answer does not depend on it).
void IsotropicRemesher::projectToSurface(const mesh::geom::SurfaceSignedDistance& input)
{
    forInSlices(static_cast<vtkIdType>(points.size()), 0.0, 1.0, [&](vtkIdType begin, vtkIdType end) {
        if (stopAskedInParallel()) {
            return;
        }
        vtkIdType nearTriangle = -1;
        for (vtkIdType i = begin; i < end; ++i) {
            const auto v = static_cast<std::size_t>(i);
            if (!vertexAlive[v] || vertexLocked[v]) {
                continue;
            }
            double closest[3];
            if (input.closestPoint(points[v].data(), closest, nearTriangle)) {
                points[v] = {closest[0], closest[1], closest[2]};
            }
        }
    });
}

vtkSmartPointer<vtkPolyData> IsotropicRemesher::toPolyData() const
{
    std::vector<vtkIdType> newIds(points.size(), -1);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        if (triangleAlive[t]) {
            for (VertexId v : triangles[t]) {
                newIds[v] = 0;
            }
        }
    }
    vtkIdType used = 0;
    for (vtkIdType& id : newIds) {
        if (id == 0) {
            id = used++;
        }
    }
    auto outPoints = vtkSmartPointer<vtkPoints>::New();
    outPoints->SetNumberOfPoints(used);
    for (std::size_t v = 0; v < points.size(); ++v) {
        if (newIds[v] >= 0) {
            outPoints->SetPoint(newIds[v], points[v].data());
        }
    }
    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    const auto live = static_cast<vtkIdType>(liveTriangleCount);
    offsets->SetNumberOfValues(live + 1);
    connectivity->SetNumberOfValues(3 * live);
    vtkIdType cell = 0;
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        if (!triangleAlive[t]) {
            continue;
        }
        offsets->SetValue(cell, 3 * cell);
        for (int k = 0; k < 3; ++k) {
            connectivity->SetValue(3 * cell + k, newIds[triangles[t][k]]);
        }
        ++cell;
    }
    offsets->SetValue(live, 3 * live);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->SetData(offsets, connectivity);
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(outPoints);
    result->SetPolys(polys);
    return result;
}

vtkUnsignedCharArray* asColourArray(vtkDataArray* array)
{
    auto* colours = vtkUnsignedCharArray::SafeDownCast(array);
    if (colours && (colours->GetNumberOfComponents() == 3 || colours->GetNumberOfComponents() == 4)) {
        return colours;
    }
    return nullptr;
}

void transferVertexColors(vtkPolyData* source, vtkPolyData* target)
{
    vtkPointData* sourceData = source->GetPointData();
    vtkUnsignedCharArray* colours = asColourArray(sourceData->GetScalars());
    const bool wereScalars = colours != nullptr;
    for (int i = 0; !colours && i < sourceData->GetNumberOfArrays(); ++i) {
        colours = asColourArray(sourceData->GetArray(i));
    }
    if (!colours || colours->GetNumberOfTuples() != source->GetNumberOfPoints()) {
        return;
    }
    const int components = colours->GetNumberOfComponents();
    auto sampled = vtkSmartPointer<vtkUnsignedCharArray>::New();
    sampled->SetNumberOfComponents(components);
    sampled->SetNumberOfTuples(target->GetNumberOfPoints());
    const char* name = colours->GetName();
    sampled->SetName(name && *name ? name : (components == 4 ? "RGBA" : "RGB"));

    if (source->NeedToBuildCells()) {
        source->BuildCells();
    }
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(source);
    locator->BuildLocator();

    const unsigned char* sourceColours = colours->GetPointer(0);
    unsigned char* targetColours = sampled->GetPointer(0);
    vtkSMPThreadLocalObject<vtkGenericCell> localCell;
    vtkSMPThreadLocal<std::vector<double>> localWeights;
    mesh::forBlocks(0, target->GetNumberOfPoints(), [&](vtkIdType begin, vtkIdType end) {
        vtkGenericCell* cell = localCell.Local();
        std::vector<double>& weights = localWeights.Local();
        for (vtkIdType p = begin; p < end; ++p) {
            double position[3];
            target->GetPoint(p, position);
            double closest[3];
            vtkIdType cellId = -1;
            int subId = 0;
            double distance2 = 0.0;
            locator->FindClosestPoint(position, closest, cell, cellId, subId, distance2);
            double colour[4] = {0.0, 0.0, 0.0, 0.0};
            const auto addColourOf = [&](vtkIdType point, double weight) {
                for (int c = 0; c < components; ++c) {
                    colour[c] += weight * sourceColours[point * components + c];
                }
            };
            vtkIdType pointCount = 0;
            if (cellId >= 0) {
                source->GetCell(cellId, cell);
                pointCount = cell->GetNumberOfPoints();
            }
            if (pointCount > 0) {
                weights.assign(static_cast<std::size_t>(std::max<vtkIdType>(pointCount, 8)), 0.0);
                double parametric[3];
                double cellDistance2 = 0.0;
                int cellSubId = 0;
                if (cell->EvaluatePosition(closest, nullptr, cellSubId, parametric, cellDistance2, weights.data()) !=
                    -1) {
                    for (vtkIdType k = 0; k < std::min<vtkIdType>(pointCount, 8); ++k) {
                        addColourOf(cell->GetPointId(k), weights[static_cast<std::size_t>(k)]);
                    }
                } else {
                    addColourOf(cell->GetPointId(0), 1.0);
                }
            } else {
                addColourOf(0, 1.0);
            }
            for (int c = 0; c < components; ++c) {
                const double rounded = std::trunc(colour[c] + 0.5);
                targetColours[p * components + c] = static_cast<unsigned char>(std::clamp(rounded, 0.0, 255.0));
            }
        }
    });

    if (wereScalars) {
        target->GetPointData()->SetScalars(sampled);
    } else {
        target->GetPointData()->AddArray(sampled);
    }
}

// Samples at most about 8,000 cells: an already uniform surface needs no remeshing.
bool isMeshAlreadyUniform(vtkPolyData* mesh, double* meanEdgeLength)
{
    const vtkIdType cellCount = mesh->GetNumberOfCells();
    if (mesh->GetNumberOfPoints() == 0 || cellCount <= 49) {
        return false;
    }
    vtkIdType stride = cellCount / 4000;
    if (stride < 2) {
        stride = 1;
    }
    std::int64_t count = 0;
    double sum = 0.0;
    double sumOfSquares = 0.0;
    for (vtkIdType c = 0; c < cellCount; c += stride) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        mesh->GetCellPoints(c, size, ids);
        if (size != 3) {
            continue;
        }
        core::Vec3 p[3];
        for (int k = 0; k < 3; ++k) {
            mesh->GetPoint(ids[k], p[k].data());
        }
        for (int k = 0; k < 3; ++k) {
            const double length = core::distance(p[k], p[(k + 1) % 3]);
            if (length > 1e-12) {
                ++count;
                sum += length;
                sumOfSquares += length * length;
            }
        }
    }
    if (count < 100) {
        return false;
    }
    const double mean = sum / static_cast<double>(count);
    if (mean <= 1e-12) {
        return false;
    }
    const double variance = std::max(0.0, sumOfSquares / static_cast<double>(count) - mean * mean);
    *meanEdgeLength = mean;
    return std::sqrt(variance) / mean < 0.18;
}

bool holdsOnlyTriangles(vtkPolyData* input)
{
    vtkCellArray* polys = input->GetPolys();
    return input->GetNumberOfVerts() == 0 && input->GetNumberOfLines() == 0 && input->GetNumberOfStrips() == 0 &&
           polys->GetNumberOfCells() == input->GetNumberOfCells() && polys->IsHomogeneous() == 3;
}

int cyclesFor(std::size_t triangleCount, int requested)
{
    if (triangleCount > 1000000) {
        return 1;
    }
    if (triangleCount > 200000) {
        return std::min(requested, 1);
    }
    if (triangleCount > 80000) {
        return std::min(requested, 2);
    }
    return requested;
}

} // namespace

RemeshResult isotropicRemesh(const RemeshOptions& options, vtkPolyData* input, RemeshStats* stats)
{
    RemeshStats unused;
    RemeshStats& out = stats ? *stats : unused;
    out = RemeshStats{};
    out.cyclesRequested = options.iterations;
    if (!input || input->GetNumberOfCells() == 0) {
        return RemeshResult::failure(kRemeshNoCellsKey);
    }

    vtkSmartPointer<vtkPolyData> surface = input;
    if (!holdsOnlyTriangles(input)) {
        auto triangulate = vtkSmartPointer<vtkTriangleFilter>::New();
        triangulate->SetInputData(input);
        triangulate->PassVertsOff();
        triangulate->PassLinesOff();
        triangulate->Update();
        surface = triangulate->GetOutput();
        if (surface->GetNumberOfCells() == 0) {
            return RemeshResult::failure(kRemeshNoTrianglesKey);
        }
    }
    out.inputPoints = surface->GetNumberOfPoints();
    out.inputCells = surface->GetNumberOfCells();

    double uniformMean = 0.0;
    if (options.targetEdgeLength <= 0.0 && isMeshAlreadyUniform(surface, &uniformMean)) {
        out.targetEdgeLength = uniformMean;
        out.outputPoints = out.inputPoints;
        out.outputCells = out.inputCells;
        return RemeshResult::failure(kRemeshAlreadyUniformKey);
    }

    // Between the stages that prepare and hand back the surface too: on the closed wall of a
    // limb scan each takes a few tenths of a second.
    const auto stopped = [&options] { return options.control.stopRequested(); };
    if (stopped()) {
        return RemeshResult::failure(kRemeshCancelledKey);
    }
    // The input's distance tree is first needed by the first projection: with more than one
    // thread it is built beside the passes before it (the surface is only read meanwhile).
    std::unique_ptr<mesh::geom::SurfaceSignedDistance> inputSurface;
    const auto buildInputSurface = [&inputSurface, &surface] {
        inputSurface = std::make_unique<mesh::geom::SurfaceSignedDistance>(surface);
    };
    std::future<void> inputSurfaceBuilt;
    if (vtkSMPTools::GetEstimatedNumberOfThreads() > 1) {
        inputSurfaceBuilt = std::async(std::launch::async, buildInputSurface);
    }
    const auto builtInputSurface = [&]() -> const mesh::geom::SurfaceSignedDistance& {
        if (inputSurfaceBuilt.valid()) {
            inputSurfaceBuilt.get();
        } else if (!inputSurface) {
            buildInputSurface();
        }
        return *inputSurface;
    };
    IsotropicRemesher remesher;
    if (!remesher.build(surface)) {
        return RemeshResult::failure(kRemeshNoTrianglesKey);
    }
    if (stopped()) {
        return RemeshResult::failure(kRemeshCancelledKey);
    }
    const double mean = remesher.meanEdgeLength();
    if (!(mean > 0.0)) {
        return RemeshResult::failure(kRemeshZeroEdgesKey);
    }
    const double target = options.targetEdgeLength > 0.0 ? options.targetEdgeLength : mean;
    out.targetEdgeLength = target;
    const int cycles = cyclesFor(remesher.liveTriangles(), options.iterations);

    if (stopped()) {
        return RemeshResult::failure(kRemeshCancelledKey);
    }
    // The automatic target asks for triangles of the surface's average size, so as many as it has.
    const std::size_t askedTriangles = options.targetEdgeLength > 0.0 ? 0 : remesher.liveTriangles();
    if (stopped() || !remesher.remesh(target, cycles, builtInputSurface, options.control, askedTriangles) ||
        stopped()) {
        return RemeshResult::failure(kRemeshCancelledKey);
    }
    out.cyclesRun = cycles;
    vtkSmartPointer<vtkPolyData> result = remesher.toPolyData();
    if (result->GetNumberOfCells() == 0) {
        return RemeshResult::failure(kRemeshResultEmptyKey);
    }
    if (stopped()) {
        return RemeshResult::failure(kRemeshCancelledKey);
    }
    result->BuildLinks();
    if (stopped()) {
        return RemeshResult::failure(kRemeshCancelledKey);
    }
    transferVertexColors(surface, result);
    out.outputPoints = result->GetNumberOfPoints();
    out.outputCells = result->GetNumberOfCells();
    return RemeshResult::success(result);
}

} // namespace fendral::geometry::surface
