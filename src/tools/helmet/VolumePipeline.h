#pragma once

// The two skins of a wall: a surface (the base skin) and a copy of it whose every point is
// pushed along its normal by a wall thickness that may vary from point to point (the offset
// skin). Shared by the helmet shell, the wall-thickness volume step and the brace shell, which
// close the pair with buildRimSolid (RimSolid.h). Pure VTK, no Qt; nothing is kept between
// calls and the inputs are only read.

#include "mesh/geom/BoundaryLoops.h"

#include <vtkSmartPointer.h>

#include <functional>
#include <vector>

class vtkPointLocator;
class vtkPolyData;

namespace fendral::tools::volume::pipeline {

// Wall thickness in millimetres at a position (three doubles).
using ThicknessField = std::function<double(const double*)>;

struct VolumeBuildInput {
    vtkPolyData* surface = nullptr; // borrowed; millimetres
    // Uniform thickness; not greater than 0 (NaN included) counts as 0.
    double thickness = 0.0;
    // When set, replaces thickness point by point.
    ThicknessField thicknessField;
    // thicknessField may be called from several threads at once.
    bool parallelField = false;
    // Point normals that face the bounding-box centre are turned away from it.
    bool orientAwayFromCenter = false;
};

// Both set or both null. The skins share point count, cells, cell order and orientation:
// point i of one is the partner of point i of the other. Points are single precision.
struct VolumeBuildOutput {
    vtkSmartPointer<vtkPolyData> baseSurface;
    vtkSmartPointer<vtkPolyData> offsetSurface;
};

class VolumeBuilder {
public:
    // Robust area-weighted point normals (slivers and points whose faces disagree do not
    // decide), smoothed along open boundaries and relaxed wherever neighbouring offsets would
    // fold; outlying displacements are replaced by their neighbours' mean. Null skins for a
    // null or empty surface or one without polygons. Re-entrant; the point loops run on
    // vtkSMPTools. Cost: linear in the mesh size times at most 40 fold iterations.
    static VolumeBuildOutput build(const VolumeBuildInput& input);

    // A thickness field equal to rimThickness on the surface's open boundary, blending along a
    // cubic smoothstep of the distance to the nearest boundary vertex to baseThickness at
    // blendDistance and beyond. Boundary loops whose bounding-box diagonal is below
    // max(0.06 x the surface's diagonal, 15) and points the exclusion accepts take no part.
    // Empty for a null or empty surface; the constant baseThickness when no boundary point
    // remains or blendDistance <= 1e-6. The field owns its locator and may be called from
    // several threads at once.
    static ThicknessField makeBoundaryGradientField(vtkPolyData* surface, double rimThickness, double baseThickness,
                                                    double blendDistance,
                                                    const std::function<bool(const double*)>& exclude);
};

// Merges points closer than 1e-6 of the bounding-box diagonal (degenerate polygons are dropped,
// not turned into lines), then compactUnusedPoints.
vtkSmartPointer<vtkPolyData> prepareSurface(vtkPolyData* surface);

// The mesh with points closer than 1e-6 of its bounding-box diagonal merged; a polygon whose
// corners merge becomes a line when polysToLines is set and is dropped otherwise. Serial and
// deterministic: VTK's threaded static cleaner merges within a tolerance differently from run
// to run here, which left open seams along merged rims.
vtkSmartPointer<vtkPolyData> mergeNearPoints(vtkPolyData* mesh, bool polysToLines);

// A point locator for merging the points of a surface (mesh, not null): bins of about two
// point spacings of its bounding box's surface instead of the default 50 a side, at most 8e6.
// With exactMerge a vtkMergePoints (for filters that merge coincident points only).
vtkSmartPointer<vtkPointLocator> surfaceSizedPointLocator(vtkPolyData* mesh, bool exactMerge);

// A new copy without the points no cell uses, the rest renumbered in order of first use
// (vertices, lines, polygons, strips); a plain deep copy when every point is used and first
// met in id order. Null for a null surface.
vtkSmartPointer<vtkPolyData> compactUnusedPoints(vtkPolyData* surface);

// The edges used by exactly one polygon (or strip triangle), in that cell's direction,
// ordered by (smaller id, larger id).
std::vector<mesh::geom::Edge> collectBoundaryEdges(vtkPolyData* mesh);

} // namespace fendral::tools::volume::pipeline
