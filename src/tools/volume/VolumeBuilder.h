#pragma once

#include "mesh/WallFigures.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <functional>

class vtkPolyData;

// Turning an open single-layer surface into a solid wall: the surface is offset along its
// outward side into an outer surface (the surface itself stays the inner one, the side that
// rests on the body), and a rim of
// rows of quads closes the gap along every open edge. Pure VTK, no Qt; every function leaves
// its inputs untouched and may run on any thread on inputs no other thread writes.

namespace fendral::tools {

namespace volume {

// Wall thickness (mm) at a position on the surface.
using ThicknessField = std::function<double(const double* point)>;
// True for a boundary position the thickness gradient ignores.
using BoundaryExclusion = std::function<bool(const double* point)>;

struct VolumeBuildInput {
    vtkPolyData* surface = nullptr;
    double thickness = 3.0;
    // Used instead of thickness when set.
    ThicknessField thicknessField;
    // Stops the build between its stages (may be null).
    const std::atomic<bool>* cancel = nullptr;
};

// The inner surface (the input, triangulated, coincident points merged, orientated so that
// its normals point away from each shell's centre, pinch vertices split) and the outer one:
// the same triangles with every point moved outwards by the local thickness along a normal
// averaged over the surface within about the thickest wall (not over a few rings of
// triangles, which around finely cut openings reach a fraction of a millimetre), so both
// share point ids. Both null for an empty input or a cancelled build.
struct VolumeBuildOutput {
    vtkSmartPointer<vtkPolyData> outer;
    vtkSmartPointer<vtkPolyData> inner;
};

// The wall between the two skins as built: the smallest and largest distance between their
// corresponding points (mm); unknown when either is empty or they do not share their points.
// Cost: one pass over the points.
mesh::WallFigures skinWall(const VolumeBuildOutput& skins);

class VolumeBuilder {
public:
    // Cost: linear in the triangle count (one edge table, a few passes over the points).
    static VolumeBuildOutput build(const VolumeBuildInput& input);

    // Thickness growing linearly from edgeThickness on the surface's open edges to
    // bodyThickness at transition millimetres (straight-line distance) from the nearest edge
    // point, constant beyond. Edge points the exclusion accepts are ignored; a surface without
    // remaining edge points is bodyThickness everywhere. The field owns its lookup structure
    // and may be called from one thread at a time. Once cancel (may be null) is set the edge
    // search stops and the field is bodyThickness everywhere.
    static ThicknessField makeBoundaryGradientField(vtkPolyData* surface, double edgeThickness, double bodyThickness,
                                                    double transition, const BoundaryExclusion& exclusion,
                                                    const std::atomic<bool>* cancel = nullptr);
};

// Joins an outer and an inner surface of VolumeBuilder::build into one closed solid whose
// triangles face outwards: the outer triangles, the inner ones reversed and, along every open
// edge, a rim of rimResolution rows (at least 1) bulging sideways by
// rimBulge x half the local wall thickness at its middle (0 a flat rim, 1 a half round).
// Openings whose edge loop has a radius (perimeter / 2 pi) under twice the wall get a flat
// rim, rising to the full bulge at four times the wall, so the rims around a small hole never
// run into each other; a loop whose rim stays flat gets one row, which is the same surface.
// Every boundary loop, the outer edge and each hole alike, gets its rim, so every opening of
// the surface goes through the solid. helmetMode 1 caps the bulge at a half round, since a
// helmet's edge rests on the head.
// Null when the two surfaces do not share their point count and triangles, or once cancel
// (may be null) is set.
vtkSmartPointer<vtkPolyData> buildRimSolid(vtkPolyData* outer, vtkPolyData* inner, double rimBulge, int rimResolution,
                                           int helmetMode, const std::atomic<bool>* cancel = nullptr);

} // namespace volume

} // namespace fendral::tools
