#pragma once

#include "core/geometry/Vec3.h"
#include "geometry/crop/CutCellHelpers.h"

#include <functional>
#include <vector>

class vtkPoints;

// The line that a loop drawn on a triangle surface makes on that surface, as the sequence of
// mesh edges it crosses. Between two loop points the line follows the section of the surface
// by the plane through both points that holds the local surface normal, walked triangle by
// triangle; where that walk cannot reach the next point it falls back to the shortest chain
// of triangles between them. Where the loop leaves the surface (over a hole or past the rim)
// the line ends on the border and starts again where the loop comes back.
//
// The result depends only on the triangles near the loop, never on anything far from it.
// Pure functions over the mesh's triangles (cells of other sizes are never crossed); cost
// linear in the number of triangles crossed. Thread-safe on inputs no other thread writes.

namespace fendral::geometry::crop {

// Where the line passes from triangle `from` into triangle `to` across their shared edge
// (a < b its point ids; the crossing lies at (1 - t) a + t b, t strictly inside (0, 1)).
// `from` is -1 where the line enters the surface through its border, `to` -1 where it leaves.
struct EdgeCrossing {
    vtkIdType from = -1;
    vtkIdType to = -1;
    vtkIdType a = -1;
    vtkIdType b = -1;
    double t = 0.5;
};

// A connected stretch of the line: consecutive crossings share a triangle
// (crossings[k].to == crossings[k + 1].from) inside which the line runs straight from one to
// the other. A closed chain also runs from its last crossing back to its first, through the
// triangle crossings.back().to == crossings.front().from.
struct PathChain {
    std::vector<EdgeCrossing> crossings;
    bool closed = false;
};

// The line a drawn loop traces across the triangles of a surface, in connected stretches.
struct TracedLoop {
    std::vector<PathChain> chains;
    std::vector<vtkIdType> stationCells; // the triangles holding the loop's points on the surface
};

// A point of the drawn loop: where it was drawn, its closest surface point and the triangle
// holding it, and whether it lies beyond the surface (its closest surface point on the border:
// over a hole or past the rim).
struct LoopStation {
    core::Vec3 drawn{0.0, 0.0, 0.0};
    core::Vec3 onSurface{0.0, 0.0, 0.0};
    vtkIdType cell = -1;
    bool beyondBorder = false;
};

// Finds the closest point of the mesh to x (written to `closest`) and returns its cell.
using ClosestPointFinder = std::function<vtkIdType(const double x[3], double closest[3])>;

// The stations of `loopPoints` on the triangles of `mesh`; points whose closest cell is not a
// triangle are left out.
std::vector<LoopStation> loopStations(const ClosestPointFinder& closestOnMesh, const PolygonAdjacency& mesh,
                                      vtkPoints* points, vtkPoints* loopPoints);

// The line through the stations in order (back to the first when `closed`). `edgeLength` is
// the mesh's typical edge length; it bounds how far a walk may stray from its segment.
// Self-crossings of a chain inside one triangle are removed by dropping the smaller loop
// they enclose, so each chain is simple wherever it passes a triangle twice.
TracedLoop traceLoopOnSurface(const PolygonAdjacency& mesh, vtkPoints* points, const std::vector<LoopStation>& stations,
                              bool closed, double edgeLength);

// Position of a crossing on the mesh.
core::Vec3 crossingPoint(vtkPoints* points, const EdgeCrossing& crossing);

} // namespace fendral::geometry::crop
