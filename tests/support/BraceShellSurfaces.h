#pragma once

// Brace surfaces for the shell build tests and benchmark: an exact open arc of a cylinder
// about the z axis, and the same made scan-like (radial noise, slivers, missing triangles).

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

namespace fendral::testing {

// Triangles over a grid of (columns + 1) x (rows + 1) points in row order, two per quad;
// wrapColumns joins the last column to the first instead.
inline vtkSmartPointer<vtkPolyData> quadGrid(vtkPoints* points, int columns, int rows, bool wrapColumns)
{
    const int ringPoints = wrapColumns ? columns : columns + 1;
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const auto id = [&](int i, int j) { return static_cast<vtkIdType>(j * ringPoints + (i % ringPoints)); };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const vtkIdType a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
            const vtkIdType t1[3] = {a, b, c};
            const vtkIdType t2[3] = {a, c, d};
            polys->InsertNextCell(3, t1);
            polys->InsertNextCell(3, t2);
        }
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(points);
    surface->SetPolys(polys);
    return surface;
}

// Open cylinder arc of the radius from angle 0 to spanDeg, z in [0, height]; columns x rows
// quads split into triangles facing away from the axis. spanDeg 360 closes the seam.
// The smallest and largest distance of the surface's points from the z axis.
inline std::pair<double, double> radiusRange(vtkPolyData* surface)
{
    double low = 1e300, high = 0.0;
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        double p[3];
        surface->GetPoint(i, p);
        const double r = std::hypot(p[0], p[1]);
        low = std::min(low, r);
        high = std::max(high, r);
    }
    return {low, high};
}

inline vtkSmartPointer<vtkPolyData> cylinderArc(double radius, double height, double spanDeg, int columns, int rows)
{
    const double pi = 3.14159265358979323846;
    const bool closedSeam = spanDeg >= 360.0;
    const int ringPoints = closedSeam ? columns : columns + 1;
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i < ringPoints; ++i) {
            const double a = spanDeg * pi / 180.0 * i / columns;
            points->InsertNextPoint(radius * std::cos(a), radius * std::sin(a), height * j / rows);
        }
    return quadGrid(points, columns, rows, closedSeam);
}

// A flat square of the side at z = 0 centred on (cx, cy), cells x cells quads facing +z.
inline vtkSmartPointer<vtkPolyData> flatPlate(double cx, double cy, double size, int cells)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
            points->InsertNextPoint(cx - size / 2 + size * i / cells, cy - size / 2 + size * j / cells, 0.0);
    return quadGrid(points, cells, cells, false);
}

// The arc with radial noise of the amplitude, every gapEvery-th quad's triangle pair left out
// (small holes; 0 none) and every 53rd quad split into a sliver fan (a point almost on its
// diagonal).
inline vtkSmartPointer<vtkPolyData> scanLikeArc(double radius, double height, double spanDeg, int columns, int rows,
                                                double noise, unsigned seed = 7, int gapEvery = 97)
{
    auto exact = cylinderArc(radius, height, spanDeg, columns, rows);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-noise, noise);
    vtkPoints* points = exact->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double r = std::hypot(p[0], p[1]);
        const double s = (r + jitter(random)) / r;
        points->SetPoint(i, p[0] * s, p[1] * s, p[2]);
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    vtkIdType quad = 0;
    vtkCellArray* source = exact->GetPolys();
    for (source->InitTraversal(); source->GetNextCell(count, ids) != 0;) {
        vtkIdType first[3] = {ids[0], ids[1], ids[2]};
        source->GetNextCell(count, ids);
        vtkIdType second[3] = {ids[0], ids[1], ids[2]};
        const bool interior =
            quad % columns != 0 && quad % columns != columns - 1 && quad / columns > 1 && quad / columns < rows - 2;
        if (interior && gapEvery > 0 && quad % gapEvery == 0) {
            ++quad;
            continue;
        }
        if (interior && quad % 53 == 0) {
            double a[3], c[3];
            points->GetPoint(first[0], a);
            points->GetPoint(first[2], c);
            const vtkIdType m =
                points->InsertNextPoint(0.5 * (a[0] + c[0]) + 1e-4, 0.5 * (a[1] + c[1]), 0.5 * (a[2] + c[2]));
            const vtkIdType s1[3] = {first[0], first[1], m};
            const vtkIdType s2[3] = {first[1], first[2], m};
            const vtkIdType s3[3] = {second[0], m, second[2]};
            const vtkIdType s4[3] = {m, second[1], second[2]};
            polys->InsertNextCell(3, s1);
            polys->InsertNextCell(3, s2);
            polys->InsertNextCell(3, s3);
            polys->InsertNextCell(3, s4);
        } else {
            polys->InsertNextCell(3, first);
            polys->InsertNextCell(3, second);
        }
        ++quad;
    }
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(points);
    surface->SetPolys(polys);
    return surface;
}

} // namespace fendral::testing
