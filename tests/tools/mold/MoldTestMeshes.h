#pragma once

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>
#include <vector>

namespace fendral::moldtest {

// An open tube of quads around z, rows every `rowStep` mm from 0 to height: quads give every
// point, rim points included, an exactly radial normal.
inline vtkSmartPointer<vtkPolyData> quadTube(double radius, double height, double rowStep, int sides)
{
    const int rows = static_cast<int>(std::lround(height / rowStep));
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int row = 0; row <= rows; ++row) {
        for (int s = 0; s < sides; ++s) {
            const double a = 2.0 * M_PI * s / sides;
            points->InsertNextPoint(radius * std::cos(a), radius * std::sin(a), row * rowStep);
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int row = 0; row < rows; ++row) {
        for (int s = 0; s < sides; ++s) {
            const vtkIdType a = row * sides + s;
            const vtkIdType b = row * sides + (s + 1) % sides;
            const vtkIdType quad[4] = {a, b, b + sides, a + sides};
            polys->InsertNextCell(4, quad);
        }
    }
    auto tube = vtkSmartPointer<vtkPolyData>::New();
    tube->SetPoints(points);
    tube->SetPolys(polys);
    return tube;
}

// The circle of the tube's points at height z (`sides` points).
inline std::vector<std::array<double, 3>> ringAt(double radius, double z, int sides)
{
    std::vector<std::array<double, 3>> ring;
    for (int s = 0; s < sides; ++s) {
        const double a = 2.0 * M_PI * s / sides;
        ring.push_back({radius * std::cos(a), radius * std::sin(a), z});
    }
    return ring;
}

} // namespace fendral::moldtest
