#pragma once

#include "ScanCorpus.h"
#include "geometry/splint/SplintGrow.h"

#include <vtkPolyData.h>

#include <array>
#include <cmath>

namespace splint_test {

// A sphere of radius 30 with scan noise.
inline vtkSmartPointer<vtkPolyData> noisySphere()
{
    auto sphere = fendral::corpus::sphere(30.0, 60, 120);
    fendral::corpus::addScanNoise(sphere, 0.2, 0.3, 11);
    return sphere;
}

// The mean distance of the points from their vertex centroid.
inline double meanRadius(vtkPolyData* mesh)
{
    const std::array<double, 3> c = fendral::geometry::splint::pointCentroid(mesh);
    double sum = 0.0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double* p = mesh->GetPoint(i);
        sum += std::sqrt((p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) + (p[2] - c[2]) * (p[2] - c[2]));
    }
    return sum / static_cast<double>(mesh->GetNumberOfPoints());
}

} // namespace splint_test
