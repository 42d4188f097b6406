/*
 * Checks the drawing side of the cranial report by feeding synthetic outlines with known geometry
 * to the figure builders and comparing their SVG, HTML and images with values worked out by hand.
 * The helpers build contours as open point lists in millimetres. Contours go through
 * contourDiameters or mirrorAsymmetry for the numbers, then through the figure functions, whose
 * text is searched for colours, coordinates and counts. Tests that change the decimal separator do
 * it through a scope object, so the setting ends with its block.
 */
#include "reports/cranial/ContourFigures.h"

#include "SvgChecks.h"
#include "core/units/MeasurementFormat.h"
#include "reports/cranial/BandScale.h"
#include "reports/cranial/MirrorAsymmetry.h"
#include "reports/cranial/ReportSliceRows.h"
#include "reports/cranial/SvgFragments.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <limits>

using namespace fendral::reports::cranialreport;
using namespace fendral::reports::cranialreport::internal;
namespace svg = fendral::test::svg;

namespace contour_figures_test {

// Points run counter-clockwise from (centre.x + a, centre.y), and the first one is not repeated at
// the end. The default of 72 gives a point every 5 degrees, while n = 7 serves below as a contour
// too coarse to compare.
Contour2 ovalContour(double a, double b, int n = 72, QPointF centre = {0, 0})
{
    Contour2 c;
    for (int i = 0; i < n; ++i)
        c.emplace_back(centre.x() + a * std::cos(2 * M_PI * i / n), centre.y() + b * std::sin(2 * M_PI * i / n));
    return c;
}

// Known answers for this shape: 2 x half across the sides and 2 x half x sqrt(2) across the
// corners, so 100 and 141.421 for half = 50.
Contour2 centredSquare(double half)
{
    return {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
}

// A round head outline pushed in at the back left (towards 225 degrees).
Contour2 flattenedBackLeft()
{
    Contour2 c = ovalContour(60, 75, 180);
    for (QPointF& p : c) {
        // The weight is 1 at 225 degrees and falls to 0 at 90 degrees to either side, where the
        // max stops the cosine from going negative. Without it, squaring would also push in the
        // opposite side. atan2 returns -135 for this direction, which the cosine treats the same
        // as 225.
        const double w = std::max(0.0, std::cos(std::atan2(p.y(), p.x()) - 1.25 * M_PI));
        // Scaling about the origin moves each point along its own ray, by at most 12% of its
        // radius.
        p *= 1.0 - 0.12 * w * w;
    }
    return c;
}

// Returns the first line element with this stroke colour, or an empty string when there is none.
// [^>]* keeps the match inside a single tag, so the colour of a later element cannot satisfy it.
QString lineOfColour(const QString& svgText, const QString& colour)
{
    const QRegularExpression re(QStringLiteral("<line [^>]*stroke=\"%1\"[^>]*/>").arg(colour));
    return re.match(svgText).captured(0);
}

} // namespace contour_figures_test

using namespace contour_figures_test;

// A square has two equal shortest and two equal longest diameters, so it also fixes the tie rule:
// the smaller angle stays.
TEST(ContourFigures, DiametersOfASquare)
{
    const ContourDiameters d = contourDiameters(centredSquare(50.0));
    EXPECT_EQ(d.centre, QPointF(0, 0));
    ASSERT_TRUE(d.shortest.found);
    EXPECT_NEAR(d.shortest.length(), 100.0, 1e-9);
    EXPECT_DOUBLE_EQ(d.shortest.angleDeg, 0.0); // kept over the equal one at 90
    EXPECT_NEAR(d.longest.length(), 141.421, 1e-3);
    EXPECT_DOUBLE_EQ(d.longest.angleDeg, 45.0); // kept over 135
    ContourFigure figure;
    figure.lines = {{centredSquare(50.0), QStringLiteral("#0f766e"), 2.0, false, true}};
    figure.measuredIndex = 0;
    const QString out = contourFigureSvg(figure, Lang::English);
    // Each measured line has a colour of its own, and streaming the colour into the failure names
    // the one that is absent.
    for (const char* colour : {"#00aabe", "#d400c8", "#ff7a00", "#0074e8", "#00b400", "#f0c000"})
        EXPECT_FALSE(lineOfColour(out, colour).isEmpty()) << colour;
    EXPECT_TRUE(out.contains(QStringLiteral("fill=\"#f8fafc\"")));
}

TEST(ContourFigures, OverlayCentreFallsBackToTheAreaCentroid)
{
    const ContourDiameters d = contourDiameters(ovalContour(10, 10, 72, {100, 50}));
    EXPECT_NEAR(d.centre.x(), 100.0, 1e-9);
    EXPECT_NEAR(d.centre.y(), 50.0, 1e-9);
    EXPECT_NEAR(d.shortest.length(), 20.0, 0.1);
}

TEST(ContourFigures, SymmetricExtentCentresTheMidline)
{
    Contour2 lopsided;
    for (int i = 0; i < 36; ++i)
        lopsided.emplace_back(15 + 55 * std::cos(i * M_PI / 18), 60 * std::sin(i * M_PI / 18)); // x from -40 to 70
    ContourFigure figure;
    figure.lines = {{lopsided, QStringLiteral("#0f766e"), 2.0, false, false}};
    // The x range is widened to the larger side, here -70 to 70 instead of -40 to 70. That puts x
    // = 0 in the middle of the drawing, at 150, and makes the width in the scale 140 rather than
    // 110.
    figure.symmetricX = true;
    figure.midline = true;
    const QString out = contourFigureSvg(figure, Lang::English);
    const QString midline = lineOfColour(out, QStringLiteral("#cbd5e1"));
    EXPECT_TRUE(midline.contains(QStringLiteral("x1=\"150.0\"")) && midline.contains(QStringLiteral("x2=\"150.0\"")))
        << midline.toStdString();
    // x = 70 maps to 150 + 70 k with k = 0.94 x 249 / 140.
    EXPECT_TRUE(out.contains(svgNum(150.0 + 70.0 * 0.94 * 249.0 / 140.0) + QLatin1Char(',')));
    ContourFigure empty;
    // A figure without lines still gives output, carrying the translated message instead of a
    // drawing.
    EXPECT_TRUE(contourFigureSvg(empty, Lang::English).contains(reportText(Lang::English, "crg_slice_not_available")));
}

TEST(ContourFigures, SliceOverlayScaleAndParticipants)
{
    const Contour2 head{{-60, -80}, {60, -80}, {60, 80}, {-60, 80}};
    // The first contour has only two points and encloses nothing, so it must leave no path; the
    // count of one below proves that it was skipped.
    const QString out = sliceOverlaySvg({{{{0, 0}, {1, 1}}, QStringLiteral("#94a3b8"), false, false, QString()},
                                         {head, QStringLiteral("#0f766e"), false, true, QStringLiteral("T2")}},
                                        Lang::English);
    // s = min(380 / 120, 396 / 160) x 0.92 = 2.277: y 80 -> 45.8, x 60 -> 366.6.
    EXPECT_TRUE(out.contains(QStringLiteral("366.6,45.8")));
    EXPECT_EQ(out.count(QStringLiteral("<path")), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("stroke-width=\"2.6\"")));
    EXPECT_TRUE(
        sliceOverlaySvg({}, Lang::English).contains(reportText(Lang::English, "crg_slice_could_not_be_generated")));
}

TEST(MirrorAsymmetry, SymmetricContourNamesNoFlattenedSide)
{
    const MirrorAsymmetry symmetric = mirrorAsymmetry(ovalContour(60, 75));
    ASSERT_TRUE(symmetric.valid);
    EXPECT_NEAR(symmetric.maxDiffMm, 0.0, 1e-9);
    // Not "right-back" (or whatever side rounding picks) for a difference of 0.
    EXPECT_EQ(sideName(symmetric, Lang::English), QStringLiteral("none"));
    EXPECT_EQ(sideName(symmetric, Lang::Turkish), reportText(Lang::Turkish, "crg_side_none"));

    // At 225 degrees the plain oval has a radius of about 66.3, and the push takes 12% or about 8
    // mm off it. The mirrored direction, 315 degrees, has weight 0 and stays as it was, so the 3
    // mm limit below leaves ample room.
    const MirrorAsymmetry flat = mirrorAsymmetry(flattenedBackLeft());
    ASSERT_TRUE(flat.valid);
    EXPECT_GT(flat.maxDiffMm, 3.0);
    EXPECT_FALSE(flat.rightSide);
    EXPECT_FALSE(flat.frontSide);
    EXPECT_EQ(sideName(flat, Lang::English), QStringLiteral("left-back"));
    EXPECT_EQ(sideName(flat, Lang::Turkish), QStringLiteral("sol-arka"));
    // Seven points are too few for a comparison, and the result says so through valid instead of
    // giving a difference.
    EXPECT_FALSE(mirrorAsymmetry(ovalContour(60, 75, 7)).valid);
}

TEST(MirrorAsymmetry, FiguresDrawTheMirrorAndTheMarker)
{
    const Contour2 contour = flattenedBackLeft();
    const MirrorAsymmetry flat = mirrorAsymmetry(contour);
    const QString out = mirrorContourSvg(contour, flat, Lang::English);
    // One path for the contour and one for its mirror image.
    EXPECT_EQ(out.count(QStringLiteral("<path")), 2);
    EXPECT_TRUE(out.contains(QStringLiteral("fill=\"#dc2626\"")));
    EXPECT_EQ(svg::xmlError(out), QString());
    // A default-constructed result is not valid, so the figure is drawn without the red marker.
    EXPECT_FALSE(mirrorContourSvg(contour, MirrorAsymmetry{}, Lang::English).contains(QStringLiteral("#dc2626")));

    fendral::test::guiApp(); // the raster figure paints text
    const QImage image = mirrorFigureImage(contour, flat, Lang::English);
    EXPECT_EQ(image.size(), QSize(900, 900));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    // The red marker sits at 0.42 min(W, H) from (0, mean y) in the flattened direction.
    double meanY = 0, minY = 1e9, maxY = -1e9, maxAbsX = 0;
    // Repeats the figure's own layout from the points: mean y for the marker's origin, the y range
    // for vertical centring and the largest |x| for the width, because the mirror image needs as
    // much room on the other side.
    for (const QPointF& p : contour) {
        meanY += p.y() / contour.size();
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
        maxAbsX = std::max(maxAbsX, std::abs(p.x()));
    }
    // The untouched right side reaches x = 60, so w = 120 and r = 0.42 x 120 = 50.4. The height
    // decides the scale, as 730 / h is smaller than 804 / 120 = 6.7. A change to the figure's
    // margins must be repeated in these constants.
    const double w = 2 * maxAbsX, h = maxY - minY, s = std::min(730 / h, 804 / w) * 0.92, r = std::min(w, h) * 0.42;
    const QPoint marker(qRound(449 + r * std::cos(flat.angle) * s),
                        qRound(452 - (meanY + r * std::sin(flat.angle) - (minY + maxY) / 2) * s));
    EXPECT_EQ(image.pixelColor(marker), QColor(0xdc, 0x26, 0x26));
    // Seven points: the message, and no outline.
    const QImage few = mirrorFigureImage(ovalContour(60, 75, 7), MirrorAsymmetry{}, Lang::English);
    EXPECT_EQ(few.pixelColor(735, 455), QColor(0xff, 0xff, 0xff));
}

// Markers are placed at their share of the range: 7.2 of 15 is 48% and the earlier value 9 of 15
// is 60%.
TEST(BandScale, PositionsLabelsAndMarkers)
{
    const QString cvai = bandScaleHtml(cvaiScaleBands(Lang::English), 0, 15, 7.2, true, 9.0);
    EXPECT_TRUE(cvai.contains(QStringLiteral("<b style=\"left:48.00%\"></b>")));
    EXPECT_TRUE(cvai.contains(QStringLiteral("<b class=\"prev\" style=\"left:60.00%\"></b>")));
    QStringList boundaries;
    const QRegularExpression bt(QStringLiteral("class=\"bt\"[^>]*>([^<]*)<"));
    for (auto it = bt.globalMatch(cvai); it.hasNext();)
        boundaries << it.next().captured(1);
    EXPECT_EQ(boundaries, (QStringList{"3.5", "6.25", "8.75", "11"}));
    {
        // The comma must reach the labels a reader sees but not the CSS, where "left:48,00%" would
        // be an invalid length.
        const fendral::core::measure::DecimalSeparatorScope comma(QStringLiteral(","));
        const QString tr = bandScaleHtml(cvaiScaleBands(Lang::Turkish), 0, 15, 7.2, true, 9.0);
        boundaries.clear();
        for (auto it = bt.globalMatch(tr); it.hasNext();)
            boundaries << it.next().captured(1);
        EXPECT_EQ(boundaries.join(QLatin1Char(' ')), QStringLiteral("3,5 6,25 8,75 11"));
        EXPECT_TRUE(tr.contains(QStringLiteral("left:48.00%")));
    }
    // A value beyond the end of the scale is held at the edge: 16 on a scale to 15 stays at 100%.
    EXPECT_TRUE(bandScaleHtml(cvaiScaleBands(Lang::English), 0, 15, 16.0, true, std::nan(""))
                    .contains(QStringLiteral("<b style=\"left:100.00%\"></b>")));
    // An earlier value that is not finite gets no marker at all.
    EXPECT_FALSE(bandScaleHtml(cvaiScaleBands(Lang::English), 0, 15, 5, true, std::numeric_limits<double>::infinity())
                     .contains(QStringLiteral("prev")));
    // A range of zero width must not lead to a division by zero; 7, above the range 5 to 5, lands
    // at 100%.
    EXPECT_TRUE(bandScaleHtml({{10, QStringLiteral("#000"), {}}}, 5, 5, 7, true, std::nan(""))
                    .contains(QStringLiteral("left:100.00%")));
    EXPECT_EQ(cephalicIndexScaleBands(Lang::English).size(), 4);
}

TEST(FigureText, EscapingAndNumbers)
{
    // The ampersand has to be replaced first, otherwise the one in a fresh &lt; would be escaped
    // again. The apostrophe stays as it is.
    EXPECT_EQ(xmlEscape(QStringLiteral("a<b & \"c\" 'd'")), QStringLiteral("a&lt;b &amp; &quot;c&quot; 'd'"));
    // Text that is already escaped is escaped once more, so callers must pass raw text and do it a
    // single time.
    EXPECT_EQ(xmlEscape(QStringLiteral("&amp;")), QStringLiteral("&amp;amp;"));
    {
        // With a comma in force, svgText still writes coordinates with a point while fmt1, meant
        // for readers, follows the separator. 2.25 is exact in binary, so "2,3" shows that a half
        // is rounded up and not to the even digit.
        const fendral::core::measure::DecimalSeparatorScope comma(QStringLiteral(","));
        EXPECT_EQ(svgText(12.6, 12.345, 7, QStringLiteral("start"), QStringLiteral("L")),
                  QStringLiteral(
                      "<text x=\"12.3\" y=\"7.0\" font-size=\"12.6\" text-anchor=\"start\" class=\"cd\">L</text>"));
        EXPECT_EQ(fmt1(2.25), QStringLiteral("2,3"));
    }
    EXPECT_EQ(contourPathData({}, [](double x, double y) { return QPointF(x, y); }), QStringLiteral("Z"));
    // The callback maps each point before it is written, here turning y over. The first point
    // becomes M, later ones L, and Z closes the outline.
    EXPECT_EQ(contourPathData({{1, 2}, {3.25, 4}}, [](double x, double y) { return QPointF(x, -y); }),
              QStringLiteral("M1.0,-2.0 L3.3,-4.0 Z"));
    const QString label = bandScaleHtml({{10, QStringLiteral("#000"), QStringLiteral("<&")}}, 0, 10, 5, false, 1);
    EXPECT_TRUE(label.contains(QStringLiteral("&lt;&amp;")));
    EXPECT_FALSE(label.contains(QStringLiteral("<&")));
}

TEST(FigureText, EveryFigureParsesAndKeepsPointNumbersInEveryLanguage)
{
    const Contour2 contour = flattenedBackLeft();
    const MirrorAsymmetry flat = mirrorAsymmetry(contour);
    for (Lang lang : {Lang::Turkish, Lang::English, Lang::Italian}) {
        SCOPED_TRACE(static_cast<int>(lang));
        // Sets the separator that belongs to the language, so a number formatted for readers that
        // slips into a coordinate shows up as a comma.
        const fendral::core::measure::DecimalSeparatorScope separator(decimalPoint(lang));
        ContourFigure figure;
        figure.lines = {{contour, QStringLiteral("#0f766e"), 2.0, true, true}};
        figure.measuredIndex = 0;
        figure.showMarker = true;
        const QStringList fragments{
            contourFigureSvg(figure, lang),
            mirrorContourSvg(contour, flat, lang),
            sliceOverlaySvg({{contour, QStringLiteral("#0f766e"), true, true, QStringLiteral("<&")}}, lang),
        };
        for (const QString& fragment : fragments) {
            EXPECT_EQ(svg::xmlError(fragment), QString());
            svg::expectPointNumbers(fragment);
        }
        const QString scale = bandScaleHtml(cvaiScaleBands(lang), 0, 15, 7.2, true, 9.0);
        EXPECT_EQ(svg::xmlError(scale), QString());
    }
}

TEST(FigureImages, TransparentImageBecomesAWhiteJpeg)
{
    QImage clear(40, 30, QImage::Format_ARGB32);
    // JPEG has no alpha channel, and Qt::transparent has black as its colour. Without a white
    // background the decoded picture would be black.
    clear.fill(Qt::transparent);
    const QString uri = jpegDataUri(clear, 85);
    ASSERT_TRUE(uri.startsWith(QStringLiteral("data:image/jpeg;base64,")));
    QImage decoded;
    // 23 is the length of the prefix checked above, so only the base64 data is decoded.
    ASSERT_TRUE(decoded.loadFromData(QByteArray::fromBase64(uri.mid(23).toLatin1()), "JPEG"));
    EXPECT_GE(decoded.pixelColor(20, 15).lightness(), 250);
    EXPECT_TRUE(jpegDataUri(QImage(), 85).isEmpty());
}

TEST(ReportSliceRows, NearestRowWithinAToleranceAndNewRows)
{
    auto row = [](int level) {
        ScanSlice s;
        s.nominalMm = level;
        return s;
    };
    const QList<ScanSlice> rows{row(40), row(43), row(45)};
    // 43 and 45 are both 1 away from 44, and the earlier row wins.
    const auto nearest = nearestRowWithin(rows, 44, 2);
    ASSERT_TRUE(nearest.has_value());
    // Comparing addresses proves that the result refers to the row in the list and not to a copy,
    // so the list must outlive it.
    EXPECT_EQ(&nearest->get(), &rows[1]);
    EXPECT_FALSE(nearestRowWithin({row(40), row(50)}, 44, 2).has_value());
    // The tolerance is inclusive: 40 is exactly 2 from 42 and counts, but no longer does with a
    // tolerance of 1.
    EXPECT_TRUE(hasRowNear({row(30), row(40)}, 42, 2));
    EXPECT_FALSE(hasRowNear({row(30), row(40)}, 42, 1));
    EXPECT_FALSE(hasRowNear({}, 42, 5));
    MeasuredSlice measured;
    measured.valid = true;
    measured.cutZ = 41.5;
    measured.perimeterMm = 420;
    measured.apMm = 150;
    measured.mlMm = 125;
    measured.diagonal1Mm = 140;
    measured.diagonal2Mm = 135;
    // The nominal level 41 and the real cut height 41.5 go to separate fields, so neither is
    // rounded into the other.
    const ScanSlice made = makeSliceRow(41, measured);
    EXPECT_EQ(made.nominalMm, 41);
    EXPECT_DOUBLE_EQ(made.heightAboveZMinMm, 41.5);
    EXPECT_DOUBLE_EQ(made.circumference, 420);
    EXPECT_DOUBLE_EQ(made.diagonal2, 135);
    EXPECT_DOUBLE_EQ(made.vol + made.q1 + made.q2 + made.q3 + made.q4, 0.0);
}
