#pragma once

#include "reports/clinical/ReportTexts.h"

#include <QList>
#include <QString>

// The horizontal band scales of the summary cards (CVAI 0 ... 15, cephalic index 65 ... 100)
// with the current and the previous value as markers. Pure, any thread.

namespace fendral::reports::cranialreport::internal {

struct ScaleBand {
    double upTo = 0.0; // the first band starts at the scale minimum, each next at the previous upTo
    QString colour;
    QString label; // plain text, escaped when written; may be empty
};

// <div class="bscale"> with the band track, the markers (previous only when finite) and the
// labels; positions in percent with two decimals, boundaries with up to four significant
// digits in the thread's decimal separator. A scale with max <= min uses the range 1e-9.
QString bandScaleHtml(const QList<ScaleBand>& bands, double min, double max, double current, bool showCurrent,
                      double previous);

// CHOA levels: 3.5, 6.25, 8.75, 11, 15.
QList<ScaleBand> cvaiScaleBands(Lang lang);
// 75, 85, 90, 100.
QList<ScaleBand> cephalicIndexScaleBands(Lang lang);

} // namespace fendral::reports::cranialreport::internal
