#pragma once

// The thinnest wall of an oriented solid shell, sampled on the faces that look away from the
// shell's centre: each sample casts into the material to the far side of the wall, and the
// thinnest wall is the smallest median of the samples within 5 mm of one another.

#include "geometry/helmet/LidSeatBox.h"

#include <cstdint>
#include <vector>

namespace fendral::tools::helmet::validation {

struct OrientedShellMesh;

struct WallThicknessResult {
    bool valid = false; // at least 100 accepted samples
    double thinnestMm = 0.0;
    std::int32_t acceptedSamples = 0;
    std::int32_t excludedSamples = 0; // samples inside a lid seat box
};

WallThicknessResult measureWallThickness(const OrientedShellMesh& oriented, const std::vector<LidSeatBox>& seats);

} // namespace fendral::tools::helmet::validation
