#pragma once

// Design records for the brace tests: a torso axis and a feature layout over the scan-like
// arc of BraceShellSurfaces.h.

#include "torso/design/BraceFeatureLayout.h"
#include "torso/analysis/TorsoAxis.h"

#include <cmath>

namespace fendral::testing {

// An upright axis along z through the origin, of one radius, sampled every 10 mm from -10 to 310.
inline scoliosis::TorsoAxis uprightAxis(double radius)
{
    scoliosis::TorsoAxis axis;
    for (double z = -10.0; z <= 310.0; z += 10.0)
        axis.samples.push_back({z, 0.0, 0.0, radius});
    return axis;
}

// 300 hexagonal holes of circumradius 5 (15 rows of 20, 13 degrees apart from 20 degrees on,
// 22 mm apart from z = 40) and 10 upright stadium slots 30 x 5 (at 8 and 292 degrees,
// 34 mm apart from z = 30), all facing away from the axis of an arc of radius 150.
inline scoliosis::BraceFeatureLayout scanLikeBraceLayout()
{
    constexpr double kLayoutPi = 3.14159265358979323846;
    scoliosis::BraceFeatureLayout layout;
    for (int row = 0; row < 15; ++row)
        for (int column = 0; column < 20; ++column) {
            const double angle = (20.0 + column * 13.0) * kLayoutPi / 180.0;
            const double z = 40.0 + row * 22.0;
            layout.features.push_back(
                scoliosis::makeBraceFeature(1, {150.0 * std::cos(angle), 150.0 * std::sin(angle), z},
                                            {std::cos(angle), std::sin(angle), 0.0}, 5.0, 5.0, false));
        }
    for (int k = 0; k < 10; ++k) {
        const double angle = (8.0 + (k % 2) * 284.0) * kLayoutPi / 180.0;
        layout.features.push_back(
            scoliosis::makeBraceFeature(2, {150.0 * std::cos(angle), 150.0 * std::sin(angle), 30.0 + k * 34.0},
                                        {std::cos(angle), std::sin(angle), 0.0}, 15.0, 2.5, true));
    }
    return layout;
}

} // namespace fendral::testing
