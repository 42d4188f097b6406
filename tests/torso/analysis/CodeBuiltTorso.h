#pragma once

#include "torso/analysis/TorsoFrames.h"

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace fendral::scoliosis::fixture {

// An upright elliptic-cylinder torso in the aligned frame (x right, y anterior, z up) with a
// back groove along x = grooveX(z), optional measurement noise, holes under the arms and
// the arms as separate shells: the shape a torso scan has once the patient stands upright.
struct TorsoShape {
    double halfWidth = 150; // x semi-axis
    double halfDepth = 100; // y semi-axis
    double bottom = 0; // lowest ring
    double height = 620;
    int around = 360; // points per ring
    double rowStep = 2; // mm between rings
    double grooveDepth = 10; // mm, towards anterior
    double grooveWidth = 12; // gaussian sigma, mm
    std::function<double(double)> grooveX = [](double) { return 0.0; };
    double noise = 0; // uniform +-noise on every coordinate
    bool holesUnderArms = false;
    bool arms = false;
    unsigned seed = 7;
    // A rib hump on the right back: between humpLow and humpHigh (fading over 40 mm outside)
    // the back turns about the spine so that, from humpReach outwards, the right side stands
    // humpMm behind the left at the same distance from the spine; a scoliometer resting on it
    // reads atan(humpMm / (2 humpReach)).
    double humpMm = 0;
    double humpReach = 70;
    double humpLow = 300;
    double humpHigh = 440;
};

inline double humpWeight(const TorsoShape& s, double z)
{
    const double outside = std::max({s.humpLow - z, z - s.humpHigh, 0.0});
    return std::max(0.0, 1 - outside / 40);
}

inline double backY(const TorsoShape& s, double x, double z)
{
    const double r = std::max(0.0, 1 - (x / s.halfWidth) * (x / s.halfWidth));
    const double g = (x - s.grooveX(z)) / s.grooveWidth;
    double y = -s.halfDepth * std::sqrt(r) + s.grooveDepth * std::exp(-g * g);
    if (s.humpMm != 0) {
        const double slope = s.humpMm / (2 * s.humpReach);
        const double flank = std::clamp((s.halfWidth - std::abs(x)) / 40, 0.0, 1.0);
        y -= humpWeight(s, z) * flank * slope * std::clamp(x - s.grooveX(z), -s.humpReach, s.humpReach);
    }
    return y;
}

inline void addCylinderShell(vtkPoints* points, vtkCellArray* polys, double cx, double cy, double radius, double z0,
                             double z1, int around, double step)
{
    const int rows = static_cast<int>((z1 - z0) / step) + 1;
    const vtkIdType first = points->GetNumberOfPoints();
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < around; ++k) {
            const double t = 2 * M_PI * k / around;
            points->InsertNextPoint(cx + radius * std::cos(t), cy + radius * std::sin(t), z0 + r * step);
        }
    for (int r = 0; r + 1 < rows; ++r)
        for (int k = 0; k < around; ++k) {
            const vtkIdType a = first + r * around + k;
            const vtkIdType b = first + r * around + (k + 1) % around;
            const vtkIdType ids[4] = {a, b, b + around, a + around};
            polys->InsertNextCell(4, ids);
        }
}

inline vtkSmartPointer<vtkPolyData> buildTorso(const TorsoShape& s)
{
    std::mt19937 random(s.seed);
    std::uniform_real_distribution<double> jitter(-s.noise, s.noise);
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> polys;
    const int rows = static_cast<int>((s.height - s.bottom) / s.rowStep) + 1;
    std::vector<vtkIdType> id(static_cast<size_t>(rows * s.around), -1);
    for (int r = 0; r < rows; ++r) {
        const double z = s.bottom + r * s.rowStep;
        for (int k = 0; k < s.around; ++k) {
            const double t = 2 * M_PI * k / s.around;
            double x = s.halfWidth * std::cos(t);
            double y = s.halfDepth * std::sin(t);
            if (y < 0)
                y = backY(s, x, z);
            if (s.holesUnderArms && std::abs(x) > 0.93 * s.halfWidth && z > 420 && z < 470)
                continue;
            if (s.noise > 0) {
                x += jitter(random);
                y += jitter(random);
            }
            id[static_cast<size_t>(r * s.around + k)] =
                points->InsertNextPoint(x, y, z + (s.noise > 0 ? jitter(random) : 0.0));
        }
    }
    for (int r = 0; r + 1 < rows; ++r)
        for (int k = 0; k < s.around; ++k) {
            const vtkIdType ids[4] = {id[static_cast<size_t>(r * s.around + k)],
                                      id[static_cast<size_t>(r * s.around + (k + 1) % s.around)],
                                      id[static_cast<size_t>((r + 1) * s.around + (k + 1) % s.around)],
                                      id[static_cast<size_t>((r + 1) * s.around + k)]};
            if (ids[0] >= 0 && ids[1] >= 0 && ids[2] >= 0 && ids[3] >= 0)
                polys->InsertNextCell(4, ids);
        }
    if (s.arms) {
        addCylinderShell(points, polys, -(s.halfWidth + 45), 0, 35, 250, 480, 120, 2);
        addCylinderShell(points, polys, s.halfWidth + 45, 0, 35, 250, 480, 120, 2);
    }
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    poly->SetPolys(polys);
    return poly;
}

// C7 on the back groove at 560, ASIS on the front at 100: trunk height 460, sacrum-C7 450.
inline UserLandmarks torsoLandmarks(const TorsoShape& s)
{
    UserLandmarks lm;
    lm.placed[c7] = lm.placed[asisL] = lm.placed[asisR] = true;
    const double z7 = 560;
    lm.points[c7] = {s.grooveX(z7), backY(s, s.grooveX(z7), z7), z7};
    const double x = 90;
    const double y = s.halfDepth * std::sqrt(1 - (x / s.halfWidth) * (x / s.halfWidth));
    lm.points[asisL] = {-x, y, 100};
    lm.points[asisR] = {x, y, 100};
    return lm;
}

} // namespace fendral::scoliosis::fixture
