/*
 * Draws a grouped bar chart and a line chart as HTML cards with inline SVG. Both work in the same
 * fixed plot rectangle, where y grows downwards, so values are measured up from its bottom edge.
 * For the line chart, seriesFrameOf first settles the value and x ranges, and the drawing helpers
 * then place their shapes through that one frame. Charts without usable categories, series or x
 * values become a card with a short message instead of a picture.
 */
#include "reports/cranial/ReportCharts.h"

#include "core/units/MeasurementFormat.h"
#include "reports/cranial/SvgFragments.h"

#include <algorithm>
#include <cmath>

namespace fendral::reports::cranialreport::internal {
namespace {

// The plot rectangle in SVG units: x from 66 to 584, y from 18 to 246. chartAxesSvg receives only
// the value limits and not this rectangle, so its own geometry has to agree with these numbers or
// bars and points would drift off the axes.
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

// All four strings are inserted as they are. The SVG and legend are markup, so title and subtitle
// must already be fit for HTML when they arrive.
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

// Each category gets an equal slot, and its bars share the middle 68 percent of it. With 3
// categories and 2 series a slot is 172.7 wide, the group 117.4 and each bar's share 58.7. The
// first centre is 152.3, so its bars start at 93.6 and 152.3.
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
    // Covers data with no finite value as well as data that is zero or negative throughout; the
    // axis then still has a positive height to divide by.
    if (maxValue <= 0.0)
        maxValue = 1.0;
    // Leaves headroom for the number above the tallest bar: that bar is 228 / 1.14 = 200 high, its
    // top lies at y 46 and its label at 41.
    const double axisTop = 1.14 * maxValue;
    QString svg = chartSvgHeader(yAxisTitle) + chartAxesSvg(0.0, axisTop, QString());
    const double slot = kFrameWidth / categories.size();
    const double group = 0.68 * slot;
    const double barSlot = group / series.size();
    for (int c = 0; c < categories.size(); ++c) {
        const double centre = kFrameLeft + (c + 0.5) * slot;
        QString spans;
        // A line break in a category name starts a new tspan 15 lower, as SVG text does not wrap
        // by itself. The name is filled in last, so a percent sign in it cannot be mistaken for a
        // marker.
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
            // Series may be shorter than the category list. The negated comparison also rejects
            // NaN, which "<= 0.0" would let through. A skipped bar leaves its place empty, so the
            // others stay aligned with their series.
            if (c >= series[i].values.size() || !(series[i].values[c] > 0.0))
                continue;
            const double v = series[i].values[c];
            const double left = centre - group / 2.0 + i * barSlot;
            const double top = axisTop < 1e-9 ? kFrameBottom : kFrameBottom - v / axisTop * kFrameHeight;
            // Each bar is drawn 2 narrower than its share, which makes the gap between neighbours;
            // the number is centred on the narrowed width.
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

namespace {

// The chart's frame: the value range on y (with the normal and noise bands, the smallest span
// and the margin) and the x range, and where a value and an x lie in the picture.
struct SeriesFrame {
    double lo = 0.0;
    double hi = 0.0;
    double xlo = 0.0;
    double xhi = 0.0;
    // Decided once in seriesFrameOf and read by both bandsSvg and seriesLegend, so a band and its
    // legend entry appear or vanish together.
    bool bandOn = false;
    bool noiseOn = false;

    // Linear from xlo..xhi to the plot width, without clamping. With a range of 0 to 10, x = 5
    // lands at 66 + 259 = 325. A range of no width yields the left edge instead of a division by
    // zero.
    double px(double x) const
    {
        return xhi - xlo < 1e-9 ? kFrameLeft : kFrameLeft + (x - xlo) / (xhi - xlo) * kFrameWidth;
    }
    // Flipped, since y grows downwards: hi maps to 18 and lo to 246. With a range of 0 to 10, a
    // value of 2.5 lies at 246 - 57 = 189.
    double py(double v) const
    {
        return hi - lo < 1e-9 ? kFrameBottom : kFrameBottom - (v - lo) / (hi - lo) * kFrameHeight;
    }
};

// The frame of a chart with x values and series; false when no series holds a finite value.
bool seriesFrameOf(const SeriesChart& chart, SeriesFrame& frame)
{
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
    // lo is still infinite only if no finite value was met. The frame has not been touched at this
    // point and must not be used.
    if (!std::isfinite(lo))
        return false;
    // A single value, or equal ones, would give a range of no height; 4.0 becomes 3.0 to 5.0.
    if (hi <= lo) {
        lo -= 1.0;
        hi += 1.0;
    }
    // A missing or reversed limit switches the band off. When it is on, the range grows to contain
    // it, so the reader sees the values against the whole band.
    frame.bandOn =
        std::isfinite(chart.normalLow) && std::isfinite(chart.normalHigh) && chart.normalLow < chart.normalHigh;
    if (frame.bandOn) {
        lo = std::min(lo, chart.normalLow);
        hi = std::max(hi, chart.normalHigh);
    }
    frame.noiseOn = chart.noise > 0.0 && std::isfinite(chart.baseline);
    if (frame.noiseOn) {
        lo = std::min(lo, chart.baseline - chart.noise);
        hi = std::max(hi, chart.baseline + chart.noise);
    }
    // Keeps small differences from filling the whole chart. Values from 4 to 5 with a minSpan of 4
    // are widened about 4.5 to 2.5 to 6.5.
    if (chart.minSpan > 0.0 && hi - lo < chart.minSpan) {
        const double middle = (lo + hi) / 2.0;
        lo = middle - chart.minSpan / 2.0;
        hi = middle + chart.minSpan / 2.0;
    }
    // Noted before the margin is taken off, so that the margin alone cannot push the axis below
    // zero. A range of 1 to 9 with a margin fraction of 0.2 would become -0.6 to 10.6 and is cut
    // to start at 0.
    const bool nonNegative = lo >= 0.0;
    const double margin = (hi - lo) * chart.marginFraction;
    lo -= margin;
    hi += margin;
    if (nonNegative && lo < 0.0)
        lo = 0.0;
    frame.lo = lo;
    frame.hi = hi;

    // Relies on xs being non-empty, which seriesChartSvg checks, and in ascending order, as the
    // first and last entries are taken as the limits.
    frame.xlo = chart.xs.first();
    frame.xhi = chart.xs.last();
    // One x, or several equal ones, is placed in the middle of a range of 10 instead of on an
    // edge.
    if (chart.xs.size() == 1 || std::abs(frame.xhi - frame.xlo) < 1e-9) {
        frame.xlo = chart.xs.first() - 5.0;
        frame.xhi = chart.xs.first() + 5.0;
    } else {
        // Keeps the outer points off the frame: x from 0 to 100 is drawn on -6 to 106.
        const double widen = 0.06 * (frame.xhi - frame.xlo);
        frame.xlo -= widen;
        frame.xhi += widen;
    }
    return true;
}

// The shaded normal band and the noise band round the baseline, where the chart has them.
QString bandsSvg(const SeriesChart& chart, const SeriesFrame& f)
{
    QString svg;
    if (f.bandOn) {
        // Upper edge of the band. The height is the lower edge's y minus this one, as larger
        // values have smaller y.
        const double y = f.py(std::min(chart.normalHigh, f.hi));
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\" opacity=\"0.55\"/>")
                   .arg(svgNum(kFrameLeft), svgNum(y), svgNum(kFrameWidth),
                        svgNum(f.py(std::max(chart.normalLow, f.lo)) - y), QStringLiteral("#dcfce7"));
    }
    if (f.noiseOn) {
        const double y = f.py(std::min(chart.baseline + chart.noise, f.hi));
        // The height is held at zero or more because a negative rect height is an error in SVG.
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"#94a3b8\" opacity=\"0.22\"/>")
                   .arg(svgNum(kFrameLeft), svgNum(y), svgNum(kFrameWidth),
                        svgNum(std::max(f.py(std::max(chart.baseline - chart.noise, f.lo)) - y, 0.0)));
    }
    return svg;
}

// A tick under every distinct x, labelled at most about eight times and never closer than
// 34 px to the label before.
QString xTicksSvg(const SeriesChart& chart, const SeriesFrame& f)
{
    QString svg;
    const int n = chart.xs.size();
    // With 20 x values the step is 3, so every third one is a candidate for a label.
    const int step = std::max(1, static_cast<int>(std::ceil(n / 8.0)));
    double lastLabelX = -1e9;
    bool anyLabel = false;
    for (int i = 0; i < n; ++i) {
        // Compares only with the neighbour before, so repeated x values have to stand next to each
        // other to be merged.
        if (i > 0 && std::abs(chart.xs[i] - chart.xs[i - 1]) < 1e-9)
            continue;
        const double x = f.px(chart.xs[i]);
        svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"#cbd5e1\" stroke-width=\"1\"/>")
                   .arg(svgNum(x), svgNum(kFrameBottom), svgNum(kFrameBottom + 6.0));
        // The last x is a candidate whatever the step, but it too loses its label if the previous
        // one is closer than 34.
        if ((i % step == 0 || i == n - 1) && (!anyLabel || x - lastLabelX >= 34.0)) {
            // Lengths get a leading plus and the length formatting. Other values keep three
            // significant digits, so 12.345 reads 12.3, while 1000 and above would switch to
            // exponent notation.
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
    return svg;
}

// The dashed reference line at the highlighted x, with its caption, where it lies in the frame.
QString highlightSvg(const SeriesChart& chart, const SeriesFrame& f)
{
    // A negative highlightX means that there is no highlight.
    if (chart.highlightX < 0.0 || chart.highlightX < f.xlo || chart.highlightX > f.xhi)
        return {};
    const double x = f.px(chart.highlightX);
    QString svg = QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"%4\" stroke-width=\"2\" "
                                 "stroke-dasharray=\"7,5\"/>")
                      .arg(svgNum(x), svgNum(kFrameTop), svgNum(kFrameBottom), QStringLiteral("#c2410c"));
    if (!chart.highlightLabel.isEmpty()) {
        // The caption stands to the right of the line up to x = 350.9 and to the left beyond that,
        // so it does not run out of the plot on the right.
        const bool left = x <= kFrameLeft + kFrameWidth * 0.55;
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"13\" font-weight=\"bold\" "
                              "font-family=\"Arial,sans-serif\" fill=\"%3\"%4>%5</text>")
                   .arg(svgNum(left ? x + 7.0 : x - 7.0), svgNum(33.0), QStringLiteral("#c2410c"),
                        left ? QString() : QStringLiteral(" text-anchor=\"end\""), chart.highlightLabel);
    }
    return svg;
}

// Each series as a line through its finite values with a dot on each.
QString seriesPathsSvg(const SeriesChart& chart, const SeriesFrame& f)
{
    QString svg;
    const int n = chart.xs.size();
    for (const ChartSeries& s : chart.series) {
        QString path;
        QString dots;
        // Tolerates a series with fewer or more values than there are x positions; the surplus on
        // either side is ignored.
        const int count = std::min(n, static_cast<int>(s.values.size()));
        for (int j = 0; j < count; ++j) {
            // A missing value leaves no gap: the line runs straight from the finite point before
            // it to the next one.
            if (!std::isfinite(s.values[j]))
                continue;
            const double x = f.px(chart.xs[j]);
            const double y = f.py(s.values[j]);
            // The first finite point opens the path with M, wherever in the series it stands; the
            // later ones continue it with L.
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
        // Dots follow their line so that they lie on top of it. A series with one finite value is
        // visible only through its dot, since a lone M draws nothing.
        svg += dots;
    }
    return svg;
}

// The legend: the bands, each series and the highlight's caption.
QString seriesLegend(const SeriesChart& chart, const SeriesFrame& f, Lang lang)
{
    QString legend = QStringLiteral("<div class=\"chart-legend\">");
    if (f.bandOn) {
        legend += QStringLiteral("<span><span class=\"swatch band\" style=\"background:%1;border-color:%2\"></span>"
                                 "%3 %4–%5</span>")
                      .arg(QStringLiteral("#dcfce7"), QStringLiteral("#16a34a"), reportText(lang, "crg_normal_range"),
                           core::measure::number(chart.normalLow, 1), core::measure::number(chart.normalHigh, 1));
    }
    if (f.noiseOn) {
        // The figure is the half-width of the band, the same chart.noise that is added to and
        // taken from the baseline.
        legend += QStringLiteral("<span><span class=\"swatch\" style=\"background:#94a3b8;opacity:0.5\"></span>"
                                 "%1 ±%2</span>")
                      .arg(reportText(lang, "crg_noise_band_baseline"), core::measure::number(chart.noise, 1));
    }
    for (const ChartSeries& s : chart.series)
        legend += swatch(s.colour, s.name);
    if (chart.highlightX >= 0.0 && !chart.highlightLabel.isEmpty()) {
        legend += QStringLiteral("<span><span class=\"swatch hl\" style=\"border-color:%1\"></span>%2</span>")
                      .arg(QStringLiteral("#c2410c"), chart.highlightLabel);
    }
    legend += QStringLiteral("</div>");
    return legend;
}

} // namespace

QString seriesChartSvg(const SeriesChart& chart, Lang lang)
{
    if (chart.xs.isEmpty() || chart.series.isEmpty())
        return emptyCard(chart.title, chart.subtitle, reportText(lang, "crg_not_enough_data"));
    SeriesFrame frame;
    if (!seriesFrameOf(chart, frame))
        return emptyCard(chart.title, chart.subtitle, reportText(lang, "crg_no_computed_measurement"));
    QString svg = chartSvgHeader(chart.yTitle);
    // SVG paints in document order, so this sequence sets the layers: bands at the back, then
    // axes, ticks and the highlight line, with the data on top. Moving the bands later would tint
    // the lines and dots.
    svg += bandsSvg(chart, frame);
    svg += chartAxesSvg(frame.lo, frame.hi, chart.xTitle);
    svg += xTicksSvg(chart, frame);
    svg += highlightSvg(chart, frame);
    svg += seriesPathsSvg(chart, frame);
    svg += QStringLiteral("</svg>");
    return card(chart.title, chart.subtitle, svg, seriesLegend(chart, frame, lang));
}

} // namespace fendral::reports::cranialreport::internal
