#pragma once

#include "support/ScanCorpus.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <random>

namespace fendral::test {

// An open dome of radius 70 mm, rings 2 mm apart with 120 points each. With a fold, the
// points within 10 mm of the pole are thrown about by 1.5 mm while they lie about 0.5 mm
// apart, as the noise of a scan folds a dense crown.
inline vtkSmartPointer<vtkPolyData> domeWithThrownPole(bool folded)
{
    constexpr double radius = 70.0;
    const vtkSmartPointer<vtkPolyData> dome = corpus::openDome(radius, 55, 120);
    std::mt19937 random(78);
    std::uniform_real_distribution<double> jitter(-1.5, 1.5);
    for (vtkIdType i = 0; folded && i < dome->GetNumberOfPoints(); ++i) {
        double p[3];
        dome->GetPoint(i, p);
        if (std::hypot(p[0], p[1]) < 10.0) {
            for (double& x : p) {
                x += jitter(random);
            }
            dome->GetPoints()->SetPoint(i, p);
        }
    }
    return dome;
}

} // namespace fendral::test
