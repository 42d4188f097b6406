#pragma once

#include "geometry/limb/legedge/LegEdgeMesh.h"
#include "geometry/limb/legedge/LegFrame.h"

#include <cstdint>
#include <vector>

namespace fendral::geometry::legedge {

// An open edge as the frame field sees it: its vertices in loop order and the points that
// count as lying on it (the neighbouring-edge seeds).
struct BandLoopInput {
    std::vector<int> vertices;
    bool closed = true;
    std::vector<int> seeds;
};

// Fills `distances` (one per point, +infinity where the march stopped) with the geodesic
// distance from the loop and its seeds up to maxDistance, by first-order fast marching over
// the triangles; points within two triangle rings of the edge get their straight distance to
// the nearby edge segments. `reached` lists the accepted points by increasing distance.
// Empty distances for an adjacency that is not ready. O(r log r) in the r points reached.
void geodesicDistanceFromLoop(const LegEdgeAdjacency& adjacency, const BandLoopInput& loop, double maxDistance,
                              std::vector<double>& distances, std::vector<int>& reached);

// The fast-marching update of C from the known corners A (dA) and B (dB) of a triangle;
// +infinity when the triangle gives no valid update (obtuse at C, degenerate, or the front
// arriving from outside the triangle).
double fastMarchingUpdate(const Vec3& a, double dA, const Vec3& b, double dB, const Vec3& c);

// A 64-bit FNV-style hash of the loop's ids and positions, then its seeds'.
std::uint64_t loopKey(const LegEdgeMeshView& mesh, const BandLoopInput& loop);

// The normalised sum of the point's incident triangle normals; zero when it vanishes.
Vec3 areaWeightedNormal(const LegEdgeMeshView& mesh, const LegEdgeAdjacency& adjacency, int point);

// `passes` rounds of (previous + 2 current + next), normalised, along a loop.
void smoothLoopVectors(std::vector<Vec3>& vectors, bool closed, int passes);

// Per-point frames of the band around one open edge: geodesic distance from the edge, and
// at each reached point the off-edge direction, outward normal and arc phase of the edge
// point it descends from. Cached: ensure() rebuilds only when the band width, the loop's
// ids or positions, or its seeds changed. Computed on the snapshot positions, never on
// displaced ones. Not thread-safe; one per open edge.
class BandFrameField {
public:
    std::vector<double> distances;
    std::vector<int> reached;
    std::vector<Vec3> loopOffEdge;
    std::vector<Vec3> loopNormal;
    std::vector<Vec3> pointOffEdge;
    std::vector<Vec3> pointNormal;
    std::vector<Vec3> pointPhase; // (cos φ, sin φ, 0)
    std::vector<int> seedNearest;

    void ensure(const LegEdgeMeshView& mesh, const LegEdgeAdjacency& adjacency, const BandLoopInput& loop,
                const LegFrame& frame, double maxDistance);
    void build(const LegEdgeMeshView& mesh, const LegEdgeAdjacency& adjacency, const BandLoopInput& loop,
               const LegFrame& frame, double maxDistance);
    void reset();

    bool valid() const { return valid_; }
    // Full builds since construction, so a caller can tell a cache hit from a rebuild.
    int buildCount() const { return builds_; }

private:
    double maxDistance_ = -1.0;
    std::size_t loopSize_ = 0;
    int firstVertex_ = -1;
    int lastVertex_ = -1;
    std::size_t seedCount_ = 0;
    std::uint64_t keyHash_ = 0;
    bool valid_ = false;
    int builds_ = 0;
};

// Carries frames from assigned points to the reached points downstream, nearest first: each
// point takes the distance-weighted mean of its upstream framed neighbours. Assigned points
// are never overwritten; a point without framed upstream neighbours keeps zero vectors.
void propagateEdgeFrames(const LegEdgeAdjacency& adjacency, const std::vector<int>& reached,
                         const std::vector<double>& distances, std::vector<char>& assigned, std::vector<Vec3>& offEdge,
                         std::vector<Vec3>& normal, std::vector<Vec3>& phase);

} // namespace fendral::geometry::legedge
