#pragma once

#include "core/geometry/Vec3.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <vector>

class vtkPolyData;

namespace fendral::geometry::region {

using PolylinePoint = core::Vec3;

// Pushes the region of `base` made of `cells` along its point normals: by `depth` mm on the
// ridge `line` (an open polyline), falling smoothly to nothing at the closed boundary `loop`.
// With t = dLoop / (dLoop + dLine) the weight is smoothstep(t) raised to `profile` (a point
// where loop and line meet gets the full depth). Normals point away from the centre of the
// bounds; a positive depth moves points against them (inwards), a negative one outwards.
// Only points of the listed cells move (cell ids outside the mesh are skipped); points and
// cells keep their ids. Returns null for a null base, otherwise a new polydata; that is an
// unchanged copy when line, loop or cells are empty, depth is 0, the mesh has no points or
// its normals cannot be computed. `base` is only read. Cost: one deep copy, point normals
// of the whole mesh, and (line + loop segments) per region point. Any thread, one base per call.
vtkSmartPointer<vtkPolyData> pushRegion(vtkPolyData* base, const std::vector<vtkIdType>& cells,
                                        const std::vector<PolylinePoint>& loop, const std::vector<PolylinePoint>& line,
                                        double depth, double profile);

// The falloff of the push at t (0 on the loop, 1 on the line): smoothstep(t) ^ profile.
double regionPushWeight(double t, double profile);

} // namespace fendral::geometry::region
