#pragma once

// Finds the mid-sagittal plane of a head scan: the plane across which the surface best maps
// onto itself. Pure function of its inputs; any thread.

#include "core/geometry/Vec3.h"

#include <vector>

class vtkPolyData;

namespace fendral::geometry::head {

// Landmarks that steer the search: points expected on the midline (forehead, nasion, back
// of the head) and, when both are known, the two ears (the plane separates them).
struct SymmetryLandmarks {
    std::vector<core::Vec3> midlinePoints;
    bool earsKnown = false;
    core::Vec3 leftEar{};
    core::Vec3 rightEar{};
};

struct SymmetryPlaneSeed {
    core::Vec3 origin{};
    core::Vec3 normal{1.0, 0.0, 0.0};
};

// In the order the callers pass them.
struct SymmetryDetectionParams {
    double angleStepDeg = 6.0; // first rotation step of the refinement
    double translationStepFraction = 0.1; // first shift step, fraction of half the largest extent
    double minRelativeGain = 0.05; // the refined plane replaces the seed only when this much better
    double maxAcceptedScore = 8.0; // mm; a worse plane is not trusted
    int maxEvaluations = 60; // score evaluations of the refinement
    int samplePointCount = 1200; // surface points scored per plane
    int minMeshPoints = 200; // fewer points than this: no search
};

struct SymmetryPlaneResult {
    core::Vec3 origin{};
    core::Vec3 normal{1.0, 0.0, 0.0}; // unit, with a non-negative x
    double score = 0.0; // mm: the search's score of the plane found
    bool fallback = true; // the plane x = bounding-box centre with normal (1, 0, 0)
    bool valid = false; // false for a null or empty mesh
};

// Seeds the plane from `seed` when given, else from the ears (through their midpoint,
// normal along left-to-right), else from the bounding box (x = centre, normal +x); then
// scans the offset and refines normal and offset by a shrinking pattern search that lowers
// the score (the robust mean distance, each capped at twice maxAcceptedScore, from the
// mirrored sample points to the surface, plus a fifth of the mean distance of the midline
// landmarks from the plane). Falls back to the bounding-box plane when the mesh has too few
// points or the best score exceeds maxAcceptedScore.
SymmetryPlaneResult detectSymmetryPlane(vtkPolyData* mesh, const SymmetryLandmarks& landmarks,
                                        const SymmetryPlaneSeed* seed, const SymmetryDetectionParams& params);

} // namespace fendral::geometry::head
