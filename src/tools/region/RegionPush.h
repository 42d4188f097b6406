#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <vector>

class vtkPolyData;

namespace fendral::tools {

using PolylinePoint = std::array<double, 3>;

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

// Shortest distance from p to the segments of the open polyline: +infinity for an empty line,
// the distance to the point for a single point.
double distanceToOpenPolyline(const PolylinePoint& p, const std::vector<PolylinePoint>& line);

// The same for a closed polyline: the segment from the last point back to the first counts.
double distanceToClosedPolyline(const PolylinePoint& p, const std::vector<PolylinePoint>& loop);

// The falloff of the push at t (0 on the loop, 1 on the line): smoothstep(t) ^ profile.
double regionPushWeight(double t, double profile);

} // namespace fendral::tools
