#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::mesh {

// The surface's polygons of three distinct points or more, on the surface's points in their
// order, with its point data and the kept polygons' cell data; vertices and lines are left
// out. Where a cut's level runs through a row of points, the merge after the cut collapses
// the triangles there into cells of one or two points, which a polydata cannot hold among its
// polygons (its cell lookup fails on them). A new polydata, empty for null or a surface
// without points or polygons; the input is only read. O(points + corners).
vtkSmartPointer<vtkPolyData> withoutCollapsedPolygons(vtkPolyData* surface);

} // namespace fendral::mesh
