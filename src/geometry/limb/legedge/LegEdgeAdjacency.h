#pragma once

#include "geometry/limb/legedge/LegEdgeMesh.h"

namespace fendral::geometry::legedge {

// Fills the point-to-triangle rows of the view (every in-range corner lists its triangle, in
// increasing triangle order; a triangle with a repeated id is listed twice under that point)
// and the mean side length over the triangles with three valid ids, each shared side counted
// once per triangle (a zero-length side of a degenerate triangle lowers it). Resets the
// adjacency first; false and not ready for an unusable view. Linear in the triangles.
bool buildAdjacency(LegEdgeAdjacency& adjacency, const LegEdgeMeshView& mesh);

} // namespace fendral::geometry::legedge
