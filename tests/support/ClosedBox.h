#pragma once

// A closed box generated in code, for the boolean and lock tests and benchmarks.

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace fendral::corpus {

// The closed box [x0, x1] x [y0, y1] x [z0, z1]: 8 shared corners, 12 triangles facing outwards.
inline vtkSmartPointer<vtkPolyData> closedBox(double x0, double y0, double z0, double x1, double y1, double z1)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int corner = 0; corner < 8; ++corner) {
        points->InsertNextPoint((corner & 1) ? x1 : x0, (corner & 2) ? y1 : y0, (corner & 4) ? z1 : z0);
    }
    // Each face's corners counter-clockwise seen from outside.
    const vtkIdType faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& f : faces) {
        const vtkIdType first[3] = {f[0], f[1], f[2]};
        const vtkIdType second[3] = {f[0], f[2], f[3]};
        polys->InsertNextCell(3, first);
        polys->InsertNextCell(3, second);
    }
    auto box = vtkSmartPointer<vtkPolyData>::New();
    box->SetPoints(points);
    box->SetPolys(polys);
    return box;
}

} // namespace fendral::corpus
