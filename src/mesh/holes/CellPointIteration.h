#pragma once

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace fendral::mesh {

// Calls visit(size, ids) for every cell of the array in order; nothing for a null array.
template <typename Visit> void forEachCell(vtkCellArray* cells, Visit&& visit)
{
    if (!cells || cells->GetNumberOfCells() == 0) {
        return;
    }
    auto iterator = vtk::TakeSmartPointer(cells->NewIterator());
    for (iterator->GoToFirstCell(); !iterator->IsDoneWithTraversal(); iterator->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        iterator->GetCurrentCell(size, ids);
        visit(size, ids);
    }
}

// Calls visit(size, ids) for every cell of the polydata in cell-id order (vertices, lines,
// polygons, strips) without building the polydata's cell links, so the mesh is only read.
template <typename Visit> void forEachPolyDataCell(vtkPolyData* polyData, Visit&& visit)
{
    vtkCellArray* arrays[4] = {polyData->GetVerts(), polyData->GetLines(), polyData->GetPolys(), polyData->GetStrips()};
    for (vtkCellArray* cells : arrays) {
        forEachCell(cells, visit);
    }
}

} // namespace fendral::mesh
