#pragma once

// The head the cranial symmetry benchmarks share: a noisy head ellipsoid (semi-axes 70, 85,
// 75 mm, centred at the origin) of 2 x 500 x 1000 triangles, its back-right quarter pressed
// in by up to 8 mm like a positional flattening.

#include "ScanCorpus.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>

namespace fendral::bench {

inline vtkSmartPointer<vtkPolyData> flattenedBenchHead()
{
    vtkSmartPointer<vtkPolyData> mesh = corpus::ellipsoid(70.0, 85.0, 75.0, 501, 1000);
    corpus::addScanNoise(mesh, 0.2, 0.15, 11);
    vtkPoints* points = mesh->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double u = p[0] / 70.0;
        const double v = -p[1] / 85.0;
        if (u > 0.0 && v > 0.0) {
            const double push = 8.0 * std::min(1.0, 4.0 * u * v);
            const double h = std::sqrt(u * u + v * v);
            p[0] -= push * u / h;
            p[1] += push * v / h;
            points->SetPoint(i, p);
        }
    }
    return mesh;
}

} // namespace fendral::bench
