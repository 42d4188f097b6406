#pragma once

#include "geometry/limb/legedge/BandFrameField.h"
#include "geometry/limb/legedge/CurlSegmentModel.h"
#include "geometry/limb/legedge/LegEdgeMesh.h"
#include "geometry/limb/legedge/LegFrame.h"

#include <array>
#include <vector>

namespace fendral::geometry::legedge {

// Which points of one open edge's strip curl, and how much: weight smootherstep(1 − d / band)
// per point (0 outside the strip), the strip points by increasing distance from the edge.
struct CurlField {
    std::vector<float> weights;
    std::vector<int> vertices;
    double maxBand = 0.0;
    double maxWeightSlope = 0.0; // 1/mm

    // What the strip was built from besides the angles, so that an angle-only change
    // re-evaluates the angles alone: the arc position each strip point descends from
    // (negative where its phase was lost), the splits, bands, taper and arc shape, and the
    // frame field build it used.
    std::vector<double> arcPositions;
    std::vector<double> builtSplits;
    std::vector<double> builtBands;
    double builtPerimeter = -1.0;
    double builtTaper = 0.0;
    CurlArcShape builtShape;
    int builtFrameBuild = -1;
};

// Per strip point, aligned with CurlField::vertices.
struct CurlVertexParams {
    std::vector<float> stripPosition; // band − distance: 0 at the hinge, band at the edge
    std::vector<float> angleFraction; // the point's angle / maxAbsAngle, in [−1, 1]
    std::vector<std::array<float, 3>> normal;
    std::vector<std::array<float, 3>> offEdge;
    std::vector<float> band;
    double maxBand = 0.0;
    double maxAbsAngle = 0.0; // degrees: the angle to pass to applyCurl

    bool moves() const { return maxAbsAngle > 1e-9 && !stripPosition.empty(); }
};

// Builds the strip of one loop from its segment settings on the snapshot positions, reusing
// the loop's cached frame field when only angles changed, and then also the strip of the last
// build into `field` (only the angle shares are computed again). Empty outputs for an unusable view,
// a loop of fewer than 2 vertices, an unusable segment layout, no positive band or an adjacency
// that is not ready. Cost: the frame field's march on a rebuild, else linear in the strip.
void buildCurlField(const LegEdgeMeshView& mesh, const LegEdgeAdjacency& adjacency, const LegEdgeLoop& loop,
                    const std::vector<int>& neighbourSeeds, const LegFrame& frame, const CurlSegmentLayout& segments,
                    double taper, CurlArcShape shape, CurlField& field, CurlVertexParams& params,
                    BandFrameField& frameCache);

// Adds the roll of the strip to `positions` (x, y, z per point id): each strip point at strip
// position G moves to band × (∫cos θ, ∫sin θ) over the first G / band of a strip bent by
// θ = angle × fraction × smootherstep, in the (off-edge, normal) plane from the hinge, so the
// strip keeps its length. Nothing for |angle| < 1e-9 or mismatched arrays. Allocates nothing
// after the first call in a thread (per-thread tables); linear in the strip.
void applyCurl(const LegEdgeMeshView& mesh, const CurlField& field, const CurlVertexParams& params,
               double curlAngleDegrees, double* positions);

// Where the point at strip position s lies, relative to the hinge, in the strip's
// (off-edge, normal) plane when the edge is bent by θ degrees (256 midpoint samples of the
// same smootherstep law as applyCurl); (s, 0) for θ = 0.
std::array<double, 2> curlProfileOffset(double angleDegrees, double stripPosition, double band);

} // namespace fendral::geometry::legedge
