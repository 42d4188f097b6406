#pragma once

// The border of an open surface as ordered loops of point ids, and the small operations
// around it. Pure functions of their inputs: no state, any thread.

#include <cstdint>
#include <utility>
#include <vector>

class vtkPolyData;

namespace fendral::mesh::geom {

using PointId = std::int64_t;
using Edge = std::pair<PointId, PointId>;

// The directed edges of every accepted face of a mesh, in insertion order.
struct EdgeTable {
    PointId pointCount = 0;
    std::vector<Edge> edges;

    // Polygons in cell order, then the triangles of every strip (alternating orientation
    // kept); lines and vertices are ignored. A null mesh gives an empty table.
    static EdgeTable fromPolyData(vtkPolyData* mesh);

    // Appends the face's edges (id j to id j+1, the last back to the first); false and
    // nothing appended for fewer than 3 ids, an id outside [0, pointCount) or a repeated id.
    bool addFace(const std::vector<PointId>& ids);

    // Edges used by exactly one face, in their own direction; with balanceOrientation,
    // opposite uses of an edge cancel and whatever is left over survives (an edge used twice
    // in one direction comes out twice). Ordered by (smaller id, larger id).
    std::vector<Edge> boundaryEdges(bool balanceOrientation) const;
};

struct IdLoop {
    std::vector<PointId> ids; // walking order; a closed loop does not repeat its first id
    bool closed = false;
};

struct LoopGroup {
    std::vector<std::size_t> loopIndices; // ascending
    std::vector<PointId> vertexIds; // ascending, without duplicates
    bool singleClosedLoop = false;
};

std::vector<Edge> boundaryEdges(vtkPolyData* mesh, bool balanceOrientation);

// Chains edges into simple closed loops (at least 3 ids, each starting at its smallest id,
// direction kept) and open polylines (at least 2 ids); closed loops first, each kind in
// lexicographic order of its ids. Edges with an id outside [0, pointCount) or equal ends
// are dropped.
std::vector<IdLoop> chainEdgesIntoLoops(const std::vector<Edge>& edges, PointId pointCount);

// The boundary of a mesh as closed loops and open polylines; empty for a null mesh.
std::vector<IdLoop> extractBoundaryLoops(vtkPolyData* mesh, bool balanceOrientation);

// The ids of every closed loop with at least minPoints ids, in input order.
std::vector<std::vector<PointId>> filterClosedLoops(const std::vector<IdLoop>& loops, std::size_t minPoints);

std::vector<std::vector<PointId>> boundaryLoopsBySize(vtkPolyData* mesh, bool balanceOrientation,
                                                      std::size_t minPoints);

// Loops that share a point id, transitively, form one group; groups in the order of their
// first loop.
std::vector<LoopGroup> groupLoopsSharingPoints(const std::vector<IdLoop>& loops);

// The length of the polyline through the ids' points, back to the first when closed; 0 for
// a null mesh or fewer than 2 ids.
double polylineLength(vtkPolyData* mesh, const std::vector<PointId>& ids, bool closed);

} // namespace fendral::mesh::geom
