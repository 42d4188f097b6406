/*
 * Builds SVG strings for the age-CVAI charts and the age timeline. Both age-CVAI charts take their
 * background from ageCvaiFrame, which leaves the svg element open; the caller appends its data
 * layer and the closing tag. SVG paints in document order, so bands come first, then lines, then
 * points and labels. AgeAxes maps months and CVAI to view-box units, and the bands, ticks and
 * points of one chart must share the same axes to line up.
 */
#include "reports/cranial/AgeCvaiCharts.h"

#include "reports/clinical/ReportWording.h"
#include "reports/cranial/ChartFrame.h"
#include "reports/cranial/SvgFragments.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace fendral::reports::cranialreport::internal {
namespace {

// These edges lie inside the 470 by 214 view box set in ageCvaiFrame; the space left over holds
// the tick labels and the axis title, so the two have to be changed together.
constexpr double kPlotLeft = 46.0;
constexpr double kPlotRight = 450.0;
constexpr double kPlotTop = 16.0;
constexpr double kPlotBottom = 172.0;

struct ChoaBand {
    double from;
    double upTo;
    const char* fill;
    double opacity;
    const char* key;
};

// The bands must stay ascending and without gaps, since choaBands stops at the first one that
// starts at or above the axis end. The huge upper limit of the last band leaves it open; choaBands
// cuts it to the axis.
constexpr std::array<ChoaBand, 5> kChoaBands{{
    {0.0, 3.5, "#16a34a", 0.10, "crg_choa_band_1"},
    {3.5, 6.25, "#eab308", 0.12, "crg_choa_band_2"},
    {6.25, 8.75, "#f97316", 0.12, "crg_choa_band_3"},
    {8.75, 11.0, "#dc2626", 0.10, "crg_choa_band_4"},
    {11.0, 1e9, "#991b1b", 0.10, "crg_choa_band_5"},
}};

// Values outside the axis are clamped to its edge instead of being drawn outside the plot. On an
// 18-month axis, 9 months map to x = 46 + 404 / 2 = 248; on a 14 axis, a CVAI of 7 maps to y = 172
// - 156 / 2 = 94. Both maxima must be above zero, as they are divisors.
struct AgeAxes {
    double ageMax;
    double cvaiMax;
    double x(double age) const { return kPlotLeft + (kPlotRight - kPlotLeft) * std::clamp(age, 0.0, ageMax) / ageMax; }
    double y(double cvai) const
    {
        return kPlotBottom - (kPlotBottom - kPlotTop) * std::clamp(cvai, 0.0, cvaiMax) / cvaiMax;
    }
};

QString localisedTick(double value, Lang lang)
{
    // Three significant digits keep 6.25 whole and print 11 without decimals, while a computed
    // axis end such as 22.363 becomes 22.4.
    QString text = QString::number(value, 'g', 3);
    const QString point = decimalPoint(lang);
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

// Frame pieces shared by both age-CVAI charts, up to (not including) the data layer.
QString ageCvaiFrame(const AgeAxes& axes, const QList<double>& ageTicks, const char* titleKey, Lang lang)
{
    QString svg = QStringLiteral("<svg viewBox=\"0 0 470 214\" style=\"width:100%;max-width:170mm;display:block\" "
                                 "xmlns=\"http://www.w3.org/2000/svg\">");
    svg += choaBands(
        kPlotLeft, kPlotRight, [&axes](double v) { return axes.y(v); }, axes.cvaiMax, lang);
    for (double tick : ageTicks) {
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"8.5\" font-family=\"Arial\" text-anchor=\"middle\" "
                              "fill=\"#64748b\">%3</text>")
                   .arg(svgNum(axes.x(tick)), svgNum(kPlotBottom + 14.0), QString::number(std::lround(tick)));
    }
    // The tick values repeat the limits of kChoaBands, so a changed band limit has to be changed
    // here as well. The axis end is added because the last band has no limit of its own to label.
    for (double value : {0.0, 3.5, 6.25, 8.75, 11.0, axes.cvaiMax}) {
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"8.5\" font-family=\"Arial\" text-anchor=\"end\" "
                              "fill=\"#64748b\">%3</text>")
                   .arg(svgNum(kPlotLeft - 6.0), svgNum(axes.y(value) + 3.0), localisedTick(value, lang));
    }
    svg += QStringLiteral("<text x=\"%1\" y=\"208\" font-size=\"9\" font-family=\"Arial\" text-anchor=\"middle\" "
                          "fill=\"#64748b\">%2</text>")
               .arg(svgNum((kPlotLeft + kPlotRight) / 2.0), reportText(lang, titleKey));
    return svg;
}

QString pointLabel(const AgeAxes& axes, double age, double cvai, const char* key, Lang lang)
{
    // Past 12 months the label sits left of the point and ends there, so it does not run out of
    // the right side of the chart.
    const bool towardsEnd = age > 12.0;
    const double x = axes.x(age);
    const double labelX = towardsEnd ? x - 9.0 : x + 9.0;
    // A high point would push its label above the plot: at the axis end y is 16, and 16 - 9 = 7 is
    // raised to 26.
    const double labelY = std::max(axes.y(cvai) - 9.0, kPlotTop + 10.0);
    return QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"9.5\" font-weight=\"bold\" font-family=\"Arial\" "
                          "fill=\"#0f172a\"%3>%4%5</text>")
        .arg(svgNum(labelX), svgNum(labelY), towardsEnd ? QStringLiteral(" text-anchor=\"end\"") : QString(),
             reportText(lang, key), localizeDecimal(QString::number(cvai, 'f', 1), lang));
}

} // namespace

QString choaBands(double x0, double x1, const std::function<double(double)>& valueToY, double maxValue, Lang lang)
{
    QString svg;
    for (const ChoaBand& band : kChoaBands) {
        if (band.from >= maxValue)
            break;
        const double top = std::min(band.upTo, maxValue);
        // SVG y grows downwards, so valueToY must fall as the value rises; otherwise yLow - yTop
        // would be a negative height. On the 14 axis the last band runs from y = 16 down to about
        // 49.4, a height of about 33.4.
        const double yTop = valueToY(top);
        const double yLow = valueToY(band.from);
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\" opacity=\"%6\"/>")
                   .arg(svgNum(x0), svgNum(yTop), svgNum(x1 - x0), svgNum(yLow - yTop), QLatin1String(band.fill),
                        QString::number(band.opacity, 'f', 2));
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"8\" font-family=\"Arial\" text-anchor=\"end\" "
                              "fill=\"#475569\">CHOA %3</text>")
                   .arg(svgNum(x1 - 4.0), svgNum((yLow + yTop) / 2.0 + 3.0), reportText(lang, band.key));
    }
    return svg;
}

QString ageCvaiChartSvg(double ageMonths, double cvai, Lang lang)
{
    const AgeAxes axes{18.0, 14.0};
    QString svg = ageCvaiFrame(axes, {0, 3, 6, 9, 12, 15, 18}, "clr_age_months", lang);
    // A negative age or CVAI marks a missing value, and NaN fails the test as well; the chart then
    // shows the frame without a point.
    if (ageMonths >= 0.0 && cvai >= 0.0) {
        const double x = axes.x(ageMonths);
        // The line is vertical because %1 fills both x1 and x2.
        svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"#cbd5e1\" stroke-width=\"1\"/>")
                   .arg(svgNum(x), svgNum(kPlotTop), svgNum(kPlotBottom));
        svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"6\" fill=\"#ffffff\" stroke=\"#0f172a\" "
                              "stroke-width=\"2.6\"/>")
                   .arg(svgNum(x), svgNum(axes.y(cvai)));
        svg += pointLabel(axes, ageMonths, cvai, "crg_patient_cvai", lang);
    }
    return svg + QStringLiteral("</svg>");
}

QString ageCvaiTrajectorySvg(const QList<QPointF>& points, Lang lang)
{
    // The age axis never ends before 18 months: an older series widens it, a series of young
    // scans (or one scan at birth) keeps it.
    AgeAxes axes{18.0, 14.0};
    // Widening happens before anything is drawn, since the frame and the points both depend on the
    // final axes. A CVAI of 20 raises the axis end to 22, and a later 21 leaves it there because
    // it already fits. Values that are not finite are ignored, so they cannot spoil the scale.
    for (const QPointF& p : points) {
        if (std::isfinite(p.x()))
            axes.ageMax = std::max(axes.ageMax, p.x());
        if (std::isfinite(p.y()) && p.y() > axes.cvaiMax)
            axes.cvaiMax = 1.1 * p.y();
    }
    QList<double> ticks;
    // The small subtraction keeps a quotient that rounding left just above a whole number from
    // adding another tick: 18 / 3 gives 6, so the ticks end at 18.
    const int lastTick = static_cast<int>(std::ceil(axes.ageMax / 3.0 - 1e-9)) * 3;
    for (int tick = 0; tick <= lastTick; tick += 3)
        ticks.append(tick);
    QString svg = ageCvaiFrame(axes, ticks, "crg_age_months_fractional", lang);
    // One point makes no line. The points are joined in list order, and the circles that follow
    // cover the joints.
    if (points.size() >= 2) {
        QStringList pairs;
        for (const QPointF& p : points)
            pairs << svgNum(axes.x(p.x())) + QLatin1Char(',') + svgNum(axes.y(p.y()));
        svg += QStringLiteral("<polyline points=\"%1\" fill=\"none\" stroke=\"#0f766e\" stroke-width=\"2.5\" "
                              "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>")
                   .arg(pairs.join(QLatin1Char(' ')));
    }
    for (int i = 0; i < points.size(); ++i) {
        // The last list entry, not the oldest age, is drawn as the current scan, so callers must
        // pass the points in scan order.
        const bool last = i == points.size() - 1;
        svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\" stroke=\"%5\" stroke-width=\"%6\"/>")
                   .arg(svgNum(axes.x(points[i].x())), svgNum(axes.y(points[i].y())),
                        last ? QStringLiteral("6.0") : QStringLiteral("4.0"), seriesColour(i, points.size()),
                        last ? QStringLiteral("#0f172a") : QStringLiteral("#ffffff"),
                        last ? QStringLiteral("2.2") : QStringLiteral("1.4"));
    }
    if (!points.isEmpty())
        svg += pointLabel(axes, points.last().x(), points.last().y(), "crg_current_cvai", lang);
    return svg + QStringLiteral("</svg>");
}

QString ageTimelineSvg(const QList<double>& agesMonths, Lang lang, const QString& latestLabel)
{
    // Only the x mapping is used here; the CVAI maximum of 1 merely fills the second field.
    const AgeAxes axes{18.0, 1.0};
    QString svg = QStringLiteral("<svg viewBox=\"0 0 470 42\" style=\"width:100%;max-width:170mm;display:block\" "
                                 "xmlns=\"http://www.w3.org/2000/svg\">");
    struct Span {
        double from;
        double to;
        const char* suffix;
    };
    // Each suffix begins with the quote that closes the width attribute left open by the template
    // below, so the two pieces only form a valid rect together. The full 0 to 18 track comes first
    // because the translucent spans are painted over it.
    const Span spans[] = {
        {0, 18, "\" height=\"12\" rx=\"6\" fill=\"#e2e8f0\"/>"},
        {4, 8, "\" height=\"12\" rx=\"6\" fill=\"#0f766e\" opacity=\"0.42\"/>"},
        {8, 12, "\" height=\"12\" fill=\"#0f766e\" opacity=\"0.20\"/>"},
        {12, 18, "\" height=\"12\" rx=\"6\" fill=\"#0f766e\" opacity=\"0.08\"/>"},
    };
    for (const Span& span : spans) {
        svg += QStringLiteral("<rect x=\"%1\" y=\"10\" width=\"%2")
                   .arg(svgNum(axes.x(span.from)), svgNum(axes.x(span.to) - axes.x(span.from)));
        svg += QLatin1String(span.suffix);
    }
    for (int month : {0, 4, 8, 12, 18}) {
        svg += QStringLiteral("<text x=\"%1\" y=\"36\" font-size=\"8\" font-family=\"Arial\" text-anchor=\"middle\" "
                              "fill=\"#64748b\">%2%3</text>")
                   .arg(svgNum(axes.x(month)), QString::number(month),
                        month == 18 ? reportText(lang, "crg_mo") : QString());
    }
    // The latest scan is the last one in the list with a known age: for 3, -1, 7, -1 it is index
    // 2. It stays -1 when no age is known, and the label is then left out.
    int latest = -1;
    for (int i = 0; i < agesMonths.size(); ++i) {
        if (agesMonths[i] >= 0.0)
            latest = i;
    }
    for (int i = 0; i < agesMonths.size(); ++i) {
        if (!(agesMonths[i] >= 0.0))
            continue;
        const bool isLatest = i == latest;
        // The colour index counts skipped ages too, so an unknown age does not shift the colours
        // of the scans after it.
        svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"%4\" stroke-width=\"%5\"/>")
                   .arg(svgNum(axes.x(agesMonths[i])), isLatest ? QStringLiteral("4") : QStringLiteral("6"),
                        isLatest ? QStringLiteral("28") : QStringLiteral("26"),
                        isLatest ? QStringLiteral("#0f172a") : seriesColour(i, agesMonths.size()),
                        isLatest ? QStringLiteral("2.6") : QStringLiteral("1.8"));
    }
    if (latest >= 0) {
        // The label normally starts 6 units right of its mark, but no further than 390, which
        // leaves 80 units of the view box for the text: at 18 months, 456 becomes 390.
        svg += QStringLiteral("<text x=\"%1\" y=\"12\" font-size=\"8.5\" font-weight=\"bold\" font-family=\"Arial\" "
                              "fill=\"#0f172a\">%2</text>")
                   .arg(svgNum(std::min(axes.x(agesMonths[latest]) + 6.0, 390.0)),
                        latestLabel.isEmpty() ? reportText(lang, "crg_latest") : latestLabel);
    }
    return svg + QStringLiteral("</svg>");
}

} // namespace fendral::reports::cranialreport::internal
