#pragma once

#include "geometry/limb/legedge/LegEdgeMesh.h"

#include <array>
#include <vector>

namespace fendral::geometry::legedge {

// The region the curls move: per point the greatest weight over the open edges, the points
// with a positive weight, and the widest strip.
struct CurlInfluence {
    const std::vector<float>* weights = nullptr;
    const std::vector<int>* vertices = nullptr;
    double maxBand = 0.0;

    float weightOf(int point) const
    {
        return weights && point >= 0 && point < static_cast<int>(weights->size()) ? (*weights)[point] : 0.0f;
    }
};

// The undeformed surface of the influenced region, measured once per change of the region.
struct CurlReferenceAnalysis {
    std::vector<int> triangles;
    std::vector<double> areas;
    std::vector<Vec3> normals; // zero for a sliver
    std::vector<std::array<double, 3>> edgeLengths; // corners 0-1, 1-2, 2-0
    std::vector<int> creaseFirst, creaseSecond; // positions in `triangles`
    std::vector<int> creaseVertexA, creaseVertexB; // smaller, larger point id
    std::vector<double> creaseAngles; // degrees
    double totalArea = 0.0;
    double affectedArea = 0.0;
    double roughnessDeg = 0.0; // 99th percentile of creaseAngles
    std::vector<int> slivers;

    bool empty() const { return triangles.empty(); }
};

struct CurlQualityReport {
    double worstCreaseChangeDeg = 0.0;
    double roughnessDeg = 0.0;
    double creaseChangeDeg = 0.0;
    int foldedCount = 0;
    double maxEdgeStretch = 1.0;
    double maxAreaRatio = 1.0;
    int grownTriangleCount = 0;
    int sliverCount = 0;
    double maxSeparationMm = 0.0;
    double affectedAreaFraction = 0.0;
    double curlAngleDeg = 0.0;
    double safeAngleDeg = 0.0;
    std::array<int, 2> worstEdge{-1, -1};
    double bandMm = 0.0;

    // Touching surfaces pull apart by more than 30 % of the strip.
    bool torn() const { return bandMm > 1e-6 && maxSeparationMm > 0.3 * bandMm; }
    // One crease edge stands out from the rest.
    bool worstEdgeNotable() const { return worstCreaseChangeDeg > 2.0 * creaseChangeDeg && worstCreaseChangeDeg > 1.0; }
};

// Triangles quality 2√3·|n| / Σ side² below this (or of no area) are slivers.
constexpr double kSliverQuality = 0.05;

// Measures the triangles around the influenced points on the snapshot positions: areas,
// normals, sides, slivers and the dihedral angle of every interior edge with its 99th
// percentile (the mesh's own roughness). totalArea not greater than 0 is computed here.
// Empty (but for the total area) for an unusable view or an empty influence.
CurlReferenceAnalysis analyseCurlReference(const LegEdgeMeshView& mesh, const LegEdgeAdjacency& adjacency,
                                           const CurlInfluence& influence, double totalArea);

// Compares the displaced positions with the reference: folds, stretch, growth, the change of
// every crease angle and its 99th percentile, the separation of touching pairs and the safe
// angle they imply. Ids outside the view are skipped. Linear in the affected triangles and
// the touching pairs; percentiles by selection. Per-thread scratch; GUI thread in practice.
CurlQualityReport analyseCurlDeformation(const LegEdgeMeshView& mesh, const double* displaced,
                                         const CurlReferenceAnalysis& reference, const CurlInfluence& influence,
                                         double curlAngleDegrees, const std::vector<TouchingPair>& touchingPairs);

// A sliver's height is below the noise of its corners' normals, so a roll that bends the strip
// smoothly can still turn it over. Each sliver of the reference that the displaced positions
// turn over against its snapshot orientation is moved as one piece instead: its corners take the
// mean of their three moves, which keeps its orientation. Slivers with a corner outside the
// influence are left (their corners are not the roll's to move). A corner shared by slivers that
// are moved in one pass takes the last one's move, so the pass repeats, at most `passes` times,
// until none is turned over. Only corners of such slivers change. Returns how many stay turned
// over. Linear in the slivers per pass; any thread.
int keepSliversUpright(const LegEdgeMeshView& mesh, const CurlReferenceAnalysis& reference,
                       const CurlInfluence& influence, double* displaced, int passes = 4);

} // namespace fendral::geometry::legedge
