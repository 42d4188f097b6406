#pragma once

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace fendral::test {

// An infant head as a scanner hands it over: an ellipsoid 125 mm wide and 150 mm long standing
// 120 mm above an open neck, its right back flattened by up to 8 mm, sampled in rings from one
// crown point (a fan of `segments` slivers there), with 0.3 mm of noise and a neck rim whose
// height wanders by up to 3 mm.
inline vtkSmartPointer<vtkPolyData> scanLikeInfantHead(int rings, int segments, unsigned seed)
{
    const double a = 62.5;
    const double b = 75.0;
    const double c = 100.0;
    const double neck = -20.0;
    const double lowest = std::acos(neck / c);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::uniform_real_distribution<double> rimHeight(-3.0, 3.0);
    // Doubles: the flattening puts points of the crown's rings on its axis, and in floats some
    // of them would land on one another.
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    points->InsertNextPoint(0.0, 0.0, c);
    for (int r = 1; r <= rings; ++r) {
        const double t = lowest * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double phi = 2.0 * M_PI * s / segments;
            double x = a * std::sin(t) * std::cos(phi);
            double y = b * std::sin(t) * std::sin(phi);
            double z = c * std::cos(t);
            const double back = std::max(0.0, std::cos(std::atan2(x, y) - 0.75 * M_PI));
            const double w = back * back * std::clamp((z - neck) / 40.0, 0.0, 1.0);
            const double radial = std::hypot(x, y);
            if (radial > 1e-9) {
                const double k = std::max(0.0, radial - 8.0 * w) / radial;
                x *= k;
                y *= k;
            }
            if (r == rings) {
                z += rimHeight(random);
            }
            const double n = noise(random);
            const double length = std::sqrt(x * x + y * y + 0.64 * z * z);
            points->InsertNextPoint(x + n * x / length, y + n * y / length, z + n * 0.8 * z / length);
        }
    }
    vtkNew<vtkCellArray> polys;
    for (int s = 0; s < segments; ++s) {
        const vtkIdType fan[3] = {0, 1 + s, 1 + (s + 1) % segments};
        polys->InsertNextCell(3, fan);
    }
    for (int r = 1; r < rings; ++r) {
        const vtkIdType above = 1 + (r - 1) * segments;
        const vtkIdType below = 1 + r * segments;
        for (int s = 0; s < segments; ++s) {
            const int next = (s + 1) % segments;
            const vtkIdType first[3] = {above + s, below + s, below + next};
            const vtkIdType second[3] = {above + s, below + next, above + next};
            polys->InsertNextCell(3, first);
            polys->InsertNextCell(3, second);
        }
    }
    auto head = vtkSmartPointer<vtkPolyData>::New();
    head->SetPoints(points);
    head->SetPolys(polys);
    return head;
}

} // namespace fendral::test
