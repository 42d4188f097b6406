#pragma once

#include "ScanCorpus.h"
#include "tools/limb/flange/FlangeEdgeSelection.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <random>

// Limb-like shells for the flange tests, built on the scan corpus.

namespace flangetest {

using fendral::tools::flange::Vec3;

// An open tube (two rims) moved by (dx, dy).
inline vtkSmartPointer<vtkPolyData> tubeAt(double radius, double height, int rings, int segments, double dx = 0.0,
                                           double dy = 0.0)
{
    vtkSmartPointer<vtkPolyData> tube = fendral::corpus::openCylinder(radius, height, rings, segments);
    for (vtkIdType i = 0; i < tube->GetNumberOfPoints(); ++i) {
        double p[3];
        tube->GetPoint(i, p);
        tube->GetPoints()->SetPoint(i, p[0] + dx, p[1] + dy, p[2]);
    }
    return tube;
}

// A scan-like open shell: a noisy tube with small holes all over (some near the top rim)
// and a jagged top rim whose points move up and down by up to `jag` mm.
inline vtkSmartPointer<vtkPolyData> scanLikeLimb(double jag, std::uint32_t seed)
{
    const double height = 150.0;
    vtkSmartPointer<vtkPolyData> tube = fendral::corpus::openCylinder(45.0, height, 76, 120);
    fendral::corpus::HoleLayout layout;
    layout.holeCount = 14;
    layout.ringSteps = 1;
    vtkSmartPointer<vtkPolyData> holed = fendral::corpus::punchHoles(tube, layout, seed).mesh;
    fendral::corpus::addScanNoise(holed, 0.2, 0.3, seed + 1);
    std::mt19937 random(seed + 2);
    std::uniform_real_distribution<double> offset(-jag, jag);
    for (vtkIdType i = 0; i < holed->GetNumberOfPoints(); ++i) {
        double p[3];
        holed->GetPoint(i, p);
        if (p[2] > height - 0.5) {
            holed->GetPoints()->SetPoint(i, p[0], p[1], p[2] + offset(random));
        }
    }
    return holed;
}

// Run points on a horizontal circle with radial outward normals, walked so that normal x
// tangent points up (the shell lies below): the top rim of a vertical tube.
inline void topRim(double radius, double z, int count, std::vector<Vec3>& points, std::vector<Vec3>& normals,
                   double arcFraction = 1.0)
{
    points.clear();
    normals.clear();
    const int steps = arcFraction >= 1.0 ? count : count - 1;
    for (int i = 0; i < count; ++i) {
        // Counter-clockwise seen from +Z, so that normal x tangent = +Z.
        const double a = 2.0 * M_PI * arcFraction * i / steps;
        points.push_back({radius * std::cos(a), radius * std::sin(a), z});
        normals.push_back({std::cos(a), std::sin(a), 0.0});
    }
}

} // namespace flangetest
