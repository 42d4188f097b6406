/*
 * Finds the border edges of a polygon mesh and turns them into loops of point ids. The faces go
 * into an EdgeTable as directed edges, boundaryEdges() keeps those not matched by a neighbouring
 * face, and chainEdgesIntoLoops() walks them into paths that PathSplitter cuts into simple pieces.
 * Closed loops come first and open chains after them, each sorted by ids, so the order is
 * repeatable. The remaining functions filter, group and measure such id lists.
 */
#include "mesh/geom/BoundaryLoops.h"

#include "core/geometry/UnionFind.h"
#include "mesh/holes/CellPointIteration.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace fendral::mesh::geom {

namespace {

// The chain that splits one walked path into simple pieces.
class PathSplitter {
public:
    // Keeps references to both output lists, which must outlive the splitter. The position table
    // is sized once, so pushed vertices must lie between 0 and pointCount - 1.
    PathSplitter(PointId pointCount, std::vector<IdLoop>& closed, std::vector<IdLoop>& open)
        : position_(static_cast<std::size_t>(pointCount), -1)
        , closed_(closed)
        , open_(open)
    { }

    void finish(const std::vector<PointId>& path, bool closedPath)
    {
        for (const PointId vertex : path) {
            push(vertex);
        }
        if (closedPath && !path.empty()) {
            // Meeting the start again cuts out what is left as a loop: for the path 1 2 3, the
            // second 1 is found at position 0 and 1 2 3 is stored as closed.
            push(path.front());
        }
        // What remains of an open path has no repeated vertex. A single point remains when the
        // whole path closed on itself, and it is not reported.
        if (!closedPath && chain_.size() >= 2) {
            open_.push_back({chain_, false});
        }
        // Resets just the entries still set, which avoids refilling a table of all points for each
        // path.
        for (const PointId vertex : chain_) {
            position_[static_cast<std::size_t>(vertex)] = -1;
        }
        chain_.clear();
    }

private:
    // Appends a new vertex; at one already in the chain, cuts off everything since its earlier
    // visit as a loop. For 1 2 3 4 2, the second 2 is found at position 1, so 2 3 4 is stored and
    // 1 2 stays.
    void push(PointId vertex)
    {
        const std::int64_t earlier = position_[static_cast<std::size_t>(vertex)];
        if (earlier < 0) {
            position_[static_cast<std::size_t>(vertex)] = static_cast<std::int64_t>(chain_.size());
            chain_.push_back(vertex);
            return;
        }
        const auto from = static_cast<std::size_t>(earlier);
        // A step there and back, such as 1 2 1, encloses nothing and is dropped without a loop.
        if (chain_.size() - from >= 3) {
            closed_.push_back(
                {std::vector<PointId>(chain_.begin() + static_cast<std::ptrdiff_t>(from), chain_.end()), true});
        }
        // The repeated vertex stays in the chain and keeps its entry; the vertices after it may be
        // visited again.
        for (std::size_t i = from + 1; i < chain_.size(); ++i) {
            position_[static_cast<std::size_t>(chain_[i])] = -1;
        }
        chain_.resize(from + 1);
    }

    // Index of each vertex in chain_, or -1 when it is not in it.
    std::vector<std::int64_t> position_;
    std::vector<PointId> chain_;
    std::vector<IdLoop>& closed_;
    std::vector<IdLoop>& open_;
};

} // namespace

EdgeTable EdgeTable::fromPolyData(vtkPolyData* mesh)
{
    EdgeTable table;
    if (!mesh) {
        return table;
    }
    // Set before any face is added, because addFace() checks ids against it.
    table.pointCount = std::max<PointId>(0, mesh->GetNumberOfPoints());
    if (table.pointCount == 0) {
        return table;
    }
    std::vector<PointId> face;
    forEachCell(mesh->GetPolys(), [&](vtkIdType count, const vtkIdType* ids) {
        face.assign(ids, ids + count);
        table.addFace(face);
    });
    forEachCell(mesh->GetStrips(), [&](vtkIdType count, const vtkIdType* ids) {
        for (vtkIdType i = 0; i + 2 < count; ++i) {
            // Triangles of a strip alternate in winding, so odd ones swap their first two ids. The
            // strip 0 1 2 3 gives 0 1 2 and 2 1 3, which run their shared edge in opposite
            // directions, as neighbouring faces should.
            if (i % 2 == 0) {
                face = {ids[i], ids[i + 1], ids[i + 2]};
            } else {
                face = {ids[i + 1], ids[i], ids[i + 2]};
            }
            table.addFace(face);
        }
    });
    return table;
}

// Rejects a face with fewer than three ids, an id out of range or a repeated id. The checks finish
// before the first edge is stored, so a rejected face leaves nothing behind.
bool EdgeTable::addFace(const std::vector<PointId>& ids)
{
    if (ids.size() < 3) {
        return false;
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] < 0 || ids[i] >= pointCount) {
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (ids[j] == ids[i]) {
                return false;
            }
        }
    }
    // The modulo closes the face: 4 5 6 gives 4-5, 5-6 and 6-4.
    for (std::size_t j = 0; j < ids.size(); ++j) {
        edges.emplace_back(ids[j], ids[(j + 1) % ids.size()]);
    }
    return true;
}

// Sorts the edges by their two ends regardless of direction, so that uses of one edge lie
// together, then judges each run by its counts. Without balancing, an edge used once is a border.
// With balancing, the surplus of one direction is returned: three uses forward and one backward
// give two forward edges.
std::vector<Edge> EdgeTable::boundaryEdges(bool balanceOrientation) const
{
    struct Record {
        PointId low;
        PointId high;
        bool forward;
    };
    std::vector<Record> records;
    records.reserve(edges.size());
    for (const auto& [from, to] : edges) {
        records.push_back({std::min(from, to), std::max(from, to), from < to});
    }
    // Only the counts of each edge's two directions matter, so the order inside a run of one
    // edge is free: sorted by direction too, records that compare equal are equal, and the
    // parallel sort leaves the same order on any number of threads.
    vtkSMPTools::Sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        if (a.low != b.low) {
            return a.low < b.low;
        }
        return a.high != b.high ? a.high < b.high : a.forward < b.forward;
    });
    std::vector<Edge> result;
    for (std::size_t begin = 0; begin < records.size();) {
        std::size_t end = begin;
        std::size_t forward = 0;
        std::size_t backward = 0;
        while (end < records.size() && records[end].low == records[begin].low &&
               records[end].high == records[begin].high) {
            (records[end].forward ? forward : backward) += 1;
            ++end;
        }
        const PointId low = records[begin].low;
        const PointId high = records[begin].high;
        if (!balanceOrientation) {
            if (end - begin == 1) {
                // The run holds one record, so forward is 1 or 0 and tells which way its face ran
                // the edge.
                result.push_back(forward ? Edge{low, high} : Edge{high, low});
            }
        } else if (forward > backward) {
            result.insert(result.end(), forward - backward, Edge{low, high});
        } else if (backward > forward) {
            result.insert(result.end(), backward - forward, Edge{high, low});
        }
        begin = end;
    }
    return result;
}

std::vector<Edge> boundaryEdges(vtkPolyData* mesh, bool balanceOrientation)
{
    return EdgeTable::fromPolyData(mesh).boundaryEdges(balanceOrientation);
}

// Walks each usable edge once; edges with an id out of range or two equal ends are skipped.
// Vertices with an odd number of edges are ends of open paths and go first. After that each vertex
// has an even number left, so the remaining walks return to their start.
std::vector<IdLoop> chainEdgesIntoLoops(const std::vector<Edge>& input, PointId pointCount)
{
    if (pointCount <= 0) {
        return {};
    }
    std::vector<Edge> edges;
    edges.reserve(input.size());
    for (const Edge& edge : input) {
        if (edge.first >= 0 && edge.second >= 0 && edge.first < pointCount && edge.second < pointCount &&
            edge.first != edge.second) {
            edges.push_back(edge);
        }
    }
    if (edges.empty()) {
        return {};
    }

    // Out- and in-edges of every vertex in input order (counting sort), with cursors past
    // the walked ones so each edge is looked at a bounded number of times.
    const auto n = static_cast<std::size_t>(pointCount);
    // The edges leaving v fill outEdges from outStart[v] up to outStart[v + 1]. Counting one slot
    // higher lets the running sum produce the starts: counts of 2, 0, 1 become 0 2 2 3.
    std::vector<std::size_t> outStart(n + 1, 0);
    std::vector<std::size_t> inStart(n + 1, 0);
    for (const Edge& edge : edges) {
        ++outStart[static_cast<std::size_t>(edge.first) + 1];
        ++inStart[static_cast<std::size_t>(edge.second) + 1];
    }
    for (std::size_t v = 0; v < n; ++v) {
        outStart[v + 1] += outStart[v];
        inStart[v + 1] += inStart[v];
    }
    std::vector<std::size_t> outEdges(edges.size());
    std::vector<std::size_t> inEdges(edges.size());
    {
        // Separate write positions, since the starts are still needed as range bounds.
        std::vector<std::size_t> outFill(outStart.begin(), outStart.end() - 1);
        std::vector<std::size_t> inFill(inStart.begin(), inStart.end() - 1);
        for (std::size_t e = 0; e < edges.size(); ++e) {
            outEdges[outFill[static_cast<std::size_t>(edges[e].first)]++] = e;
            inEdges[inFill[static_cast<std::size_t>(edges[e].second)]++] = e;
        }
    }
    std::vector<std::size_t> outCursor(outStart.begin(), outStart.end() - 1);
    std::vector<std::size_t> inCursor(inStart.begin(), inStart.end() - 1);
    std::vector<char> used(edges.size(), 0);
    // Edges at each vertex, in either direction, not yet walked; whether this is odd or even
    // decides where walks begin.
    std::vector<std::size_t> unwalked(n, 0);
    for (std::size_t v = 0; v < n; ++v) {
        unwalked[v] = (outStart[v + 1] - outStart[v]) + (inStart[v + 1] - inStart[v]);
    }

    // Each edge is listed at both its ends, so it may have been used from the other one and is
    // skipped here. Cursors never move back, because a used edge is never released. Gives -1 when
    // none is left.
    const auto nextUnwalked = [&used](std::vector<std::size_t>& cursor, const std::vector<std::size_t>& start,
                                      const std::vector<std::size_t>& list, std::size_t v) -> std::int64_t {
        while (cursor[v] < start[v + 1] && used[list[cursor[v]]]) {
            ++cursor[v];
        }
        return cursor[v] < start[v + 1] ? static_cast<std::int64_t>(list[cursor[v]]) : -1;
    };
    // Walks from start; with stopAtStart the walk ends when it steps back onto start.
    // Returns whether it did (a closed path, start not repeated).
    const auto walk = [&](std::size_t start, bool stopAtStart, std::vector<PointId>& path) {
        path.assign(1, static_cast<PointId>(start));
        std::size_t current = start;
        while (true) {
            std::int64_t edge = nextUnwalked(outCursor, outStart, outEdges, current);
            std::size_t next = 0;
            if (edge >= 0) {
                next = static_cast<std::size_t>(edges[static_cast<std::size_t>(edge)].second);
            } else {
                // With no outgoing edge left, an incoming one is followed backwards, so borders
                // with mixed directions still join.
                edge = nextUnwalked(inCursor, inStart, inEdges, current);
                if (edge < 0) {
                    return false;
                }
                next = static_cast<std::size_t>(edges[static_cast<std::size_t>(edge)].first);
            }
            used[static_cast<std::size_t>(edge)] = 1;
            --unwalked[current];
            --unwalked[next];
            current = next;
            if (stopAtStart && current == start) {
                return true;
            }
            path.push_back(static_cast<PointId>(current));
        }
    };

    std::vector<IdLoop> closed;
    std::vector<IdLoop> open;
    PathSplitter splitter(pointCount, closed, open);
    std::vector<PointId> path;
    for (std::size_t v = 0; v < n; ++v) {
        const std::size_t outs = outStart[v + 1] - outStart[v];
        const std::size_t ins = inStart[v + 1] - inStart[v];
        // Starting where edges leave keeps an open path in edge direction. For 5-3 and 3-1, vertex
        // 1 is passed over here and the walk from 5 gives 5 3 1.
        if (unwalked[v] % 2 == 1 && ins < outs) {
            walk(v, false, path);
            splitter.finish(path, false);
        }
    }
    for (std::size_t v = 0; v < n; ++v) {
        // Read afresh, since the earlier walks have already used up the far ends of their paths.
        if (unwalked[v] % 2 == 1) {
            walk(v, false, path);
            splitter.finish(path, false);
        }
    }
    for (std::size_t v = 0; v < n; ++v) {
        // A vertex where several loops meet may need more than one walk.
        while (unwalked[v] > 0) {
            const bool isClosed = walk(v, true, path);
            splitter.finish(path, isClosed);
        }
    }

    for (IdLoop& loop : closed) {
        // Starts each loop at its smallest id and keeps its direction: 7 2 5 becomes 2 5 7. The
        // result no longer depends on where the walk began.
        std::rotate(loop.ids.begin(), std::min_element(loop.ids.begin(), loop.ids.end()), loop.ids.end());
    }
    const auto byIds = [](const IdLoop& a, const IdLoop& b) { return a.ids < b.ids; };
    std::sort(closed.begin(), closed.end(), byIds);
    std::sort(open.begin(), open.end(), byIds);
    closed.insert(closed.end(), std::make_move_iterator(open.begin()), std::make_move_iterator(open.end()));
    return closed;
}

std::vector<IdLoop> extractBoundaryLoops(vtkPolyData* mesh, bool balanceOrientation)
{
    if (!mesh) {
        return {};
    }
    // Kept as a table because the chaining needs its point count as well as its edges.
    const EdgeTable table = EdgeTable::fromPolyData(mesh);
    return chainEdgesIntoLoops(table.boundaryEdges(balanceOrientation), table.pointCount);
}

std::vector<std::vector<PointId>> filterClosedLoops(const std::vector<IdLoop>& loops, std::size_t minPoints)
{
    std::vector<std::vector<PointId>> result;
    for (const IdLoop& loop : loops) {
        if (loop.closed && loop.ids.size() >= minPoints) {
            result.push_back(loop.ids);
        }
    }
    return result;
}

// Size acts only as a lower limit here; the loops stay in id order and are not sorted by length.
std::vector<std::vector<PointId>> boundaryLoopsBySize(vtkPolyData* mesh, bool balanceOrientation, std::size_t minPoints)
{
    return filterClosedLoops(extractBoundaryLoops(mesh, balanceOrientation), minPoints);
}

// Loops sharing a point, directly or through other loops, end in one group. Of 1 2 3, 3 4 5 and 7
// 8 9, the first two form a group and the third stands alone.
std::vector<LoopGroup> groupLoopsSharingPoints(const std::vector<IdLoop>& loops)
{
    core::UnionFind<std::size_t> sharing(loops.size());
    std::unordered_map<PointId, std::size_t> firstLoopOf;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        for (const PointId id : loops[i].ids) {
            // emplace() leaves an existing entry as it is, so later loops are united with the
            // first one that held the point, which is enough to link them all.
            const auto [entry, inserted] = firstLoopOf.emplace(id, i);
            if (!inserted) {
                sharing.unite(entry->second, i);
            }
        }
    }
    // Read after the last unite(), when the sets are final.
    std::vector<LoopGroup> groups(sharing.setCount());
    const std::vector<std::size_t> groupOfLoop = sharing.setNumbers();
    for (std::size_t i = 0; i < loops.size(); ++i) {
        LoopGroup& group = groups[groupOfLoop[i]];
        group.loopIndices.push_back(i);
        group.vertexIds.insert(group.vertexIds.end(), loops[i].ids.begin(), loops[i].ids.end());
    }
    for (LoopGroup& group : groups) {
        // unique() removes only adjacent repeats, so the ids must be sorted first.
        std::sort(group.vertexIds.begin(), group.vertexIds.end());
        group.vertexIds.erase(std::unique(group.vertexIds.begin(), group.vertexIds.end()), group.vertexIds.end());
        group.singleClosedLoop = group.loopIndices.size() == 1 && loops[group.loopIndices.front()].closed;
    }
    return groups;
}

// Sums the straight segments; closed adds the one from the last point back to the first. Points
// (0, 0, 0), (3, 0, 0), (3, 4, 0) give 7 open and 12 closed. The ids must be valid in the mesh, as
// they are not checked here.
double polylineLength(vtkPolyData* mesh, const std::vector<PointId>& ids, bool closed)
{
    if (!mesh || ids.size() < 2) {
        return 0.0;
    }
    const std::size_t segments = closed ? ids.size() : ids.size() - 1;
    double length = 0.0;
    for (std::size_t i = 0; i < segments; ++i) {
        double a[3];
        double b[3];
        mesh->GetPoint(ids[i], a);
        mesh->GetPoint(ids[(i + 1) % ids.size()], b);
        length +=
            std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    }
    return length;
}

} // namespace fendral::mesh::geom
