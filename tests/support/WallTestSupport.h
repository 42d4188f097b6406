#pragma once

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>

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

} // namespace fendral::test
