#pragma once

#include "reports/clinical/ReportTexts.h"
#include "reports/cranial/ContourRays.h"

#include <QString>

// The left-right mirror asymmetry of a head-slice contour (x to the patient's right, y to the
// front, mid-sagittal plane x = 0). Pure, any thread.

namespace fendral::reports::cranialreport::internal {

struct MirrorAsymmetry {
    bool valid = false;
    double maxDiffMm = 0.0; // largest difference of the distances along a direction and its mirror
    double angle = 0.0; // radians from +x towards +y: the direction of the shorter distance
    bool rightSide = false; // cos angle > 0
    bool frontSide = false; // sin angle > 0
};

// A flattening is only named from this mirror difference on: below it the outline is
// symmetric within the accuracy of a scan.
constexpr double kSmallestFlatteningMm = 1.0;

// From (0, mean y), along a = 0, 2, ..., 358 degrees and its mirror 180 - a, the nearest
// crossings; pairs without both crossings are skipped. Not valid for fewer than 8 points or
// when no pair counted.
MirrorAsymmetry mirrorAsymmetry(const Contour2& contour);

// "right-back" and the like; the text of "crg_side_none" for an invalid result or a mirror
// difference below kSmallestFlatteningMm.
QString sideName(const MirrorAsymmetry& asymmetry, Lang lang);

} // namespace fendral::reports::cranialreport::internal
