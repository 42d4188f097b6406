#pragma once

// The parameters of one ventilation-hole layout. Lengths in millimetres.

#include <array>
#include <vector>

namespace fendral::tools::shellfeatures {

struct HsdHoleParams {
    double minRadiusMm = 1.0; // hole radius at the clearance limit
    double maxRadiusMm = 2.0; // hole radius far from edges and obstacles
    double falloffMm = 28.0; // clearance over which the radius grows from minimum to maximum
    double bridgeGapMm = 2.0; // material kept between neighbouring holes
    double borderOffsetMm = 4.0; // clearance kept free of holes next to open edges and obstacles
    int shapeSides = 1; // 1 circle, 3 or more a regular polygon with that many sides
    int patternMode = 0; // 0 lattice, 1 spiral
    // Surface points covering the lock-seat footprints; rebuilt by every preview.
    std::vector<std::array<double, 3>> seatSamplePoints;
};

} // namespace fendral::tools::shellfeatures
