#pragma once

// Helmet bands for the hinge tests: the side wall of a head-sized ellipsoid cut to an open
// band, its top edge level and its bottom edge arching over both ears (x = +-75, y = 0).

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>
#include <random>

namespace fendral::test {

struct HingeBandShape {
    double topZ = 70.0; // the top edge
    double archTopZ = 35.0; // the bottom edge over the ears
    double baseZ = 5.0; // the bottom edge elsewhere
    int around = 240; // columns around
    int rows = 60; // rows from the bottom edge to the top edge
    double noiseMm = 0.0; // radial noise, as on a scan
    int holeEvery = 0; // drop every n-th triangle of the inner rows (small holes)
    double columnOffset = 0.0; // columns at theta = 2 pi (col + offset) / around
    int sliverRow = -1; // this row is moved 0.02 mm above the one below: a ring of slivers
};

inline double hingeBandBottomZ(const HingeBandShape& shape, double theta)
{
    constexpr double kPi = 3.14159265358979323846;
    const auto archWeight = [](double d) { return std::exp(-d * d / (2.0 * 0.3 * 0.3)); };
    double toRight = std::remainder(theta, 2.0 * kPi);
    double toLeft = std::remainder(theta - kPi, 2.0 * kPi);
    return shape.baseZ + (shape.archTopZ - shape.baseZ) * (archWeight(toRight) + archWeight(toLeft));
}

inline vtkSmartPointer<vtkPolyData> hingeBand(const HingeBandShape& shape = {})
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr double a = 75.0;
    constexpr double b = 90.0;
    constexpr double c = 100.0;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-shape.noiseMm, shape.noiseMm);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int row = 0; row <= shape.rows; ++row) {
        for (int col = 0; col < shape.around; ++col) {
            const double theta = 2.0 * kPi * (col + shape.columnOffset) / shape.around;
            const double bottom = hingeBandBottomZ(shape, theta);
            const int ringRow = row == shape.sliverRow ? row - 1 : row;
            const double z =
                bottom + (shape.topZ - bottom) * ringRow / shape.rows + (row == shape.sliverRow ? 0.02 : 0.0);
            const double r = std::sqrt(1.0 - (z / c) * (z / c)) + (shape.noiseMm > 0.0 ? noise(random) / a : 0.0);
            points->InsertNextPoint(a * r * std::cos(theta), b * r * std::sin(theta), z);
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    int triangle = 0;
    for (int row = 0; row < shape.rows; ++row) {
        for (int col = 0; col < shape.around; ++col) {
            const vtkIdType p00 = row * shape.around + col;
            const vtkIdType p01 = row * shape.around + (col + 1) % shape.around;
            const vtkIdType p10 = p00 + shape.around;
            const vtkIdType p11 = p01 + shape.around;
            const bool inner = row > 2 && row < shape.rows - 3;
            for (const auto& cell :
                 {std::array<vtkIdType, 3>{p00, p01, p11}, std::array<vtkIdType, 3>{p00, p11, p10}}) {
                ++triangle;
                if (inner && shape.holeEvery > 0 && triangle % shape.holeEvery == 0) {
                    continue;
                }
                polys->InsertNextCell(3, cell.data());
            }
        }
    }
    auto band = vtkSmartPointer<vtkPolyData>::New();
    band->SetPoints(points);
    band->SetPolys(polys);
    return band;
}

} // namespace fendral::test
