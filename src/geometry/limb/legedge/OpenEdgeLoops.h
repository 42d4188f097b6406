#pragma once

#include "geometry/limb/legedge/LegEdgeMesh.h"

#include <vector>

namespace fendral::geometry::legedge {

// The open edges of a mesh as closed loops of at least 3 vertices, longest perimeter first
// (equal perimeters in no defined order). Boundary edges are taken in oriented mode: opposite
// uses of an edge cancel, so an edge used twice in one direction survives twice; triangles
// with a repeated or out-of-range id are ignored. Empty for an unusable view or a watertight
// mesh. Linear in the triangles plus a sort of their edges.
std::vector<LegEdgeLoop> findOpenEdgeLoops(const LegEdgeMeshView& mesh);

// The same loops found through the point-to-triangle adjacency of the view instead of a
// sorted table of every edge: each edge's uses are counted among the triangles around its
// first point. Linear in the triangles; falls back to the table for an adjacency that is not
// ready or not of this view.
std::vector<LegEdgeLoop> findOpenEdgeLoops(const LegEdgeMeshView& mesh, const LegEdgeAdjacency& adjacency);

// Sum of the areas of the triangles with three valid ids (mm²); 0 for an unusable view.
double totalSurfaceArea(const LegEdgeMeshView& mesh);

} // namespace fendral::geometry::legedge
