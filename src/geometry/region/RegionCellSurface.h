#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <vector>

class vtkPolyData;

namespace fendral::geometry::region {

// The given cells of `mesh` as a surface of their own: those cells (in the given order within
// each kind: vertices, lines, polygons, strips), the points they use (renumbered, with their
// point data) and their cell data. Ids outside the mesh and empty cells are skipped. Null for a null mesh or when no id
// names a cell. Reads the mesh only; linear in the cells given. Any thread, one mesh per call.
vtkSmartPointer<vtkPolyData> extractCellSurface(vtkPolyData* mesh, const std::vector<vtkIdType>& cells);

} // namespace fendral::geometry::region
