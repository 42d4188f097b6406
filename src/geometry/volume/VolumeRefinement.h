#pragma once

#include "geometry/surface/LongestEdgeRefinement.h"

#include <vtkSmartPointer.h>

#include <cstdint>

class vtkPolyData;

// How finely the volume step samples the surface it thickens. The wall is built on the
// scan's own triangles: only edges clearly longer than the scan's typical spacing and than
// the wall (a filled hole, a stretched border, a coarse patch) are split, so the cost of the
// step follows the scan's detail and the wall, not its area. Pure VTK, no Qt; nothing is
// kept between calls and the input is never modified, so any thread may call on an input no
// other thread writes.

namespace fendral::geometry::volume {

struct VolumeSampling {
    double medianEdgeLength = 0.0; // of the scan's polygon edges; 0 without cells
    double longestEdgeLength = 0.0;
    // max(wall, 2 x median edge): the longest edge the wall is built on.
    double targetEdgeLength = 0.0;
};

// The factor on the median edge below which edges count as the scan's own detail.
inline constexpr double kOwnDetailFactor = 2.0;

// Measures the surface's edges and derives the target from the thinnest wall asked for.
// Cost: one pass over the polygon edges and a linear-time median.
VolumeSampling measureVolumeSampling(vtkPolyData* surface, double thinnestWall);

// Splits every edge longer than edgeLength at its midpoint, pass after pass (a triangle
// with one, two or three such edges becomes two, three or four triangles that keep its
// orientation, neighbours always agree on a split, so no crack opens), until no edge is
// longer, after 12 passes, or before a pass that would take the surface past
// maxTriangles. Triangles only (polygons are triangulated, lines and vertices dropped),
// without attribute arrays. Returns the input itself when no edge is longer than
// edgeLength or edgeLength is not positive, and null when control asked to stop (checked
// about every 65,000 triangles). Cost: linear in the triangle count per pass, one thread.
vtkSmartPointer<vtkPolyData> refineLongEdges(vtkPolyData* surface, double edgeLength, std::int64_t maxTriangles,
                                             const geometry::surface::GeometryJobControl& control);

} // namespace fendral::geometry::volume
