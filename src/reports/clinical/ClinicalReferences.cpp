/*
 * Turns raw head measurements into reference values and labelled classes for the cranial reports.
 * Head circumference goes through interpolateByMonth, which reads the monthly tables at a
 * fractional age; ofcPercentile adds the spread to get a z-score and percentile, and
 * expectedOfcGrowthCm subtracts two medians. The band functions compare a number with fixed limits
 * and fetch the label through reportText. Several functions answer unusable input with a marker
 * value, such as valid = false, -1, level 0 or an empty text.
 */
#include "reports/clinical/ClinicalReferences.h"

#include <algorithm>
#include <cmath>

namespace fendral::reports::cranialreport {

namespace {

constexpr double kDaysPerMonth = 30.4375;

bool isNumber(double value)
{
    return std::isfinite(value);
}

} // namespace

double interpolateByMonth(const MonthlyTable& table, double ageMonths)
{
    // NaN fails both range tests below, and converting its floor to an unsigned index would be
    // undefined, so it has to leave first.
    if (std::isnan(ageMonths))
        return std::nan("");
    if (ageMonths <= 0.0)
        return table[0];
    if (ageMonths >= 24.0)
        return table[24] + (table[24] - table[23]) * (ageMonths - 24.0);
    // The age is now strictly between 0 and 24, so month is at most 23 and month + 1 stays inside
    // the table. At 6.5 months the result lies halfway between table[6] and table[7].
    const auto month = static_cast<std::size_t>(std::floor(ageMonths));
    return table[month] + (table[month + 1] - table[month]) * (ageMonths - static_cast<double>(month));
}

double expectedMedianOfcCm(double ageMonths, int sex)
{
    const double boys = interpolateByMonth(whoOfcBoysMedianCm, ageMonths);
    const double girls = interpolateByMonth(whoOfcGirlsMedianCm, ageMonths);
    if (sex == 1)
        return boys;
    if (sex == 0)
        return girls;
    return (boys + girls) / 2.0;
}

OfcReference ofcPercentile(double ofcCm, double ageMonths, bool male)
{
    OfcReference reference;
    if (!isNumber(ofcCm) || !isNumber(ageMonths) || !(ofcCm > 25.0 && ofcCm < 65.0) || ageMonths < 0.0 ||
        ageMonths > 24.0)
        return reference;
    const double median = interpolateByMonth(male ? whoOfcBoysMedianCm : whoOfcGirlsMedianCm, ageMonths);
    const double sd = interpolateByMonth(male ? whoOfcBoysSdCm : whoOfcGirlsSdCm, ageMonths);
    reference.zScore = (ofcCm - median) / sd;
    // The normal distribution function written with erf: z = 0 gives 50, z = 1 about 84.1.
    reference.percentile = std::clamp(50.0 * (1.0 + std::erf(reference.zScore / std::sqrt(2.0))), 0.1, 99.9);
    reference.medianCm = median;
    reference.sdCm = sd;
    reference.valid = true;
    return reference;
}

bool tapeAndScanDisagree(double tapeCm, double scanCm)
{
    return tapeCm > 0.0 && scanCm > 0.0 && std::abs(tapeCm - scanCm) > kTapeScanDisagreementCm;
}

QString percentileText(double percentile)
{
    if (percentile < 1.0)
        return QStringLiteral("<P1");
    if (percentile > 99.0)
        return QStringLiteral(">P99");
    return QStringLiteral("P%1").arg(static_cast<int>(std::lround(percentile)));
}

double expectedOfcGrowthCm(int intervalDays, double ageFromMonths, double ageToMonths, int sex)
{
    // With usable ages the growth is a difference of medians; otherwise it falls back to a flat 1
    // cm a month, so 61 days give about 2.0 cm.
    if (isNumber(ageFromMonths) && isNumber(ageToMonths) && ageFromMonths >= 0.0 && ageFromMonths < ageToMonths)
        return expectedMedianOfcCm(ageToMonths, sex) - expectedMedianOfcCm(ageFromMonths, sex);
    return intervalDays > 0 ? intervalDays / kDaysPerMonth : 0.0;
}

double monthsBetween(const QDate& from, const QDate& to)
{
    if (!from.isValid() || !to.isValid() || from > to)
        return -1.0;
    return static_cast<double>(from.daysTo(to)) / kDaysPerMonth;
}

CephalicIndexClass classifyCephalicIndex(double ci, Lang lang)
{
    struct Band {
        const char* key;
        const char* colour;
        int severity;
        int code;
    };
    Band band{"cri_within_normal_range", "#16a34a", 0, 2};
    // Written as a negation so that NaN also lands in "no data". 90 must be tested before 85, or
    // marked heads would be labelled mild.
    if (!(ci > 0.0))
        band = {"cri_no_data", "#94a3b8", 0, 0};
    else if (ci < 75.0)
        band = {"cri_scaphocephaly_tendency_long_narrow", "#d97706", 2, 1};
    else if (ci >= 90.0)
        band = {"cri_marked_brachycephaly_short_wide", "#dc2626", 2, 4};
    else if (ci >= 85.0)
        band = {"cri_mild_brachycephaly_tendency", "#d97706", 1, 3};
    return {reportText(lang, band.key), QColor(QString::fromLatin1(band.colour)), band.severity, band.code};
}

CvaiSeverity classifyCvaiSeverity(double cvai, Lang lang)
{
    struct Band {
        double below;
        const char* key;
        const char* colour;
        int group;
    };
    // Rows must rise by limit, since the first limit above the value wins and level counts the
    // rows passed: 6.25 is not below 6.25, so it becomes moderate, level 3. choaLevel repeats
    // these limits, so both need changing together.
    static const Band kBands[] = {
        {3.5, "cri_cvai_within_normal_range", "#16a34a", 0},
        {6.25, "cri_mild_asymmetry", "#d97706", 1},
        {8.75, "cri_moderate_asymmetry", "#ea580c", 2},
        {11.0, "cri_severe_asymmetry", "#dc2626", 2},
    };
    if (!(cvai >= 0.0))
        return {reportText(lang, "cri_no_data"), QColor(QStringLiteral("#94a3b8")), 0, 0};
    int level = 1;
    for (const Band& band : kBands) {
        if (cvai < band.below)
            return {reportText(lang, band.key), QColor(QString::fromLatin1(band.colour)), band.group, level};
        ++level;
    }
    return {reportText(lang, "cri_very_severe_asymmetry"), QColor(QStringLiteral("#b91c1c")), 2, 5};
}

int choaLevel(double cvai)
{
    if (cvai < 0.0)
        return 0;
    if (cvai < 3.5)
        return 1;
    if (cvai < 6.25)
        return 2;
    if (cvai < 8.75)
        return 3;
    if (cvai < 11.0)
        return 4;
    return 5;
}

QString sliceLevelName(double sliceHeightMm, double headHeightMm, Lang lang)
{
    if (!(headHeightMm > 1.0) || !(sliceHeightMm > 0.0))
        return {};
    const double ratio = sliceHeightMm / headHeightMm;
    // A limit belongs to the lower level: 40 mm on an 80 mm head is 0.5 and gets cri_slicelevel_1.
    if (ratio <= 0.25)
        return reportText(lang, "cri_slicelevel_0");
    if (ratio <= 0.5)
        return reportText(lang, "cri_slicelevel_1");
    if (ratio <= 0.78)
        return reportText(lang, "cri_slicelevel_2");
    return reportText(lang, "cri_slicelevel_3");
}

} // namespace fendral::reports::cranialreport
