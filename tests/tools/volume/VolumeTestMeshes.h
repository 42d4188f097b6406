/*
 * Builds two triangle meshes from plain numbers and measures the volume a mesh encloses. Both
 * builders insert points in a fixed order and then compute vertex indices from that order, so
 * changing one loop means changing the index arithmetic too. Nothing is shared between calls, and
 * each builder returns a new mesh.
 */
#pragma once

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>

namespace fendral::test {

// The upper half of a sphere around the origin, open along the equator z = 0: a pole and
// `rings` latitude rings of `segments` points, triangles facing outwards.
inline const double kPi = std::acos(-1.0);

inline vtkSmartPointer<vtkPolyData> hemisphere(double radius, int rings, int segments)
{
    const double pi = std::acos(-1.0);
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    // The pole must go in first: the fan below uses it as index 0, and the ring formula starts at
    // 1.
    points->InsertNextPoint(0, 0, radius);
    for (int i = 1; i <= rings; ++i) {
        const double polar = 0.5 * pi * i / rings;
        for (int j = 0; j < segments; ++j) {
            const double azimuth = 2 * pi * j / segments;
            points->InsertNextPoint(radius * std::sin(polar) * std::cos(azimuth),
                                    radius * std::sin(polar) * std::sin(azimuth), radius * std::cos(polar));
        }
    }
    // The modulo closes each ring: with 600 segments, at(1, 600) wraps to point 1 rather than
    // running on to 601, the start of ring 2.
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

// A flat square [-half, half]^2 at z = 0 with a point every `step` mm.
inline vtkSmartPointer<vtkPolyData> flatSquare(double half, double step)
{
    // Rounding instead of truncating keeps the last row when the division lands just short: 0.6 /
    // 0.1 gives 5.999..., which must become 6 intervals.
    const int n = static_cast<int>(std::lround(2 * half / step));
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j <= n; ++j) {
            points->InsertNextPoint(-half + j * step, -half + i * step, 0.0);
        }
    }
    vtkNew<vtkCellArray> polys;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const vtkIdType p = i * (n + 1) + j;
            // Rows hold n + 1 points, so p + n + 2 is the diagonal neighbour; with n = 2, p = 0
            // gives 0, 1, 4 and 0, 4, 3, both facing +z.
            const vtkIdType a[3] = {p, p + 1, p + n + 2};
            const vtkIdType b[3] = {p, p + n + 2, p + n + 1};
            polys->InsertNextCell(3, a);
            polys->InsertNextCell(3, b);
        }
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

// Sum of the signed tetrahedra of the triangles against the origin: the enclosed volume of a
// closed, outward-facing surface.
inline double signedVolume(vtkPolyData* mesh)
{
    double volume = 0.0;
    vtkNew<vtkIdList> ids;
    vtkCellArray* polys = mesh->GetPolys();
    for (polys->InitTraversal(); polys->GetNextCell(ids);) {
        // Fans a polygon out from its first vertex, so a quad adds two tetrahedra and a cell with
        // under three points adds none.
        for (vtkIdType k = 1; k + 1 < ids->GetNumberOfIds(); ++k) {
            double a[3], b[3], c[3];
            mesh->GetPoint(ids->GetId(0), a);
            mesh->GetPoint(ids->GetId(k), b);
            mesh->GetPoint(ids->GetId(k + 1), c);
            volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                       a[2] * (b[0] * c[1] - b[1] * c[0])) /
                      6.0;
        }
    }
    return volume;
}

} // namespace fendral::test
