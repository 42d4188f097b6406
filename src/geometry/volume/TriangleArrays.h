#pragma once

// Plain point and triangle arrays of the volume builder and its refinement, and their
// conversion to a VTK surface.

#include "core/geometry/Vec3.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <cstdint>
#include <vector>

class vtkCellArray;
class vtkPolyData;

namespace fendral::geometry::volume {

// One key for both directions of an edge; point ids must fit in 32 bits.
std::uint64_t undirectedEdgeKey(vtkIdType a, vtkIdType b);

// Copies the cells' corners into triangles (room for every cell), side by side on the pool;
// false when a cell is not a triangle (what was copied by then is left as it is).
bool copyTriangles(vtkCellArray* cells, std::array<vtkIdType, 3>* triangles);

// A triangle surface sharing nothing with its inputs.
vtkSmartPointer<vtkPolyData> polyDataFromTriangles(const std::vector<core::Vec3>& points,
                                                   const std::vector<std::array<vtkIdType, 3>>& triangles);

} // namespace fendral::geometry::volume
