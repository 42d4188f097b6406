#pragma once

// Point normals with a global outward check and cell edge lengths of a surface, shared by
// the helmet target, mirror, zone and fit code. Stateless: every call builds its own filters,
// never changes its input and may run on any thread that no other thread writes the input on.

#include <vtkSmartPointer.h>

#include <vector>

class vtkDataArray;
class vtkDataSet;
class vtkFloatArray;
class vtkPolyData;

namespace fendral::tools::helmet {

// Unit point normals of `surface` (one tuple per point, unnamed, not attached), negated as a
// whole when they point towards the bounding-box centre; null when no normals come out.
vtkSmartPointer<vtkFloatArray> computePointNormals(vtkPolyData* surface);

// A deep copy of the surface with consistent, auto-oriented point normals; polygons and
// normals reversed when the normals still point inward on the whole. Null for a null surface.
vtkSmartPointer<vtkPolyData> copyWithOutwardNormals(vtkPolyData* surface);

// copyWithOutwardNormals for a surface that is `reference` with its points moved (same point
// count, same cells), where `reference` already holds consistently ordered cells (a
// copyWithOutwardNormals or computeOrientedNormals output of the unmoved surface): the moved
// points on the reference's cells, normals without the consistency pass, all reversed when
// they point inward on the whole. Any other pair gets copyWithOutwardNormals(moved).
vtkSmartPointer<vtkPolyData> copyWithOutwardNormalsLike(vtkPolyData* moved, vtkPolyData* reference);

// Unit point normals averaged over `radius` around each point from the area normals of the
// triangles there (geometry::surface::normalsOverNeighbourhood), with a 2 mm patch normal as
// the fold guard and ringNormals (one per point) for points no triangle uses; the triangles are
// turned to face the way ringNormals face on the whole. For surfaces moved millimetres along
// their normals or kept outside a scan's tangent planes: along the raw normals of a scan with
// noise of a few tenths of a millimetre neighbouring points leave at angles that turn small
// triangles over.
vtkSmartPointer<vtkFloatArray> normalsOverRadius(vtkPolyData* surface, vtkFloatArray* ringNormals, double radius);

// True when sum over the points of (p - bounding-box centre) . n(p) is negative. False for a
// null argument, no points, or a normal count that differs from the point count.
bool normalsPointInward(vtkDataSet* surface, vtkDataArray* normals);

// The length of every edge of every cell, cell by cell, point j to point (j + 1) mod n: a
// shared edge appears once per cell, a two-point line twice, a vertex cell as one zero.
std::vector<double> collectCellEdgeLengths(vtkDataSet* surface);

} // namespace fendral::tools::helmet
