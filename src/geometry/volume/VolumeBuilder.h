#pragma once

#include "mesh/WallFigures.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <functional>

class vtkPolyData;

// Turning an open single-layer surface into the two skins of a solid wall: the surface is
// offset along its outward side into an outer surface (the surface itself stays the inner one,
// the side that rests on the body); buildRimSolid (RimSolid.h) closes the two into one solid.
// Pure VTK, no Qt; every function leaves its inputs untouched and may run on any thread on
// inputs no other thread writes.

namespace fendral::geometry::volume {

// Wall thickness (mm) at a position on the surface.
using ThicknessField = std::function<double(const double* point)>;
// True for a boundary position the thickness gradient ignores.
using BoundaryExclusion = std::function<bool(const double* point)>;

// How the direction each point moves outwards is found.
enum class WallNormals {
    // Averaged over the surface within about the thickest wall (not over a few rings of
    // triangles, which around finely cut openings reach a fraction of a millimetre); the
    // surface is triangulated, its coincident points merged, each shell turned to face away
    // from its centre and its pinch vertices split.
    neighbourhood,
};

struct VolumeBuildInput {
    vtkPolyData* surface = nullptr;
    // Not greater than 0 (NaN included) counts as 0.
    double thickness = 3.0;
    // Used instead of thickness when set; values not greater than 0 count as 0.
    ThicknessField thicknessField;
    // Stops the build between its stages (may be null).
    const std::atomic<bool>* cancel = nullptr;
    // Hears rising percentages of the build (0..100) between its stages and inside the outer
    // skin's relaxation, one call at a time, on the calling thread or, during the relaxation's
    // crossing tests, on the pool's (may be empty).
    std::function<void(int)> progress;
    WallNormals normals = WallNormals::neighbourhood;
};

// The inner surface (the input as prepared for its normals, see WallNormals) and the outer
// one: the same cells with every point moved outwards by the local thickness, so both share
// point ids (point i of one is the partner of point i of the other). Both null for an empty
// input, one without polygons, or a cancelled build.
struct VolumeBuildOutput {
    vtkSmartPointer<vtkPolyData> outer;
    vtkSmartPointer<vtkPolyData> inner;
};

// The wall between the two skins as built: the smallest and largest distance between their
// corresponding points (mm); unknown when either is empty or they do not share their points.
// Cost: one pass over the points.
mesh::WallFigures skinWall(const VolumeBuildOutput& skins);

// The same wall on the other side of the surface, for a wall that grew towards the side it
// should not (the brace's towards its torso axis): the inner skin stays, the outer one is
// mirrored through it and both are reversed, so the rim solid built on them still faces
// outwards. Both null when either skin is empty or they do not share their points. Cost: one
// copy of each skin and one pass over the points.
VolumeBuildOutput reverseWallDirection(const VolumeBuildOutput& wall);

// The one wall builder of the volume step, the helmet's shell and the brace.
class VolumeBuilder {
public:
    // Cost: linear in the triangle count (one edge table, a few passes over the points).
    static VolumeBuildOutput build(const VolumeBuildInput& input);

    // Wall thickness graded from rimThickness on the surface's open rims to baseThickness at
    // blendDistance (straight-line distance to the nearest rim vertex) and beyond, along a
    // smoothstep (flat at both ends). Rims of holes whose extent is under 6 % of the surface's
    // diagonal (at least 15 mm) and rim points the exclusion accepts take no part. Empty for a
    // missing or empty surface; baseThickness everywhere without rim points, for a blend of at
    // most 1e-6 and once cancel (may be null) is set. The field keeps its own copy of the rim
    // points and may be called from several threads at once. Cost: one pass over the rims and
    // one radius query per call.
    static ThicknessField makeBoundaryGradientField(vtkPolyData* surface, double rimThickness, double baseThickness,
                                                    double blendDistance, const BoundaryExclusion& exclude,
                                                    const std::atomic<bool>* cancel = nullptr);
};

} // namespace fendral::geometry::volume
