#pragma once

#include "mesh/holes/CellPointIteration.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <vector>

namespace fendral::test {

inline std::array<double, 3> pointAt(vtkPolyData* mesh, vtkIdType id)
{
    std::array<double, 3> p;
    mesh->GetPoint(id, p.data());
    return p;
}

// A deep copy of the mesh moved by (dx, dy, dz): the partner skin of a wall of that offset.
inline vtkSmartPointer<vtkPolyData> translatedCopy(vtkPolyData* mesh, double dx, double dy, double dz)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    for (vtkIdType i = 0; i < copy->GetNumberOfPoints(); ++i) {
        const std::array<double, 3> p = pointAt(copy, i);
        copy->GetPoints()->SetPoint(i, p[0] + dx, p[1] + dy, p[2] + dz);
    }
    return copy;
}

// The cells of an array in order, each as its point ids.
inline std::vector<std::vector<vtkIdType>> cellsOf(vtkCellArray* cells)
{
    std::vector<std::vector<vtkIdType>> result;
    mesh::forEachCell(cells, [&](vtkIdType size, const vtkIdType* ids) { result.emplace_back(ids, ids + size); });
    return result;
}

} // namespace fendral::test
