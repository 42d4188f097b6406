#include "geometry/region/RegionCellSelection.h"

#include "core/geometry/UnionFind.h"

#include <vtkCellType.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <queue>
#include <utility>

namespace fendral::geometry::region {

namespace {

std::uint64_t edgeKey(vtkIdType a, vtkIdType b)
{
    if (a > b) {
        std::swap(a, b);
    }
    return (static_cast<std::uint64_t>(a) << 32) | static_cast<std::uint64_t>(b);
}

// One side of an edge: the cell and whether it runs the edge from its lower point id to its
// higher one.
struct EdgeUse {
    std::uint64_t key = 0;
    vtkIdType cell = 0;
    bool ascending = false;
    bool operator<(const EdgeUse& o) const { return key < o.key || (key == o.key && cell < o.cell); }
};

EdgeUse edgeUse(vtkIdType from, vtkIdType to, vtkIdType cell)
{
    return {edgeKey(from, to), cell, from < to};
}

// Every edge of every surface cell, with the cell it bounds, sorted by edge.
struct CellEdges {
    std::vector<EdgeUse> entries;
    std::vector<double> cellArea;
    std::vector<char> pointUsed;
};

double triangleArea(const double a[3], const double b[3], const double c[3])
{
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

CellEdges collectCellEdges(vtkPolyData* mesh)
{
    CellEdges edges;
    const vtkIdType cellCount = mesh->GetNumberOfCells();
    edges.cellArea.assign(static_cast<std::size_t>(cellCount), 0.0);
    edges.pointUsed.assign(static_cast<std::size_t>(mesh->GetNumberOfPoints()), 0);
    edges.entries.reserve(static_cast<std::size_t>(cellCount) * 3);
    vtkNew<vtkIdList> ids;
    for (vtkIdType cell = 0; cell < cellCount; ++cell) {
        const int type = mesh->GetCellType(cell);
        const bool strip = type == VTK_TRIANGLE_STRIP;
        if (!strip && type != VTK_TRIANGLE && type != VTK_QUAD && type != VTK_POLYGON && type != VTK_PIXEL) {
            continue;
        }
        mesh->GetCellPoints(cell, ids);
        const vtkIdType n = ids->GetNumberOfIds();
        if (n < 3) {
            continue;
        }
        std::vector<vtkIdType> ring(ids->begin(), ids->end());
        if (type == VTK_PIXEL && n == 4) {
            std::swap(ring[2], ring[3]);
        }
        double a[3], b[3], c[3];
        if (strip) {
            for (vtkIdType i = 0; i + 2 < n; ++i) {
                // Every other triangle of a strip runs the other way round.
                const bool even = i % 2 == 0;
                edges.entries.push_back(even ? edgeUse(ring[i], ring[i + 1], cell)
                                             : edgeUse(ring[i + 1], ring[i], cell));
                edges.entries.push_back(even ? edgeUse(ring[i + 2], ring[i], cell)
                                             : edgeUse(ring[i], ring[i + 2], cell));
                mesh->GetPoint(ring[i], a);
                mesh->GetPoint(ring[i + 1], b);
                mesh->GetPoint(ring[i + 2], c);
                edges.cellArea[static_cast<std::size_t>(cell)] += triangleArea(a, b, c);
            }
            const bool evenLast = (n - 3) % 2 == 0;
            edges.entries.push_back(evenLast ? edgeUse(ring[n - 2], ring[n - 1], cell)
                                             : edgeUse(ring[n - 1], ring[n - 2], cell));
        } else {
            mesh->GetPoint(ring[0], a);
            for (vtkIdType i = 0; i < n; ++i) {
                edges.entries.push_back(edgeUse(ring[i], ring[(i + 1) % n], cell));
                if (i >= 1 && i + 1 < n) {
                    mesh->GetPoint(ring[i], b);
                    mesh->GetPoint(ring[i + 1], c);
                    edges.cellArea[static_cast<std::size_t>(cell)] += triangleArea(a, b, c);
                }
            }
        }
        for (vtkIdType p : ring) {
            edges.pointUsed[static_cast<std::size_t>(p)] = 1;
        }
    }
    std::sort(edges.entries.begin(), edges.entries.end());
    return edges;
}

// The points' neighbours over the unique edges (compressed rows).
struct PointGraph {
    std::vector<std::size_t> offsets;
    std::vector<vtkIdType> neighbours;
};

PointGraph buildGraph(const CellEdges& edges, vtkIdType pointCount)
{
    std::vector<std::pair<vtkIdType, vtkIdType>> pairs;
    for (std::size_t i = 0; i < edges.entries.size(); ++i) {
        if (i > 0 && edges.entries[i].key == edges.entries[i - 1].key) {
            continue;
        }
        const auto a = static_cast<vtkIdType>(edges.entries[i].key >> 32);
        const auto b = static_cast<vtkIdType>(edges.entries[i].key & 0xffffffffu);
        if (a != b) {
            pairs.push_back({a, b});
            pairs.push_back({b, a});
        }
    }
    std::sort(pairs.begin(), pairs.end());
    PointGraph graph;
    graph.offsets.assign(static_cast<std::size_t>(pointCount) + 1, 0);
    graph.neighbours.reserve(pairs.size());
    for (const auto& [from, to] : pairs) {
        ++graph.offsets[static_cast<std::size_t>(from) + 1];
        graph.neighbours.push_back(to);
    }
    std::partial_sum(graph.offsets.begin(), graph.offsets.end(), graph.offsets.begin());
    return graph;
}

// What an edge costs on the way between two loop points: its length, more the further its
// middle strays from the straight segment between them. Many edge paths of a regular mesh are
// equally short (any order of the same steps); the straying cost picks the one along the
// segment, while an obstacle (a hole, a slot) is still gone around.
struct EdgeCost {
    // An edge straying a tenth of the segment's length away costs twice its length.
    static constexpr double kStrayingWeight = 10.0;

    double from[3];
    double along[3];
    double lengthSquared;
    double length;

    EdgeCost(vtkPolyData* mesh, vtkIdType a, vtkIdType b)
    {
        double q[3];
        mesh->GetPoint(a, from);
        mesh->GetPoint(b, q);
        for (int k = 0; k < 3; ++k) {
            along[k] = q[k] - from[k];
        }
        lengthSquared = along[0] * along[0] + along[1] * along[1] + along[2] * along[2];
        length = std::sqrt(lengthSquared);
    }

    double straying(const double x[3]) const
    {
        double t = 0.0;
        if (lengthSquared > 0.0) {
            t = ((x[0] - from[0]) * along[0] + (x[1] - from[1]) * along[1] + (x[2] - from[2]) * along[2]) /
                lengthSquared;
            t = std::clamp(t, 0.0, 1.0);
        }
        double d2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double d = x[k] - (from[k] + t * along[k]);
            d2 += d * d;
        }
        return std::sqrt(d2);
    }

    double operator()(vtkPolyData* mesh, vtkIdType p, vtkIdType q) const
    {
        double a[3], b[3];
        mesh->GetPoint(p, a);
        mesh->GetPoint(q, b);
        const double middle[3] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
        const double edge =
            std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
        return edge * (1.0 + (length > 0.0 ? kStrayingWeight * straying(middle) / length : 0.0));
    }
};

// Cheapest path (EdgeCost) from `from` to `to` over the graph, both ends included; empty when
// they are not connected. `dist` and `previous` are scratch of the point count, left reset.
std::vector<vtkIdType> shortestPath(vtkPolyData* mesh, const PointGraph& graph, vtkIdType from, vtkIdType to,
                                    std::vector<double>& dist, std::vector<vtkIdType>& previous)
{
    using Entry = std::pair<double, vtkIdType>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    std::vector<vtkIdType> touched{from};
    dist[static_cast<std::size_t>(from)] = 0.0;
    open.push({0.0, from});
    const EdgeCost cost(mesh, from, to);
    bool reached = false;
    while (!open.empty()) {
        const auto [d, p] = open.top();
        open.pop();
        if (d > dist[static_cast<std::size_t>(p)]) {
            continue;
        }
        if (p == to) {
            reached = true;
            break;
        }
        for (std::size_t k = graph.offsets[static_cast<std::size_t>(p)];
             k < graph.offsets[static_cast<std::size_t>(p) + 1]; ++k) {
            const vtkIdType q = graph.neighbours[k];
            const double candidate = d + cost(mesh, p, q);
            double& known = dist[static_cast<std::size_t>(q)];
            if (candidate < known) {
                if (known == std::numeric_limits<double>::infinity()) {
                    touched.push_back(q);
                }
                known = candidate;
                previous[static_cast<std::size_t>(q)] = p;
                open.push({candidate, q});
            }
        }
    }
    std::vector<vtkIdType> path;
    if (reached) {
        for (vtkIdType p = to; p != from; p = previous[static_cast<std::size_t>(p)]) {
            path.push_back(p);
        }
        path.push_back(from);
        std::reverse(path.begin(), path.end());
    }
    for (vtkIdType p : touched) {
        dist[static_cast<std::size_t>(p)] = std::numeric_limits<double>::infinity();
        previous[static_cast<std::size_t>(p)] = -1;
    }
    return path;
}

// The used mesh point nearest each loop point, consecutive repeats (and a last equal to the
// first) dropped.
std::vector<vtkIdType> snapLoop(vtkPolyData* mesh, const std::vector<char>& pointUsed, vtkPoints* loop)
{
    std::vector<vtkIdType> snapped;
    for (vtkIdType i = 0; i < loop->GetNumberOfPoints(); ++i) {
        double target[3];
        loop->GetPoint(i, target);
        vtkIdType best = -1;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (vtkIdType p = 0; p < mesh->GetNumberOfPoints(); ++p) {
            if (!pointUsed[static_cast<std::size_t>(p)]) {
                continue;
            }
            double x[3];
            mesh->GetPoint(p, x);
            const double d = (x[0] - target[0]) * (x[0] - target[0]) + (x[1] - target[1]) * (x[1] - target[1]) +
                             (x[2] - target[2]) * (x[2] - target[2]);
            if (d < bestDistance) {
                bestDistance = d;
                best = p;
            }
        }
        if (best >= 0 && (snapped.empty() || snapped.back() != best)) {
            snapped.push_back(best);
        }
    }
    while (snapped.size() > 1 && snapped.back() == snapped.front()) {
        snapped.pop_back();
    }
    return snapped;
}

std::vector<vtkIdType> edgePath(vtkPolyData* mesh, const CellEdges& edges, vtkPoints* loop)
{
    const std::vector<vtkIdType> snapped = snapLoop(mesh, edges.pointUsed, loop);
    if (snapped.size() < 2) {
        return {};
    }
    const PointGraph graph = buildGraph(edges, mesh->GetNumberOfPoints());
    std::vector<double> dist(static_cast<std::size_t>(mesh->GetNumberOfPoints()),
                             std::numeric_limits<double>::infinity());
    std::vector<vtkIdType> previous(static_cast<std::size_t>(mesh->GetNumberOfPoints()), -1);
    std::vector<vtkIdType> path;
    for (std::size_t i = 0; i < snapped.size(); ++i) {
        const std::vector<vtkIdType> piece =
            shortestPath(mesh, graph, snapped[i], snapped[(i + 1) % snapped.size()], dist, previous);
        if (piece.empty()) {
            return {};
        }
        path.insert(path.end(), piece.begin(), piece.end() - 1);
    }
    return path;
}

} // namespace

std::vector<vtkIdType> loopEdgePath(vtkPolyData* mesh, vtkPoints* loop)
{
    if (!mesh || !loop || mesh->GetNumberOfCells() == 0) {
        return {};
    }
    return edgePath(mesh, collectCellEdges(mesh), loop);
}

std::vector<vtkIdType> selectCellsInsideLoop(vtkPolyData* mesh, vtkPoints* loop)
{
    std::vector<vtkIdType> inside;
    if (!mesh || !loop || mesh->GetNumberOfCells() == 0 || loop->GetNumberOfPoints() < 3) {
        return inside;
    }
    const CellEdges edges = collectCellEdges(mesh);
    const std::vector<vtkIdType> path = edgePath(mesh, edges, loop);
    if (path.size() < 3) {
        return inside;
    }
    // The path's edges, each with the direction the loop runs it in.
    std::vector<std::pair<std::uint64_t, bool>> cut;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const vtkIdType from = path[i];
        const vtkIdType to = path[(i + 1) % path.size()];
        cut.push_back({edgeKey(from, to), from < to});
    }
    std::sort(cut.begin(), cut.end());
    cut.erase(std::unique(cut.begin(), cut.end()), cut.end());
    // An edge the path runs there and back (a spur at a marker off the way) separates nothing.
    std::vector<std::pair<std::uint64_t, bool>> separating;
    for (std::size_t i = 0; i < cut.size(); ++i) {
        const bool twoWays =
            (i + 1 < cut.size() && cut[i + 1].first == cut[i].first) || (i > 0 && cut[i - 1].first == cut[i].first);
        if (!twoWays) {
            separating.push_back(cut[i]);
        }
    }
    cut.swap(separating);
    const auto cutAt = [&cut](std::uint64_t key) {
        const auto at = std::lower_bound(cut.begin(), cut.end(), std::make_pair(key, false));
        return at != cut.end() && at->first == key ? &*at : nullptr;
    };

    // Pieces of cells joined across every edge the path does not run along.
    const std::size_t cellCount = static_cast<std::size_t>(mesh->GetNumberOfCells());
    core::UnionFind<vtkIdType> pieces(cellCount);
    // A cell running a path edge the way the loop does lies on its left (the side its
    // outward normal sees the loop turn counter-clockwise), else on its right.
    std::vector<std::pair<vtkIdType, bool>> bordering;
    const auto& entries = edges.entries;
    for (std::size_t begin = 0; begin < entries.size();) {
        std::size_t end = begin + 1;
        while (end < entries.size() && entries[end].key == entries[begin].key) {
            ++end;
        }
        if (const auto* onPath = cutAt(entries[begin].key)) {
            for (std::size_t k = begin; k < end; ++k) {
                bordering.push_back({entries[k].cell, entries[k].ascending == onPath->second});
            }
        } else {
            for (std::size_t k = begin + 1; k < end; ++k) {
                pieces.unite(entries[begin].cell, entries[k].cell);
            }
        }
        begin = end;
    }
    // The pieces on each side; a piece seen from both sides (the path does not separate it)
    // belongs to neither.
    std::vector<char> side(cellCount, 0); // per piece root: 1 left, 2 right, 3 both
    for (const auto& [cell, left] : bordering) {
        side[static_cast<std::size_t>(pieces.find(cell))] |= left ? 1 : 2;
    }
    double area[2] = {0.0, 0.0};
    for (std::size_t cell = 0; cell < cellCount; ++cell) {
        const char s = side[static_cast<std::size_t>(pieces.find(static_cast<vtkIdType>(cell)))];
        if (s == 1 || s == 2) {
            area[s - 1] += edges.cellArea[cell];
        }
    }
    if (area[0] <= 0.0 || area[1] <= 0.0) {
        return inside;
    }
    const char smaller = area[0] <= area[1] ? 1 : 2;
    for (std::size_t cell = 0; cell < cellCount; ++cell) {
        if (side[static_cast<std::size_t>(pieces.find(static_cast<vtkIdType>(cell)))] == smaller) {
            inside.push_back(static_cast<vtkIdType>(cell));
        }
    }
    return inside;
}

} // namespace fendral::geometry::region
