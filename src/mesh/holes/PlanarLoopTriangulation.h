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

} // namespace fendral::mesh
