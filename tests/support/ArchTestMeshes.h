#pragma once

#include "core/geometry/Vec3.h"
#include "geometry/insoles/FootGeometry.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace archtest {

using fendral::core::Vec3;

// The arch's plateau: exactly 10 mm high over x in [12, 28], y in [70, 120], falling to 0
// over 12 mm around it.
inline double archHeight(double x, double y)
{
    const auto ramp = [](double d) { return std::clamp(1.0 - d / 12.0, 0.0, 1.0); };
    const double dx = std::max({12.0 - x, x - 28.0, 0.0});
    const double dy = std::max({70.0 - y, y - 120.0, 0.0});
    return 10.0 * ramp(dx) * ramp(dy);
}

// A plantar sheet z = height(x, y) over [x0, x1] x [y0, y1], facing down (-z) like the
// underside of a foot, `step` mm apart.
inline vtkSmartPointer<vtkPolyData> sheet(double x0, double x1, double y0, double y1, double step,
                                          const std::function<double(double, double)>& height)
{
    const int nx = static_cast<int>(std::lround((x1 - x0) / step));
    const int ny = static_cast<int>(std::lround((y1 - y0) / step));
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int j = 0; j <= ny; ++j) {
        for (int i = 0; i <= nx; ++i) {
            const double x = x0 + i * step;
            const double y = y0 + j * step;
            points->InsertNextPoint(x, y, height(x, y));
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const auto id = [nx](int i, int j) { return static_cast<vtkIdType>(j * (nx + 1) + i); };
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const vtkIdType a[3] = {id(i, j), id(i + 1, j + 1), id(i + 1, j)};
            const vtkIdType b[3] = {id(i, j), id(i, j + 1), id(i + 1, j + 1)};
            polys->InsertNextCell(3, a);
            polys->InsertNextCell(3, b);
        }
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

inline vtkSmartPointer<vtkPolyData> archFoot(double step = 2.0)
{
    return sheet(-40.0, 40.0, 0.0, 200.0, step, archHeight);
}

// Heel at the origin, forward +y, medial +x, up +z.
inline fendral::geometry::insoles::FootFrame archFrame()
{
    fendral::geometry::insoles::FootFrame frame;
    frame.origin = {0.0, 0.0, 0.0};
    frame.forward = {0.0, 1.0, 0.0};
    frame.medial = {1.0, 0.0, 0.0};
    frame.up = {0.0, 0.0, 1.0};
    return frame;
}

// A circle on the sheet (z from the height function), n points.
inline std::vector<Vec3> circleOn(double cx, double cy, double r, int n, const std::function<double(double, double)>& h)
{
    std::vector<Vec3> loop;
    for (int k = 0; k < n; ++k) {
        const double a = 2.0 * M_PI * k / n;
        const double x = cx + r * std::cos(a);
        const double y = cy + r * std::sin(a);
        loop.push_back({x, y, h(x, y)});
    }
    return loop;
}

} // namespace archtest
