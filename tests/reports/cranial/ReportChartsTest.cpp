/*
 * Builds the report's charts as strings of markup and checks coordinates, labels and element
 * counts in that text, without drawing anything. The helpers read the markup by pattern, and
 * lineChart gives a small one-series chart that the tests then extend. Colours, radii and dash
 * patterns serve as fingerprints for the elements being counted, so a change of style or layout in
 * the charts has to be followed here. The tests that loop over languages hold a decimal separator
 * scope during each pass, because shown text follows the language while coordinates must keep
 * their points.
 */
#include "reports/cranial/ReportCharts.h"

#include "SvgChecks.h"
#include "core/units/MeasurementFormat.h"
#include "reports/cranial/AgeCvaiCharts.h"
#include "reports/cranial/SvgFragments.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <limits>

using namespace fendral::reports::cranialreport;
using namespace fendral::reports::cranialreport::internal;
namespace svg = fendral::test::svg;

namespace report_charts_test {

// Scans the tags in document order and returns the attribute's value from the nth match, counted
// from 0. Elements without the attribute are not counted, and the pattern cannot run past the end
// of a tag. With too few matches the result is empty, so a comparison with a real value fails.
QString attributeOf(const QString& markup, const QString& element, const QString& attribute, int nth = 0)
{
    const QRegularExpression re(QStringLiteral("<%1 [^>]*?%2=\"([^\"]*)\"").arg(element, attribute));
    auto it = re.globalMatch(markup);
    for (int i = 0; it.hasNext(); ++i) {
        const auto m = it.next();
        if (i == nth)
            return m.captured(1);
    }
    return {};
}

int countOf(const QString& markup, const QString& needle)
{
    return markup.count(needle);
}

// xs and values belong together by index. Only the title, the positions and one series are set;
// the other fields keep their defaults until a test changes them.
SeriesChart lineChart(QList<double> xs, QList<double> values)
{
    SeriesChart chart;
    chart.title = QStringLiteral("CVAI");
    chart.xs = std::move(xs);
    chart.series = {{QStringLiteral("T1"), QStringLiteral("#0f766e"), std::move(values)}};
    return chart;
}

} // namespace report_charts_test

using namespace report_charts_test;

TEST(AgeCvaiCharts, PatientPointIsPinnedToTheAxesAndLabelled)
{
    // Both numbers lie beyond the axes, 20 months against 18 and 16 against 14. The point stops at
    // the corner while the label still prints the true 16.0; it ends 9 units left of the point, at
    // 441, so that it stays inside the chart.
    const QString chart = ageCvaiChartSvg(20.0, 16.0, Lang::English);
    EXPECT_EQ(attributeOf(chart, "circle", "cx"), QStringLiteral("450.0"));
    EXPECT_EQ(attributeOf(chart, "circle", "cy"), QStringLiteral("16.0"));
    EXPECT_TRUE(chart.contains(QStringLiteral("text-anchor=\"end\">") + reportText(Lang::English, "crg_patient_cvai") +
                               QStringLiteral("16.0</text>")));
    EXPECT_TRUE(chart.contains(QStringLiteral("x=\"441.0\" y=\"26.0\"")));
    // At 12 months the label's tag ends with its fill and not with an end anchor, so the label is
    // not turned to the left as it is at the edge.
    const QString twelve = ageCvaiChartSvg(12.0, 5.0, Lang::English);
    EXPECT_TRUE(twelve.contains(QStringLiteral("fill=\"#0f172a\">") + reportText(Lang::English, "crg_patient_cvai")));
    // A negative age means unknown, and a point without an age has no place on the axis.
    EXPECT_EQ(countOf(ageCvaiChartSvg(-1.0, 5.0, Lang::English), QStringLiteral("<circle")), 0);
    // All five bands, the fifth cut at 14.
    EXPECT_EQ(countOf(chart, QStringLiteral("<rect")), 5);
}

TEST(AgeCvaiCharts, TrajectoryRaisesItsAxesAndMarksTheLatestScan)
{
    // The value 16 lies above the 14 where the single chart cuts its bands, so this axis has to
    // grow: a tick at 16.5 appears and none at 17.6.
    const QString chart = ageCvaiTrajectorySvg({{4.0, 15.0}, {7.0, 16.0}}, Lang::English);
    EXPECT_TRUE(chart.contains(QStringLiteral(">16.5</text>")));
    EXPECT_FALSE(chart.contains(QStringLiteral(">17.6</text>")));
    EXPECT_EQ(countOf(chart, QStringLiteral("<polyline")), 1);
    // Circle 1 is the second scan, the latest, and gets the large radius; circle 0 is the earlier
    // one and stays grey.
    EXPECT_EQ(attributeOf(chart, "circle", "r", 1), QStringLiteral("6.0"));
    EXPECT_EQ(attributeOf(chart, "circle", "fill", 0), QStringLiteral("#94a3b8"));
    // A lone scan has nothing to be joined to, and it counts as the latest, so it takes the large
    // outlined circle.
    const QString one = ageCvaiTrajectorySvg({{3.0, 5.0}}, Lang::English);
    EXPECT_EQ(countOf(one, QStringLiteral("<polyline")), 0);
    EXPECT_EQ(attributeOf(one, "circle", "r"), QStringLiteral("6.0"));
    EXPECT_EQ(attributeOf(one, "circle", "stroke"), QStringLiteral("#0f172a"));
    // A single scan at birth: the axis keeps its 18 months instead of dividing by a zero age.
    const QString birth = ageCvaiTrajectorySvg({{0.0, 5.0}}, Lang::English);
    EXPECT_EQ(attributeOf(birth, "circle", "cx"), QStringLiteral("46.0"));
    EXPECT_FALSE(birth.contains(QStringLiteral("nan"), Qt::CaseInsensitive));
    EXPECT_FALSE(birth.contains(QStringLiteral("inf"), Qt::CaseInsensitive));
    // 20 months: ticks to 21, the last pinned at the right edge.
    const QString older = ageCvaiTrajectorySvg({{20.0, 5.0}}, Lang::English);
    EXPECT_TRUE(older.contains(QStringLiteral("x=\"450.0\" y=\"186.0\" font-size=\"8.5\" font-family=\"Arial\" "
                                              "text-anchor=\"middle\" fill=\"#64748b\">21</text>")));
}

TEST(AgeCvaiCharts, TimelineMarksTheLastKnownAge)
{
    // Unknown ages at both ends must neither draw a line nor take the "latest" mark, which falls
    // to the 5 in the middle.
    const QString timeline = ageTimelineSvg({-1.0, 5.0, -1.0}, Lang::English, QString());
    EXPECT_EQ(countOf(timeline, QStringLiteral("<line")), 1);
    EXPECT_EQ(attributeOf(timeline, "line", "stroke"), QStringLiteral("#0f172a"));
    EXPECT_TRUE(timeline.contains(reportText(Lang::English, "crg_latest") + QStringLiteral("</text>")));
    // With 18 months spread from 46 to 450, a month is 22.44 units wide: 135.8 is month 4 and 89.8
    // is four months, so this is the band from 4 to 8 that holds the age 5.
    EXPECT_TRUE(timeline.contains(QStringLiteral("<rect x=\"135.8\" y=\"10\" width=\"89.8\"")));
    // At 17.9 months the line lies near x = 448; the label is held back at 390 so that its text
    // does not leave the chart.
    const QString late = ageTimelineSvg({3.0, 17.9}, Lang::English, QStringLiteral("T2"));
    EXPECT_TRUE(late.contains(QStringLiteral("<text x=\"390.0\" y=\"12\"")));
    EXPECT_EQ(attributeOf(late, "line", "stroke", 0), QStringLiteral("#94a3b8"));
}

TEST(ReportCharts, ColourRampOfTheScans)
{
    // A single scan takes the last colour of the ramp, not the first, since it is also the latest.
    EXPECT_EQ(seriesColour(0, 1), QStringLiteral("#0f766e"));
    EXPECT_EQ(seriesColour(0, 2), QStringLiteral("#94a3b8"));
    // The ramp mixes each channel in equal steps. Red runs from 148 to 15: the middle of three is
    // 81.5 and becomes 81 (51 in hex), the second of four is 103.7 and becomes 104 (68 in hex). An
    // exact half therefore goes towards the later colour.
    const QStringList three{seriesColour(0, 3), seriesColour(1, 3), seriesColour(2, 3)};
    EXPECT_EQ(three, (QStringList{"#94a3b8", "#518c93", "#0f766e"}));
    const QStringList four{seriesColour(0, 4), seriesColour(1, 4), seriesColour(2, 4), seriesColour(3, 4)};
    EXPECT_EQ(four, (QStringList{"#94a3b8", "#68949f", "#3b8587", "#0f766e"}));
}

TEST(ReportCharts, LineChartRangesAndTicks)
{
    // One point gives a range of zero width on both axes; the chart has to widen it before
    // dividing, or the coordinates would not be finite.
    const QString one = seriesChartSvg(lineChart({40.0}, {2.0}), Lang::English);
    EXPECT_EQ(attributeOf(one, "circle", "cx"), QStringLiteral("325.0"));
    EXPECT_EQ(attributeOf(one, "circle", "cy"), QStringLiteral("132.0"));

    // Nine levels 30 mm apart are too many labels for the axis: every second one is written, while
    // all nine keep their tick line. Levels given as a length carry a plus sign.
    SeriesChart heights = lineChart({}, {});
    heights.xIsLength = true;
    for (int i = 1; i <= 9; ++i) {
        heights.xs << 30.0 * i;
        heights.series[0].values << 5.0;
    }
    const QString levels = seriesChartSvg(heights, Lang::English);
    QStringList labels;
    // The labels under the axis are recognised by their common y of 268; the group captures the
    // text up to the closing tag.
    const QRegularExpression label(QStringLiteral("y=\"268.0\"[^>]*>([^<]*)</text>"));
    for (auto it = label.globalMatch(levels); it.hasNext();)
        labels << it.next().captured(1);
    EXPECT_EQ(labels, (QStringList{"+30", "+90", "+150", "+210", "+270"}));
    EXPECT_EQ(countOf(levels, QStringLiteral("stroke=\"#cbd5e1\"")), 9);

    // Non-negative values never get a negative axis.
    const QString low = seriesChartSvg(lineChart({1, 2}, {0.1, 10.0}), Lang::English);
    EXPECT_TRUE(low.contains(QStringLiteral("y=\"250\" font-size=\"13\" font-family=\"Arial,sans-serif\" "
                                            "fill=\"#64748b\" text-anchor=\"end\">0.0</text>")));
    // A gap is bridged: one path, no circle at the gap.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QString gap = seriesChartSvg(lineChart({1, 2, 3}, {1.0, nan, 3.0}), Lang::English);
    EXPECT_EQ(countOf(gap, QStringLiteral("<path")), 1);
    EXPECT_EQ(countOf(gap, QStringLiteral("<circle")), 2);
    // Equal consecutive x: no second tick.
    const QString twins = seriesChartSvg(lineChart({1, 1, 2}, {1, 2, 3}), Lang::English);
    EXPECT_EQ(countOf(twins, QStringLiteral("stroke=\"#cbd5e1\"")), 2);
    EXPECT_TRUE(
        seriesChartSvg(lineChart({}, {}), Lang::English).contains(reportText(Lang::English, "crg_not_enough_data")));
    // A level whose only value is not a number is a different empty state from having no level at
    // all, and has its own sentence.
    EXPECT_TRUE(seriesChartSvg(lineChart({1}, {nan}), Lang::English)
                    .contains(reportText(Lang::English, "crg_no_computed_measurement")));
}

TEST(ReportCharts, NormalBandIsDrawnInEveryLanguage)
{
    // The band comes as two numbers, so a decimal comma cannot split it into three parts.
    for (Lang lang : {Lang::Turkish, Lang::English, Lang::Italian}) {
        // The scope has to be a named variable: a temporary would end with its own statement and
        // restore the separator before the chart is built. The expected text below uses the same
        // separator, so it becomes 0,0–3,5 in Turkish.
        const fendral::core::measure::DecimalSeparatorScope separator(decimalPoint(lang));
        SeriesChart chart = lineChart({30, 40}, {4.0, 5.0});
        chart.normalLow = 0.0;
        chart.normalHigh = 3.5;
        const QString card = seriesChartSvg(chart, lang);
        EXPECT_EQ(countOf(card, QStringLiteral("fill=\"#dcfce7\"")), 1);
        EXPECT_TRUE(
            card.contains(QStringLiteral(" %1–%2</span>")
                              .arg(fendral::core::measure::number(0.0, 1), fendral::core::measure::number(3.5, 1))));
        // The labels may hold commas, but a comma inside a coordinate would be read by SVG as the
        // border between two numbers.
        svg::expectPointNumbers(card);
        // A lower limit above the upper one is no band: its colour must vanish from the whole
        // card.
        chart.normalLow = 3.5;
        chart.normalHigh = 0.0;
        EXPECT_EQ(countOf(seriesChartSvg(chart, lang), QStringLiteral("#dcfce7")), 0);
    }
}

TEST(ReportCharts, ReferenceLineAndNoiseBand)
{
    SeriesChart chart = lineChart({30, 40, 50}, {4.0, 5.0, 6.0});
    // The highlighted x is the last one, so its label is anchored at its end and runs back into
    // the chart.
    chart.highlightX = 50;
    chart.highlightLabel = QStringLiteral("max");
    chart.noise = 0.5;
    chart.baseline = 5.0;
    const QString card = seriesChartSvg(chart, Lang::English);
    EXPECT_TRUE(card.contains(QStringLiteral("text-anchor=\"end\">max</text>")));
    EXPECT_EQ(countOf(card, QStringLiteral("opacity=\"0.22\"")), 1);
    // 90 lies outside the range 30 to 50. The dashed line is left out and the axis is not
    // stretched for it, but the legend entry stays.
    chart.highlightX = 90;
    const QString outside = seriesChartSvg(chart, Lang::English);
    EXPECT_EQ(countOf(outside, QStringLiteral("stroke-dasharray=\"7,5\"")), 0);
    EXPECT_TRUE(outside.contains(QStringLiteral("swatch hl")));
}

TEST(ReportCharts, BarChartSlotsAndEmptyState)
{
    // The zero value draws no bar, which leaves one rounded rectangle for two categories. The line
    // break splits the second name into two tspans, three with "Front".
    const QString one = barChartCardSvg(
        QStringLiteral("V"), QString(), QStringLiteral("cm³"), {QStringLiteral("Front"), QStringLiteral("Back\nhalf")},
        {{QStringLiteral("T1"), QStringLiteral("#0f766e"), {100.0, 0.0}}}, Lang::English);
    EXPECT_EQ(countOf(one, QStringLiteral("rx=\"2\"")), 1);
    // Two categories get 259 units each; the bars fill 68 % of that, less a gap of 2, which gives
    // 174.12. Index 1 is used because another rectangle comes before the bar.
    EXPECT_EQ(attributeOf(one, "rect", "width", 1), svgNum(0.68 * 259.0 - 2.0));
    EXPECT_EQ(countOf(one, QStringLiteral("<tspan")), 3);
    // When every value is zero the axis still needs a height above zero, since bar heights are
    // divided by it.
    const QString zero = barChartCardSvg(QStringLiteral("V"), QString(), QString(), {QStringLiteral("a")},
                                         {{QStringLiteral("T1"), QStringLiteral("#0f766e"), {0.0}}}, Lang::English);
    EXPECT_TRUE(zero.contains(QStringLiteral(">1.1</text>"))); // axis top 1.14, one decimal
    EXPECT_TRUE(barChartCardSvg(QStringLiteral("V"), QString(), QString(), {}, {}, Lang::English)
                    .contains(reportText(Lang::English, "crg_no_computed_data")));
}

TEST(ReportCharts, EveryChartParsesAndKeepsPointNumbersInEveryLanguage)
{
    // Every character here that has a meaning in XML would break the fragment if it arrived raw.
    // The charts are handed names that are already escaped.
    const QString name = QStringLiteral("T1 <&> \"x\"");
    for (Lang lang : {Lang::Turkish, Lang::English, Lang::Italian}) {
        SCOPED_TRACE(static_cast<int>(lang));
        const fendral::core::measure::DecimalSeparatorScope separator(decimalPoint(lang));
        SeriesChart chart = lineChart({30.5, 40.5, 55.25}, {4.25, 5.5, 6.75});
        chart.series[0].name = xmlEscape(name);
        chart.highlightX = 40.5;
        chart.highlightLabel = xmlEscape(name);
        // The ageCvaiChartSvg fragment has to stay first: the last check of the loop reads its
        // ticks by index 0. The inputs have fractions so that a decimal comma would show up in the
        // coordinates.
        const QStringList fragments{
            ageCvaiChartSvg(7.5, 6.25, lang),
            ageCvaiTrajectorySvg({{2.5, 4.5}, {6.5, 7.25}, {9.5, 12.5}}, lang),
            ageTimelineSvg({2.5, -1, 9.5}, lang, xmlEscape(name)),
            seriesChartSvg(chart, lang),
            barChartCardSvg(xmlEscape(name), QString(), QString(), {QStringLiteral("a"), QStringLiteral("b")},
                            {{xmlEscape(name), QStringLiteral("#0f766e"), {1.25, 2.5}},
                             {QStringLiteral("T2"), QStringLiteral("#94a3b8"), {3.75, 0.5}}},
                            lang),
        };
        for (const QString& fragment : fragments) {
            // An empty error text means that the fragment parsed as XML; the fragment is printed
            // on failure because the loop does not name it.
            EXPECT_EQ(svg::xmlError(fragment), QString()) << fragment.toStdString();
            svg::expectPointNumbers(fragment);
            EXPECT_FALSE(fragment.contains(QStringLiteral("<&")));
        }
        // The CVAI ticks are shown text: they follow the language.
        EXPECT_TRUE(fragments[0].contains(QStringLiteral(">3") + decimalPoint(lang) + QStringLiteral("5</text>")));
    }
}
