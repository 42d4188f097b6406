#pragma once

#include <vtkSmartPointer.h>

#include <vector>

class vtkCellArray;
class vtkPolyData;

namespace fendral::mesh {

// By cell of polys, 1 for a triangle whose three corners (in any order) are those of an
// earlier triangle, else 0; empty for null. Files of repeated faces hold such copies by the
// thousand on one edge, where VTK's neighbour walks (normals, Laplacian smoothing, subdivision)
// visit every polygon of an edge from every other and run for minutes; a copy adds nothing to
// the shape. Reads polys only; n log n in the triangles.
std::vector<char> repeatedTriangles(vtkCellArray* polys);

// The surface itself when no triangle repeats another (or for null), else a new polydata over
// the same points and point data holding its cells without the repeats, the kept cells' cell
// data carried along. The input is only read. n log n in the triangles.
vtkSmartPointer<vtkPolyData> withoutRepeatedTriangles(vtkPolyData* surface);

} // namespace fendral::mesh
