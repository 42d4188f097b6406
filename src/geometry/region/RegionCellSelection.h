#pragma once

#include <vtkType.h>

#include <vector>

class vtkPoints;
class vtkPolyData;

namespace fendral::geometry::region {

// The closed path along mesh edges through the mesh points nearest each loop point, in loop
// order: between two consecutive ones (the last and the first included) the cheapest path
// over the edges of the surface cells (Dijkstra; an edge costs its length, more the further it
// strays from the straight segment between the two, so of the many equally short paths of a
// regular mesh the one along the segment is taken). Point ids of the
// mesh, first not repeated; consecutive loop points on one mesh point give it once. Empty for
// a null or cell-less mesh, fewer than 2 distinct points, or points the edges do not connect
// (different pieces of the surface). Vertices and lines are no surface. Reads the mesh only;
// costs one search per loop segment, each at most linear in the edges times log points.
std::vector<vtkIdType> loopEdgePath(vtkPolyData* mesh, vtkPoints* loop);

// The cells of `mesh` enclosed by the closed loop through `loop` (points on or near the
// surface, in loop order), ascending cell ids of `mesh` (whatever its cell kinds). The loop
// is followed along mesh edges (loopEdgePath); the cells fall into pieces connected across
// the edges it does not run along, the pieces it borders lie on its left or its right (by the
// cells' orientation), and of the two sides the one of less area is the inside. A piece it
// borders from both sides (where it does not separate, or the orientation flips) belongs to
// neither. Empty for a null or cell-less mesh, a null loop or fewer than 3 loop points, and
// when the path separates nothing (a loop doubling back on itself, a side without area). Reads the mesh only;
// linear in the mesh size (edges sorted once) plus the path's search. Any thread, one mesh
// per call.
std::vector<vtkIdType> selectCellsInsideLoop(vtkPolyData* mesh, vtkPoints* loop);

} // namespace fendral::geometry::region
