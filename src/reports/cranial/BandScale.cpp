/*
 * Turns a list of coloured value bands into one horizontal scale in HTML. The two band tables
 * supply colours, upper limits and translated labels; the renderer maps their values to
 * percentages of the track, then lays down bands, markers and captions. Bands must come in
 * ascending order, because each one starts where the one before it ended.
 */
#include "reports/cranial/BandScale.h"

#include "core/units/MeasurementFormat.h"
#include "reports/cranial/SvgFragments.h"

#include <algorithm>
#include <cmath>

namespace fendral::reports::cranialreport::internal {

QString bandScaleHtml(const QList<ScaleBand>& bands, double min, double max, double current, bool showCurrent,
                      double previous)
{
    const double range = std::max(max - min, 1e-9);
    // Values off the scale are pinned to its ends, so on a 0 ... 15 scale a value of 18 sits at
    // 100 % and 7.5 at 50 %.
    auto pos = [&](double v) { return std::clamp((v - min) / range * 100.0, 0.0, 100.0); };
    auto percent = [](double p) { return QString::number(p, 'f', 2); };
    QString track, labels, markers;
    double start = min;
    for (int i = 0; i < bands.size(); ++i) {
        const ScaleBand& band = bands[i];
        const double a = pos(start), b = pos(band.upTo);
        track += QStringLiteral("<i style=\"left:%1%;width:%2%;background:%3\"></i>")
                     .arg(percent(a), percent(b - a), band.colour);
        if (!band.label.isEmpty())
            labels += QStringLiteral("<span class=\"bl\" style=\"left:%1%\">%2</span>")
                          .arg(percent((a + b) / 2.0), xmlEscape(band.label));
        // The last band gets no boundary number because its end is the end of the scale. The
        // cephalic index scale therefore shows 75, 85 and 90, but not 100.
        if (i + 1 < bands.size())
            labels += QStringLiteral("<span class=\"bt\" style=\"left:%1%\">%2</span>")
                          .arg(percent(b), core::measure::localizeDecimalPoint(QString::number(band.upTo, 'g', 4)));
        start = band.upTo;
    }
    // NaN is how a caller says there is no previous value.
    if (std::isfinite(previous))
        markers += QStringLiteral("<b class=\"prev\" style=\"left:%1%\"></b>").arg(percent(pos(previous)));
    if (showCurrent)
        markers += QStringLiteral("<b style=\"left:%1%\"></b>").arg(percent(pos(current)));
    return QStringLiteral("<div class=\"bscale\"><div class=\"btrack\">%1%2</div><div class=\"blabs\">%3</div></div>")
        .arg(track, markers, labels);
}

QList<ScaleBand> cvaiScaleBands(Lang lang)
{
    return {{3.5, QStringLiteral("#16a34a"), reportText(lang, "crg_1_normal")},
            {6.25, QStringLiteral("#eab308"), reportText(lang, "crg_2_mild")},
            {8.75, QStringLiteral("#f97316"), reportText(lang, "crg_3_moderate")},
            {11.0, QStringLiteral("#dc2626"), reportText(lang, "crg_4_severe")},
            {15.0, QStringLiteral("#991b1b"), reportText(lang, "crg_5_v_severe")}};
}

QList<ScaleBand> cephalicIndexScaleBands(Lang lang)
{
    return {{75.0, QStringLiteral("#f97316"), reportText(lang, "crg_scapho")},
            {85.0, QStringLiteral("#16a34a"), reportText(lang, "cpr_normal")},
            {90.0, QStringLiteral("#eab308"), reportText(lang, "crg_mild_brachy")},
            {100.0, QStringLiteral("#dc2626"), reportText(lang, "crg_brachy")}};
}

} // namespace fendral::reports::cranialreport::internal
