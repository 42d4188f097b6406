#pragma once

#include "ui/BendingCurve.h"

#include <cstdint>

namespace fendral::workspace {

// One angular region of the flange on the open shell edge with its own flange parameters.
// Angles are degrees clockwise from 12 o'clock; the region runs clockwise from startDeg to
// endDeg, wraps through 0 when endDeg < startDeg, and 0 to 360 is the whole ring.
// A plain value: copy it freely.
struct EdgeRegion {
    double startDeg = 0.0;
    double endDeg = 60.0;
    // Carried and copied unchanged; nothing reads them yet.
    std::int32_t spareIntegerA = 0;
    std::int32_t spareIntegerB = 0;
    std::int32_t spareCount = 10;
    std::int32_t red = 255;
    std::int32_t green = 0;
    std::int32_t blue = 0;
    double spareValue = 3.0;
    double flareAngleDeg = 30.0;
    double curveAngleDeg = 45.0;
    double extensionLengthMm = 6.0;
    double wallThicknessMm = 1.2;
    double filletRadiusMm = 0.6;
    bool fillTransition = false;
    // Flange height (mm) over v from the base (0) to the tip (1).
    ui::BendingCurve bendingProfile = ui::BendingCurve::flat(0.0, -15.0, 15.0, false);
};

} // namespace fendral::workspace
