#pragma once

// The sphere the spiral hole layout places its spirals on (layoutSpiralHoles in HoleLayout.h).

#include "core/geometry/Vec3.h"

#include <optional>
#include <vector>

namespace fendral::tools::shellfeatures {

struct HoleSphere {
    core::Vec3 centre{};
    double radius = 0.0;
    bool fromCentroid = false; // the least-squares fit strayed too far and was replaced
};

// The least-squares sphere a x + b y + c z + d = |p|^2 through the samples, centre
// (a, b, c) / 2 and radius the mean distance of the samples from it. When the samples stray
// from that sphere by more than 15 % of its radius on average (a shell far from round), the
// sphere is instead centred on the samples' mean with their mean distance as radius. Nothing
// with fewer than 8 samples or a singular fit (all samples in one plane or on one line).
std::optional<HoleSphere> fitHoleSphere(const std::vector<core::Vec3>& samples);

} // namespace fendral::tools::shellfeatures
