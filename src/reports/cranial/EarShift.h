#pragma once

#include <array>

// The ear shift (tragus position difference) the cranial reports print: the front-back
// difference of the ears placed on the scan, measured in the patient's head frame of the ears
// and the nasion (anterior towards the nasion). The report measures nothing itself: the
// application hands in the one measure every screen uses (HeadMeasures::earShift).

namespace fendral::reports::cranialreport::internal {

// The ears and the nasion placed on a scan, in its aligned frame; not known without all three.
struct PlacedLandmarks {
    bool known = false;
    std::array<double, 3> leftEar{0.0, 0.0, 0.0};
    std::array<double, 3> rightEar{0.0, 0.0, 0.0};
    std::array<double, 3> nasion{0.0, 0.0, 0.0};
};

struct TpdEstimate {
    bool valid = false;
    double angleDeg = 0.0; // turn of the ear line, positive when the right ear lies forward
    double offsetMm = 0.0; // never negative
    bool rightForward = false;
};

} // namespace fendral::reports::cranialreport::internal
