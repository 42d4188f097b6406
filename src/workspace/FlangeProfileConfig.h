#pragma once

#include <cstdint>

namespace fendral::workspace {

// The flange profile settings the flange page sends with every region change; the region
// defaults (flare, curve, extension, wall, chamfer) are also given to new regions.
struct FlangeProfileConfig {
    // Feature angle of the open-edge extraction (the flange tool limits it to 5..170).
    double featureAngleDeg = 35.0;
    double flareAngleDeg = 30.0;
    double curveAngleDeg = 45.0;
    double extensionLengthMm = 6.0;
    std::int32_t profileSegments = 12;
    // Share of a run used for the transition at its ends.
    double transitionFraction = 0.04;
    double wallThicknessMm = 1.2;
    double filletRadiusMm = 0.6;
    std::int32_t shellDetail = 6;
    std::int32_t normalSmoothingPasses = 3;
    std::int32_t spare = 0;
};

} // namespace fendral::workspace
