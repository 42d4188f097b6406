#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace fendral::mesh {

// The constrained Delaunay triangulation of planar points whose first loopSize points are a
// closed loop in order: every loop edge (point i to i + 1, the last back to the first) is a
// constraint. Returns every triangle of the triangulation of the points' hull, each counter-
// clockwise, as indices into `points`; the caller keeps those inside the loop. Empty when the
// triangulation does not keep every point as its own corner (two equal points) or the loop
// edges cross one another, which would need new corners. Exact predicates; the order of the
// points does not change the triangles (but for cocircular ones). Cost: n log n in the
// points. Any thread; shares nothing.
std::vector<std::array<std::size_t, 3>> constrainedLoopTriangulation(const std::vector<std::array<double, 2>>& points,
                                                                     std::size_t loopSize);

// The constrained Delaunay triangulation of planar points with the given segments (index pairs
// into `points`) as constraints, keeping the triangles that lie inside an odd number of the
// closed loops the segments form: a section with its holes, islands in the holes and so on.
// Each triangle counter-clockwise, as indices into `points`; no two overlap, whatever the
// loops' shapes (slivers, nearly touching runs, a loop pinched at one point). Points that no
// segment uses are ignored. Empty when two points are equal, when two segments cross (that
// would need new corners) or when nothing lies inside. Exact predicates. Cost: n log n in the
// points. Any thread; shares nothing.
std::vector<std::array<std::size_t, 3>>
constrainedRegionTriangulation(const std::vector<std::array<double, 2>>& points,
                               const std::vector<std::array<std::size_t, 2>>& segments);

} // namespace fendral::mesh
