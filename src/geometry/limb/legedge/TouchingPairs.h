#pragma once

#include "geometry/limb/legedge/LegEdgeMesh.h"

#include <vector>

namespace fendral::geometry::legedge {

// Pairs (i, j), i < j, of points at most `radius` apart that share no triangle: two layers of
// the shell that touch, a slit, a fold, and on a smooth sheet the points beyond the first
// ring. Found through a hash grid of cell size `radius` (27 cells per point) and a sorted
// ring per point; ascending i, then in grid-visit order. Empty for an unusable view, an
// adjacency that is not ready or a radius not greater than 0. Single-threaded.
std::vector<TouchingPair> findTouchingPairs(const LegEdgeMeshView& mesh, const LegEdgeAdjacency& adjacency,
                                            double radius);

// The same pairs, restricted to those with a positive weight at one of their points (the
// only ones the curl can pull apart): the work grows with the weighted points instead of the
// whole mesh, besides one pass to grid the points. Each pair once, in no defined order.
std::vector<TouchingPair> findTouchingPairsAround(const LegEdgeMeshView& mesh, const LegEdgeAdjacency& adjacency,
                                                  double radius, const std::vector<float>& weights);

} // namespace fendral::geometry::legedge
