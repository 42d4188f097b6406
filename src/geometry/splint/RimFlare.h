#pragma once

// The edge flare of a splint shell: every point closer to a chosen rim piece than the flare
// depth turns about a hinge line one depth inside the rim, by the flare angle, with a smooth
// falloff towards the hinge; then the flared rims and the band are smoothed. Free functions
// without state; the shell given is only read (the flare works on a copy), so they run on a
// worker while the GUI thread shows the shell. Cost: per segment one 4-nearest query per shell
// point in a locator over that segment's rim vertices.

#include "geometry/splint/FlareSegment.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <vector>

class vtkPolyData;

namespace fendral::splintFlare {

// Clamped inside the flare: falloffK 0.5 to 3, smoothingPasses 0 to 6, rimSmoothingPasses 0 to 8.
struct GlobalFlareParams {
    double falloffK = 1.0;
    int smoothingPasses = 2;
    int rimSmoothingPasses = 3;
};

// One flare of every rim loop (angle 0 to 60 degrees, depth 3 to 20 mm after clamping).
struct SplintFlareParameters {
    double angleDeg = 15.0;
    double offsetMm = 8.0;
    double falloffK = 1.0;
    int smoothingPasses = 2;
};

} // namespace fendral::splintFlare

namespace fendral::geometry::splint {

// n bits: the arc from start to end in the given direction, both included; every bit when an
// end is negative or not below n.
std::vector<bool> segmentVertexMask(vtkIdType n, vtkIdType start, vtkIdType end, bool forward);

// 1 at or below lo, 0 at or above hi (or for hi = lo), between them one minus the quintic
// smootherstep of ((x - lo) / (hi - lo))^k.
double flareFalloff(double x, double lo, double hi, double k);

// passes times, every point with 0 < weight < 0.999 moves towards the mean of its neighbours
// by 0.35 x weight; the rest stay. Changes the polydata in place; nothing for a null one.
void smoothFlareBand(vtkPolyData* mesh, const std::vector<double>& weights, int passes);

// The flared copy of the shell, carrying the point normals of the unflared shell. Where
// segments overlap a point takes the largest single displacement. Segments naming a missing
// loop or covering fewer than 2 rim vertices are skipped (all skipped: an unchanged copy).
// Null for a null or empty shell, a shell without rims (closed) or without normals; an empty
// list gives a plain deep copy. lengthScale multiplies the depth (0 or less counts as 1).
vtkSmartPointer<vtkPolyData> flareRimSegments(vtkPolyData* shell,
                                              const std::vector<splintFlare::FlareSegment>& segments,
                                              const splintFlare::GlobalFlareParams& params, double lengthScale);

// Every rim loop as one segment with the record's angle and depth, 3 rim smoothing passes. A
// closed shell gives an unchanged copy.
vtkSmartPointer<vtkPolyData> flareWholeRim(vtkPolyData* shell, const splintFlare::SplintFlareParameters& params,
                                           double lengthScale);

} // namespace fendral::geometry::splint
