#include "reports/cranial/ReportCharts.h"

#include "core/units/MeasurementFormat.h"
#include "reports/cranial/SvgFragments.h"

#include <algorithm>
#include <cmath>

namespace fendral::reports::cranialreport::internal {
namespace {

constexpr double kFrameLeft = 66.0;
constexpr double kFrameWidth = 518.0;
constexpr double kFrameTop = 18.0;
constexpr double kFrameHeight = 228.0;
constexpr double kFrameBottom = kFrameTop + kFrameHeight;

QString emptyCard(const QString& title, const QString& subtitle, const QString& text)
{
    return QStringLiteral("<div class=\"chart-card\"><div class=\"chart-title\">%1</div><div class=\"chart-sub\">%2"
                          "</div><div class=\"chart-empty\">%3</div></div>")
        .arg(title, subtitle, text);
}

QString card(const QString& title, const QString& subtitle, const QString& svg, const QString& legend)
{
    return QStringLiteral("<div class=\"chart-card\"><div class=\"chart-title\">%1</div><div class=\"chart-sub\">%2"
                          "</div>%3%4</div>")
        .arg(title, subtitle, svg, legend);
}

QString swatch(const QString& colour, const QString& name)
{
    return QStringLiteral("<span><span class=\"swatch\" style=\"background:%1;\"></span>%2</span>").arg(colour, name);
}

} // namespace

QString barChartCardSvg(const QString& title, const QString& subtitle, const QString& yAxisTitle,
                        const QList<QString>& categories, const QList<ChartSeries>& series, Lang lang)
{
    if (categories.isEmpty() || series.isEmpty())
        return emptyCard(title, subtitle, reportText(lang, "crg_no_computed_data"));
    double maxValue = -1e18;
    for (const ChartSeries& s : series) {
        for (double v : s.values) {
            if (std::isfinite(v))
                maxValue = std::max(maxValue, v);
        }
    }
    if (maxValue <= 0.0)
        maxValue = 1.0;
    const double axisTop = 1.14 * maxValue;
    QString svg = chartSvgHeader(yAxisTitle) + chartAxesSvg(0.0, axisTop, QString());
    const double slot = kFrameWidth / categories.size();
    const double group = 0.68 * slot;
    const double barSlot = group / series.size();
    for (int c = 0; c < categories.size(); ++c) {
        const double centre = kFrameLeft + (c + 0.5) * slot;
        QString spans;
        const QStringList lines = categories[c].split(QLatin1Char('\n'));
        for (int j = 0; j < lines.size(); ++j)
            spans += QStringLiteral("<tspan x=\"%1\" dy=\"%2\">%3</tspan>")
                         .arg(svgNum(centre))
                         .arg(j == 0 ? 0 : 15)
                         .arg(lines[j]);
        svg += QStringLiteral("<text x=\"%1\" y=\"266\" font-size=\"13\" font-family=\"Arial,sans-serif\" "
                              "fill=\"#475569\" text-anchor=\"middle\">%2</text>")
                   .arg(svgNum(centre), spans);
        for (int i = 0; i < series.size(); ++i) {
            if (c >= series[i].values.size() || !(series[i].values[c] > 0.0))
                continue;
            const double v = series[i].values[c];
            const double left = centre - group / 2.0 + i * barSlot;
            const double top = axisTop < 1e-9 ? kFrameBottom : kFrameBottom - v / axisTop * kFrameHeight;
            svg +=
                QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\" rx=\"2\"/>"
                               "<text x=\"%6\" y=\"%7\" font-size=\"13\" font-weight=\"bold\" "
                               "font-family=\"Arial,sans-serif\" fill=\"#0f172a\" text-anchor=\"middle\">%8</text>")
                    .arg(svgNum(left), svgNum(top), svgNum(barSlot - 2.0), svgNum(kFrameBottom - top), series[i].colour,
                         svgNum(left + (barSlot - 2.0) / 2.0), svgNum(top - 5.0), core::measure::number(v, 1));
        }
    }
    svg += QStringLiteral("</svg>");
    QString legend = QStringLiteral("<div class=\"chart-legend\">");
    for (const ChartSeries& s : series)
        legend += swatch(s.colour, s.name);
    legend += QStringLiteral("</div>");
    return card(title, subtitle, svg, legend);
}

QString seriesChartSvg(const SeriesChart& chart, Lang lang)
{
    if (chart.xs.isEmpty() || chart.series.isEmpty())
        return emptyCard(chart.title, chart.subtitle, reportText(lang, "crg_not_enough_data"));
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const ChartSeries& s : chart.series) {
        for (double v : s.values) {
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
    }
    if (!std::isfinite(lo))
        return emptyCard(chart.title, chart.subtitle, reportText(lang, "crg_no_computed_measurement"));
    if (hi <= lo) {
        lo -= 1.0;
        hi += 1.0;
    }
    const bool bandOn =
        std::isfinite(chart.normalLow) && std::isfinite(chart.normalHigh) && chart.normalLow < chart.normalHigh;
    if (bandOn) {
        lo = std::min(lo, chart.normalLow);
        hi = std::max(hi, chart.normalHigh);
    }
    const bool noiseOn = chart.noise > 0.0 && std::isfinite(chart.baseline);
    if (noiseOn) {
        lo = std::min(lo, chart.baseline - chart.noise);
        hi = std::max(hi, chart.baseline + chart.noise);
    }
    if (chart.minSpan > 0.0 && hi - lo < chart.minSpan) {
        const double middle = (lo + hi) / 2.0;
        lo = middle - chart.minSpan / 2.0;
        hi = middle + chart.minSpan / 2.0;
    }
    const bool nonNegative = lo >= 0.0;
    const double margin = (hi - lo) * chart.marginFraction;
    lo -= margin;
    hi += margin;
    if (nonNegative && lo < 0.0)
        lo = 0.0;

    double xlo = chart.xs.first();
    double xhi = chart.xs.last();
    if (chart.xs.size() == 1 || std::abs(xhi - xlo) < 1e-9) {
        xlo = chart.xs.first() - 5.0;
        xhi = chart.xs.first() + 5.0;
    } else {
        const double widen = 0.06 * (xhi - xlo);
        xlo -= widen;
        xhi += widen;
    }
    auto px = [&](double x) {
        return xhi - xlo < 1e-9 ? kFrameLeft : kFrameLeft + (x - xlo) / (xhi - xlo) * kFrameWidth;
    };
    auto py = [&](double v) {
        return hi - lo < 1e-9 ? kFrameBottom : kFrameBottom - (v - lo) / (hi - lo) * kFrameHeight;
    };

    QString svg = chartSvgHeader(chart.yTitle);
    if (bandOn) {
        const double y = py(std::min(chart.normalHigh, hi));
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\" opacity=\"0.55\"/>")
                   .arg(svgNum(kFrameLeft), svgNum(y), svgNum(kFrameWidth),
                        svgNum(py(std::max(chart.normalLow, lo)) - y), QStringLiteral("#dcfce7"));
    }
    if (noiseOn) {
        const double y = py(std::min(chart.baseline + chart.noise, hi));
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"#94a3b8\" opacity=\"0.22\"/>")
                   .arg(svgNum(kFrameLeft), svgNum(y), svgNum(kFrameWidth),
                        svgNum(std::max(py(std::max(chart.baseline - chart.noise, lo)) - y, 0.0)));
    }
    svg += chartAxesSvg(lo, hi, chart.xTitle);

    const int n = chart.xs.size();
    const int step = std::max(1, static_cast<int>(std::ceil(n / 8.0)));
    double lastLabelX = -1e9;
    bool anyLabel = false;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && std::abs(chart.xs[i] - chart.xs[i - 1]) < 1e-9)
            continue;
        const double x = px(chart.xs[i]);
        svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"#cbd5e1\" stroke-width=\"1\"/>")
                   .arg(svgNum(x), svgNum(kFrameBottom), svgNum(kFrameBottom + 6.0));
        if ((i % step == 0 || i == n - 1) && (!anyLabel || x - lastLabelX >= 34.0)) {
            const QString label = chart.xIsLength
                                      ? QStringLiteral("+%1").arg(core::measure::formatLength(chart.xs[i], 0))
                                      : core::measure::localizeDecimalPoint(QString::number(chart.xs[i], 'g', 3));
            svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"13\" font-family=\"Arial,sans-serif\" "
                                  "fill=\"#64748b\" text-anchor=\"middle\">%3</text>")
                       .arg(svgNum(x), svgNum(268.0), label);
            lastLabelX = x;
            anyLabel = true;
        }
    }
    const bool hasHighlight = chart.highlightX >= 0.0;
    if (hasHighlight && chart.highlightX >= xlo && chart.highlightX <= xhi) {
        const double x = px(chart.highlightX);
        svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"%4\" stroke-width=\"2\" "
                              "stroke-dasharray=\"7,5\"/>")
                   .arg(svgNum(x), svgNum(kFrameTop), svgNum(kFrameBottom), QStringLiteral("#c2410c"));
        if (!chart.highlightLabel.isEmpty()) {
            const bool left = x <= kFrameLeft + kFrameWidth * 0.55;
            svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"13\" font-weight=\"bold\" "
                                  "font-family=\"Arial,sans-serif\" fill=\"%3\"%4>%5</text>")
                       .arg(svgNum(left ? x + 7.0 : x - 7.0), svgNum(33.0), QStringLiteral("#c2410c"),
                            left ? QString() : QStringLiteral(" text-anchor=\"end\""), chart.highlightLabel);
        }
    }
    for (const ChartSeries& s : chart.series) {
        QString path;
        QString dots;
        const int count = std::min(n, static_cast<int>(s.values.size()));
        for (int j = 0; j < count; ++j) {
            if (!std::isfinite(s.values[j]))
                continue;
            const double x = px(chart.xs[j]);
            const double y = py(s.values[j]);
            path += QStringLiteral("%1%2,%3 ")
                        .arg(path.isEmpty() ? QStringLiteral("M ") : QStringLiteral("L "), svgNum(x), svgNum(y));
            dots += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"4\" fill=\"%3\" stroke=\"#ffffff\" "
                                   "stroke-width=\"1.5\"/>")
                        .arg(svgNum(x), svgNum(y), s.colour);
        }
        if (path.isEmpty())
            continue;
        svg += QStringLiteral("<path d=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"3\" stroke-linecap=\"round\" "
                              "stroke-linejoin=\"round\"/>")
                   .arg(path.trimmed(), s.colour);
        svg += dots;
    }
    svg += QStringLiteral("</svg>");

    QString legend = QStringLiteral("<div class=\"chart-legend\">");
    if (bandOn) {
        legend += QStringLiteral("<span><span class=\"swatch band\" style=\"background:%1;border-color:%2\"></span>"
                                 "%3 %4–%5</span>")
                      .arg(QStringLiteral("#dcfce7"), QStringLiteral("#16a34a"), reportText(lang, "crg_normal_range"),
                           core::measure::number(chart.normalLow, 1), core::measure::number(chart.normalHigh, 1));
    }
    if (noiseOn) {
        legend += QStringLiteral("<span><span class=\"swatch\" style=\"background:#94a3b8;opacity:0.5\"></span>"
                                 "%1 ±%2</span>")
                      .arg(reportText(lang, "crg_noise_band_baseline"), core::measure::number(chart.noise, 1));
    }
    for (const ChartSeries& s : chart.series)
        legend += swatch(s.colour, s.name);
    if (hasHighlight && !chart.highlightLabel.isEmpty()) {
        legend += QStringLiteral("<span><span class=\"swatch hl\" style=\"border-color:%1\"></span>%2</span>")
                      .arg(QStringLiteral("#c2410c"), chart.highlightLabel);
    }
    legend += QStringLiteral("</div>");
    return card(chart.title, chart.subtitle, svg, legend);
}

} // namespace fendral::reports::cranialreport::internal
