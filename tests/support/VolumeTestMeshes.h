/*
 * Builds a triangulated half sphere from one pole point and rings of equal point count, closed at
 * the top by a fan and below it by split quads.
 */
#pragma once

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>

namespace fendral::test {

// The upper half of a sphere around the origin, open along the equator z = 0: a pole and
// `rings` latitude rings of `segments` points, triangles facing outwards.
inline const double kPi = std::acos(-1.0);

// Needs at least one ring and three segments. The mesh has 1 + rings * segments points and
// segments * (2 * rings - 1) triangles: 3 rings of 4 give 13 and 20.
inline vtkSmartPointer<vtkPolyData> hemisphere(double radius, int rings, int segments)
{
    const double pi = std::acos(-1.0);
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    points->InsertNextPoint(0, 0, radius);
    for (int i = 1; i <= rings; ++i) {
        // Three rings lie at 30, 60 and 90 degrees from the pole. Rounding can leave the last
        // ring's z a hair off zero, so compare it with a tolerance.
        const double polar = 0.5 * pi * i / rings;
        for (int j = 0; j < segments; ++j) {
            const double azimuth = 2 * pi * j / segments;
            points->InsertNextPoint(radius * std::sin(polar) * std::cos(azimuth),
                                    radius * std::sin(polar) * std::sin(azimuth), radius * std::cos(polar));
        }
    }
    // Rings count from 1 as index 0 is the pole. With 4 segments at(2, 3) is 8, and at(2, 4) wraps
    // to 5, closing the ring.
    auto at = [segments](int ring, int j) -> vtkIdType { return 1 + (ring - 1) * segments + (j % segments); };
    vtkNew<vtkCellArray> polys;
    for (int j = 0; j < segments; ++j) {
        const vtkIdType fan[3] = {0, at(1, j), at(1, j + 1)};
        polys->InsertNextCell(3, fan);
    }
    for (int i = 1; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            const vtkIdType a[3] = {at(i, j), at(i + 1, j), at(i + 1, j + 1)};
            const vtkIdType b[3] = {at(i, j), at(i + 1, j + 1), at(i, j + 1)};
            polys->InsertNextCell(3, a);
            polys->InsertNextCell(3, b);
        }
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

} // namespace fendral::test
