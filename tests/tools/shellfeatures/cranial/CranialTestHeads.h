#pragma once

#include "ScanCorpus.h"
#include "tools/head/HeadTestMeshes.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>
#include <vector>

namespace fendral::test {

constexpr double cranialPi = 3.14159265358979323846;

// Ellipse perimeter by Ramanujan's second approximation (relative error below 1e-9 for the
// ratios of a head).
inline double ellipsePerimeter(double a, double b)
{
    const double h = (a - b) * (a - b) / ((a + b) * (a + b));
    return cranialPi * (a + b) * (1.0 + 3.0 * h / (10.0 + std::sqrt(4.0 - 3.0 * h)));
}

// Semi-axis of an ellipsoid's cut at distance `offset` from its centre along the axis whose
// semi-axis is `along`.
inline double ellipsoidSectionScale(double offset, double along)
{
    return std::sqrt(1.0 - offset * offset / (along * along));
}

// Length of an open polyline of 2D points; a closed cut repeats its first point at the end.
inline double polylineLength(const std::vector<std::array<double, 2>>& points)
{
    double total = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i)
        total += std::hypot(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1]);
    return total;
}

// A noisy head-sized ellipsoid scan centred at `centre`: semi-axes a (x, across), b (y, front),
// c (z, up), scanner noise of noiseMm, a share of triangles missing (small holes).
inline vtkSmartPointer<vtkPolyData> cranialScan(double a, double b, double c, const std::array<double, 3>& centre,
                                                double noiseMm, double holeShare, unsigned seed,
                                                double rotationDeg = 0.0)
{
    EllipsoidShape shape;
    shape.a = a;
    shape.b = b;
    shape.c = c;
    shape.rings = 160;
    shape.segments = 320;
    shape.noiseMm = noiseMm;
    shape.holeShare = holeShare;
    shape.seed = seed;
    shape.rotationDeg = rotationDeg;
    shape.centre[0] = centre[0];
    shape.centre[1] = centre[1];
    shape.centre[2] = centre[2];
    return makeEllipsoid(shape);
}

// A polydata of line cells with the given point counts, each a run along x at its own y.
inline vtkSmartPointer<vtkPolyData> linesOfLengths(const std::vector<int>& pointCounts)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (std::size_t line = 0; line < pointCounts.size(); ++line) {
        lines->InsertNextCell(pointCounts[line]);
        for (int i = 0; i < pointCounts[line]; ++i)
            lines->InsertCellPoint(
                points->InsertNextPoint(i, static_cast<double>(line), 10.0 * static_cast<double>(line)));
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return polyData;
}

} // namespace fendral::test
