#pragma once

// The notched rim of a code-built splint tube, found on the imported shell. The import may
// move the scan, so the two rims are told apart by shape: the notched one has more vertices,
// and its notch bottom is its vertex farthest from its centroid.

#include "geometry/splint/RimLoops.h"

#include <vector>

namespace fendral::test {

struct NotchedRim {
    const geometry::splint::RimLoop* notch = nullptr;
    const geometry::splint::RimLoop* other = nullptr;
    long bottom = 0;
    // Nearest distance of a notched rim vertex from the rim's centroid: the rim's level.
    double nearest = 0.0;

    double fromCentre(long k) const;
    // The vertex three past where the notch's side, walked from the bottom in that direction
    // (+1 or -1), comes up to the rim's level: just beside the notch.
    long sideTop(long step) const;
};

// The notched rim of the two rims (more vertices); the rims must outlive it. Expects exactly
// two rims.
NotchedRim findNotchedRim(const std::vector<geometry::splint::RimLoop>& rims);

} // namespace fendral::test
