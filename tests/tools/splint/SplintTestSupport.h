#pragma once

#include "tools/splint/SplintGrow.h"

#include <vtkPolyData.h>

#include <cmath>

namespace splint_test {

// The mean distance of the points from their vertex centroid.
inline double meanRadius(vtkPolyData* mesh)
{
    const std::array<double, 3> c = fendral::tools::splint::pointCentroid(mesh);
    double sum = 0.0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double* p = mesh->GetPoint(i);
        sum += std::sqrt((p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) + (p[2] - c[2]) * (p[2] - c[2]));
    }
    return sum / static_cast<double>(mesh->GetNumberOfPoints());
}

} // namespace splint_test
