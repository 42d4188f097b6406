#pragma once

#include <array>

// WHO Child Growth Standards, head circumference-for-age, birth to 24 months, one row per
// completed month: the Box-Cox power L, the median M (cm) and the coefficient of variation S.
// Source and transcription notes are in WhoHeadCircumference.cpp.
namespace fendral::reports::cranialreport {

struct WhoLms {
    double l;
    double m;
    double s;
};

using MonthlyTable = std::array<double, 25>;

const std::array<WhoLms, 25>& whoOfcBoysLms();
const std::array<WhoLms, 25>& whoOfcGirlsLms();

// Medians rounded to 0.1 cm (the values the reports print and interpolate) and the standard
// deviations M x S in cm, by month.
extern const MonthlyTable whoOfcBoysMedianCm;
extern const MonthlyTable whoOfcGirlsMedianCm;
extern const MonthlyTable whoOfcBoysSdCm;
extern const MonthlyTable whoOfcGirlsSdCm;

} // namespace fendral::reports::cranialreport
