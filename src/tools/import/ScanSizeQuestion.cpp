/*
 * Judges a scan by its longest side and words the question or offers unit factors when it falls
 * outside the product's range. The question and the factors rest on the same two tests, so a size
 * that raises no question gets no factors either.
 */
#include "tools/import/ScanSizeQuestion.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"

#include <algorithm>
#include <cmath>

namespace fendral::tools {

namespace {

bool isScanSide(double longestSideMm)
{
    // NaN fails the comparison and infinity the second test; what passes can go into the
    // logarithms below.
    return longestSideMm > 0.0 && std::isfinite(longestSideMm);
}

} // namespace

bool isPlausibleScanSize(const ScanSizeRange& range, double longestSideMm)
{
    return longestSideMm >= range.shortestMm && longestSideMm <= range.longestMm;
}

QString scanSizeQuestion(const ScanSizeRange& range, double longestSideMm, double unitFactor)
{
    if (!isScanSide(longestSideMm) || isPlausibleScanSize(range, longestSideMm))
        return {};
    const QString side = core::measure::formatLengthWithUnit(longestSideMm);
    const QString shortest = core::measure::formatLengthWithUnit(range.shortestMm);
    const QString longest = core::measure::formatLengthWithUnit(range.longestMm);
    if (std::isfinite(unitFactor) && unitFactor > 0.0 && std::abs(unitFactor - 1.0) > 1e-9)
        return core::Lang::s(range.scaledQuestionKey).arg(side, QString::number(unitFactor, 'g', 6), shortest, longest);
    return core::Lang::s(range.questionKey).arg(side, shortest, longest);
}

QString scanSizeBlockedReason(const ScanSizeRange& range, double longestSideMm)
{
    return core::Lang::s(range.blockedKey).arg(core::measure::formatLengthWithUnit(longestSideMm));
}

std::vector<double> scanScaleChoices(const ScanSizeRange& range, double longestSideMm)
{
    std::vector<double> choices;
    if (!isScanSide(longestSideMm) || isPlausibleScanSize(range, longestSideMm))
        return choices;
    for (const double factor : {10.0, 25.4, 100.0, 1000.0}) {
        for (const double f : {factor, 1.0 / factor}) {
            // For a head scan of 15 only 10 fits: 150 lies within 90 to 320, while 25.4 gives 381.
            if (isPlausibleScanSize(range, longestSideMm * f))
                choices.push_back(f);
        }
    }
    const double middle = std::log(std::sqrt(range.shortestMm * range.longestMm));
    std::sort(choices.begin(), choices.end(), [&](double a, double b) {
        // Distance is measured as a ratio. A head side of 10 can become 100 or 254 around a middle
        // of about 170; 254 is 1.5 times off and 100 is 1.7 times, so 25.4 comes first, though 100
        // is nearer in mm.
        return std::abs(std::log(longestSideMm * a) - middle) < std::abs(std::log(longestSideMm * b) - middle);
    });
    if (choices.size() > 2)
        choices.resize(2);
    return choices;
}

} // namespace fendral::tools
