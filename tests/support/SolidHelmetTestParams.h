#pragma once

#include "geometry/helmet/SolidHelmetBuilder.h"

namespace fendral::test {

// A 4 mm peak wall graded to 3 mm at the trim line over 25 mm, with a 15 degree flare, a
// rounded rim and a fixed 10 cc growth allowance for the cavity gate.
inline tools::helmet::shell::SolidHelmetParams solidHelmetTestParams()
{
    tools::helmet::shell::SolidHelmetParams p;
    p.peakThicknessMm = 4.0;
    p.trimThicknessMm = 3.0;
    p.gradientWidthMm = 25.0;
    p.targetMinWallMm = 3.0;
    p.flareAngleDeg = 15.0;
    p.flareLengthMm = 8.0;
    p.flareBendMm = 3.0;
    p.rimBulge = -1.0;
    p.rimResolution = 4;
    p.rimMode = 0;
    p.threeWeekGrowthCc = 10.0;
    p.headCircumferenceCm = 0.0;
    p.referencePlaneOffsetMm = 2.0;
    p.checkSelfIntersections = false;
    return p;
}

} // namespace fendral::test
