#pragma once

#include "geometry/limb/legedge/LegEdgeMesh.h"

#include <vector>

namespace fendral::geometry::legedge {

// The frame of a leg for one of its open edges: the principal axis of all its points,
// pointing from the middle of the leg towards that edge, and a reference direction from the
// axis towards the edge's vertices.
struct LegFrame {
    Vec3 origin{0.0, 0.0, 0.0};
    Vec3 axis{0.0, 0.0, 1.0};
    Vec3 referenceDirection{1.0, 0.0, 0.0};

    // Unit vector from the axis towards the point (perpendicular to the axis); the reference
    // direction for a point on the axis. This is what "outwards" means for the curl.
    Vec3 radialDirection(const Vec3& point) const;
};

// The frame from the covariance of every mesh point (power iteration) and the loop's valid
// vertices; the default frame for an unusable view. Linear in the points.
LegFrame computeLegFrame(const LegEdgeMeshView& mesh, const std::vector<int>& loopVertices);

// The valid vertices of every other loop that lie within `radius` of this loop's polyline
// (closed: n segments, open: n - 1): where another open edge runs close alongside, its
// vertices count as part of this edge. Empty for an unusable view, a loop of fewer than 2
// vertices or a radius not greater than 0. Cost: other loops' vertices x this loop's segments
// in the worst case.
std::vector<int> collectNeighbourEdgeSeeds(const LegEdgeMeshView& mesh, const std::vector<LegEdgeLoop>& loops,
                                           int loopIndex, const std::vector<int>& loopVertices, double radius,
                                           bool closed);

} // namespace fendral::geometry::legedge
