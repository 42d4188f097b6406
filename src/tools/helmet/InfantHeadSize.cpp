/*
 * Decides whether a scan's longest side could belong to an infant's head and, when it could not,
 * builds the localized question that shows the measured side next to the accepted range.
 */
#include "tools/helmet/InfantHeadSize.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"

#include <cmath>

namespace fendral::tools::helmet {

bool isPlausibleInfantHead(double longestSideMm)
{
    return longestSideMm >= kInfantHeadShortestSideMm && longestSideMm <= kInfantHeadLongestSideMm;
}

QString infantHeadSizeQuestion(double longestSideMm, double unitFactor)
{
    // The first test is a negated comparison so that NaN also ends here; 300 mm gives no question,
    // 3000 mm goes on.
    if (!(longestSideMm > 0.0) || !std::isfinite(longestSideMm) || isPlausibleInfantHead(longestSideMm))
        return {};
    const QString side = core::measure::formatLengthWithUnit(longestSideMm);
    const QString shortest = core::measure::formatLengthWithUnit(kInfantHeadShortestSideMm);
    const QString longest = core::measure::formatLengthWithUnit(kInfantHeadLongestSideMm);
    if (std::isfinite(unitFactor) && unitFactor > 0.0 && std::abs(unitFactor - 1.0) > 1e-9)
        return core::Lang::s("hsd_head_size_question_scaled")
            .arg(side, QString::number(unitFactor, 'g', 6), shortest, longest);
    return core::Lang::s("hsd_head_size_question").arg(side, shortest, longest);
}

} // namespace fendral::tools::helmet
