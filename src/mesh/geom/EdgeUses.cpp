#include "mesh/geom/EdgeUses.h"

#include "mesh/geom/BoundaryLoops.h"
#include "mesh/repair/ParallelPasses.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPThreadLocal.h>
#include <vtkSMPTools.h>
#include <vtkTypeInt32Array.h>
#include <vtkTypeInt64Array.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <numeric>
#include <vector>

namespace fendral::mesh::geom {

namespace {

// An undirected edge as one key, its smaller id in the upper half (meshes of fewer than 2^32
// points); kNoEdge stands for the edges of a face EdgeTable::addFace refuses.
using EdgeKey = std::uint64_t;
constexpr EdgeKey kNoEdge = ~EdgeKey{0};
constexpr PointId kMostKeyedPoints = PointId{1} << 32;

EdgeKey keyOf(PointId a, PointId b)
{
    return (static_cast<EdgeKey>(std::min(a, b)) << 32) | static_cast<EdgeKey>(std::max(a, b));
}

// The keys of the edges of the polygons EdgeTable::addFace accepts, those of polygon c at its
// own ids' places in the connectivity (kNoEdge for a refused one), written side by side on the
// pool (so are the pages of the buffer first touched).
template <typename Id>
void gatherPolygonEdges(const Id* offsets, const Id* ids, vtkIdType cells, PointId pointCount,
                        ParallelBuffer<EdgeKey>& keys)
{
    keys.resize(static_cast<std::size_t>(offsets[cells]));
    mesh::forBlocks(0, cells, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType c = first; c < last; ++c) {
            const auto begin = static_cast<std::size_t>(offsets[c]);
            const auto size = static_cast<std::size_t>(offsets[c + 1]) - begin;
            bool accepted = size >= 3;
            for (std::size_t i = 0; accepted && i < size; ++i) {
                const PointId id = ids[begin + i];
                accepted = id >= 0 && id < pointCount &&
                           std::find(ids + begin, ids + begin + i, ids[begin + i]) == ids + begin + i;
            }
            for (std::size_t i = 0; i < size; ++i) {
                keys[begin + i] = accepted ? keyOf(ids[begin + i], ids[begin + (i + 1) % size]) : kNoEdge;
            }
        }
    });
}

// The keys of the edges of the faces EdgeTable::fromPolyData reads (kNoEdge for those of a
// refused polygon), in no particular order; for a mesh of fewer than kMostKeyedPoints points.
ParallelBuffer<EdgeKey> undirectedEdges(vtkPolyData* mesh)
{
    ParallelBuffer<EdgeKey> keys;
    vtkCellArray* polys = mesh->GetPolys();
    const bool polygonsOnly = polys && (!mesh->GetStrips() || mesh->GetStrips()->GetNumberOfCells() == 0);
    if (polygonsOnly) {
        const vtkIdType cells = polys->GetNumberOfCells();
        if (polys->IsStorage64Bit()) {
            gatherPolygonEdges(polys->GetOffsetsArray64()->GetPointer(0),
                               polys->GetConnectivityArray64()->GetPointer(0), cells, mesh->GetNumberOfPoints(), keys);
        } else {
            gatherPolygonEdges(polys->GetOffsetsArray32()->GetPointer(0),
                               polys->GetConnectivityArray32()->GetPointer(0), cells, mesh->GetNumberOfPoints(), keys);
        }
        return keys;
    }
    const EdgeTable table = EdgeTable::fromPolyData(mesh);
    keys.reserve(table.edges.size());
    for (const Edge& edge : table.edges) {
        keys.push_back(keyOf(edge.first, edge.second));
    }
    return keys;
}

// Adds the uses of the runs of equal edges in [from, to), sorted, to counts.
template <typename Iterator> void countSortedUses(Iterator from, Iterator to, EdgeUseCounts& counts)
{
    for (Iterator i = from; i != to;) {
        Iterator j = i + 1;
        while (j != to && *j == *i) {
            ++j;
        }
        counts.openEdges += j - i == 1 ? 1 : 0;
        counts.nonManifoldEdges += j - i > 2 ? 1 : 0;
        i = j;
    }
}

} // namespace

EdgeUseCounts countEdgeUses(vtkPolyData* mesh)
{
    EdgeUseCounts counts;
    if (!mesh || mesh->GetNumberOfPoints() == 0) {
        return counts;
    }
    const PointId pointCount = mesh->GetNumberOfPoints();
    if (pointCount >= kMostKeyedPoints) {
        std::vector<Edge> edges = EdgeTable::fromPolyData(mesh).edges;
        for (Edge& edge : edges) {
            edge = {std::min(edge.first, edge.second), std::max(edge.first, edge.second)};
        }
        vtkSMPTools::Sort(edges.begin(), edges.end());
        countSortedUses(edges.begin(), edges.end(), counts);
        return counts;
    }
    // The edges filed by their smaller id (a counting pass, no sort of the whole surface's
    // edges), then the few at each point sorted and their uses counted side by side; the counts
    // are sums, so they do not depend on the thread count.
    const ParallelBuffer<EdgeKey> keys = undirectedEdges(mesh);
    const auto points = static_cast<std::size_t>(pointCount);
    std::vector<std::size_t> start(points + 1, 0);
    for (const EdgeKey key : keys) {
        if (key != kNoEdge) {
            ++start[static_cast<std::size_t>(key >> 32) + 1];
        }
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    ParallelBuffer<std::uint32_t> otherEnds(start.back());
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (const EdgeKey key : keys) {
        if (key != kNoEdge) {
            otherEnds[next[static_cast<std::size_t>(key >> 32)]++] = static_cast<std::uint32_t>(key);
        }
    }
    vtkSMPThreadLocal<EdgeUseCounts> partial;
    mesh::forBlocks(0, static_cast<vtkIdType>(points), [&](vtkIdType first, vtkIdType last) {
        EdgeUseCounts& own = partial.Local();
        for (auto p = static_cast<std::size_t>(first); p < static_cast<std::size_t>(last); ++p) {
            const auto from = otherEnds.begin() + static_cast<std::ptrdiff_t>(start[p]);
            const auto to = otherEnds.begin() + static_cast<std::ptrdiff_t>(start[p + 1]);
            std::sort(from, to);
            countSortedUses(from, to, own);
        }
    });
    for (const EdgeUseCounts& own : partial) {
        counts.openEdges += own.openEdges;
        counts.nonManifoldEdges += own.nonManifoldEdges;
    }
    return counts;
}

vtkSmartPointer<vtkPolyData> edgeLinesByUse(vtkPolyData* mesh, bool openEdges, bool nonManifoldEdges)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    if (mesh && mesh->GetPoints()) {
        points->SetDataType(mesh->GetPoints()->GetDataType());
    }
    result->SetPoints(points);
    const EdgeTable table = EdgeTable::fromPolyData(mesh);
    if (table.edges.empty() || (!openEdges && !nonManifoldEdges)) {
        return result;
    }
    // Uses per undirected edge, looked up by binary search from the faces' own edges.
    std::vector<Edge> undirected(table.edges);
    for (Edge& edge : undirected) {
        if (edge.second < edge.first) {
            std::swap(edge.first, edge.second);
        }
    }
    vtkSMPTools::Sort(undirected.begin(), undirected.end());
    std::vector<Edge> keys;
    std::vector<std::size_t> uses;
    for (std::size_t begin = 0; begin < undirected.size();) {
        std::size_t end = begin + 1;
        while (end < undirected.size() && undirected[end] == undirected[begin]) {
            ++end;
        }
        keys.push_back(undirected[begin]);
        uses.push_back(end - begin);
        begin = end;
    }
    std::vector<bool> emitted(keys.size(), false);

    // The lines come in the order and direction of the faces that hold them (an edge of several
    // faces from the first), and the points in the order the lines first use them, points at one
    // position merged into one: the order VTK's feature-edge filter gives, which the loop walkers
    // downstream were built on.
    std::map<std::array<double, 3>, vtkIdType> outputAt;
    const auto outputIdOf = [&](PointId id) {
        std::array<double, 3> p{};
        mesh->GetPoint(static_cast<vtkIdType>(id), p.data());
        const auto [it, inserted] = outputAt.emplace(p, points->GetNumberOfPoints());
        if (inserted) {
            points->InsertNextPoint(p.data());
        }
        return it->second;
    };
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (const Edge& edge : table.edges) {
        const Edge key = edge.first < edge.second ? edge : Edge{edge.second, edge.first};
        const auto k = static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
        if (emitted[k] || !((openEdges && uses[k] == 1) || (nonManifoldEdges && uses[k] > 2))) {
            continue;
        }
        emitted[k] = true;
        const vtkIdType first = outputIdOf(edge.first);
        const vtkIdType second = outputIdOf(edge.second);
        const vtkIdType ids[2] = {first, second};
        lines->InsertNextCell(2, ids);
    }
    if (lines->GetNumberOfCells() == 0) {
        result->SetPoints(vtkSmartPointer<vtkPoints>::New());
        return result;
    }
    result->SetLines(lines);
    return result;
}

} // namespace fendral::mesh::geom
