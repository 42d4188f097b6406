/*
 * Checks how index loops become polygons, how contours are smoothed, and how a pattern is painted
 * onto a page image at true print scale. The render tests build rectangles in millimetres with y
 * up, render them and read single pixels back. patternTestPixel works out the page mapping
 * independently of the renderer, so a change of margin, scale or y direction shows up as a wrong
 * colour. Refused patterns must give a null image together with an error key.
 */
#include "tools/shellfeatures/flatten/PatternImage.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QColor>

using namespace fendral;
using namespace fendral::tools::shellfeatures;
using fendral::geometry::shellfeatures::FlatPoint;

namespace {

QPolygonF patternTestRectangle(double x0, double y0, double width, double height)
{
    return QPolygonF(
        {QPointF(x0, y0), QPointF(x0 + width, y0), QPointF(x0 + width, y0 + height), QPointF(x0, y0 + height)});
}

// A closed square of `side` mm, `perSide` points per side, corner first.
QPolygonF patternTestDenseSquare(double side, int perSide)
{
    QPolygonF square;
    const QPointF corners[4] = {{0, 0}, {side, 0}, {side, side}, {0, side}};
    // Each side stops one step before the next corner, because i / perSide stays below 1, so no
    // corner is added twice. With side 20 and perSide 40 the points are 0.5 mm apart, the corners
    // sit at indices 0, 40, 80 and 120, and index 20 is (10, 0).
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < perSide; ++i)
            square.append(corners[c] + (corners[(c + 1) % 4] - corners[c]) * (double(i) / perSide));
    return square;
}

// Pixel of a layout point (mm, y up) in an image of the given options and bounding box.
QPoint patternTestPixel(QPointF mm, const QRectF& bounds, const PatternRenderOptions& options)
{
    const double k = options.dpi / 25.4;
    // Image rows count downwards, so y is measured from bounds.bottom(), the largest y of the
    // layout. With bounds from (-40, 5) to (60, 55), a 10 mm margin and 300 DPI (11.81 pixels per
    // mm), the point (-30, 45) lands on pixel (236, 236).
    return QPoint(int((mm.x() - bounds.left() + options.marginMm) * k),
                  int((bounds.bottom() - mm.y() + options.marginMm) * k));
}

} // namespace

TEST(PatternImage, LoopsBecomePolygonsSkippingIndicesOutsideTheLayout)
{
    const std::vector<FlatPoint> layout{{0, 0}, {1, 0}, {1, 1}};
    // Of three layout points, -1 and 3 are out of range and dropped; 2, 0 and 1 stay in loop
    // order.
    EXPECT_EQ(loopToPolygon({2, -1, 0, 3, 1}, layout), QPolygonF({QPointF(1, 1), QPointF(0, 0), QPointF(1, 0)}));
    EXPECT_TRUE(loopToPolygon({}, layout).isEmpty());
}

TEST(PatternImage, SmoothingRoundsCornersWithinTheShiftAndLeavesShortOrUnshiftedPolygons)
{
    const QPolygonF square = patternTestDenseSquare(20.0, 40);
    const QPolygonF seven = patternTestDenseSquare(20.0, 2).mid(0, 7);
    const QList<QPolygonF> smoothed = smoothContours({square, seven}, 0.4);
    ASSERT_EQ(smoothed.size(), 2);
    EXPECT_EQ(smoothed[1], seven);
    ASSERT_EQ(smoothed[0].size(), square.size());
    double largestShift = 0.0;
    for (int i = 0; i < square.size(); ++i) {
        const QPointF d = smoothed[0][i] - square[i];
        largestShift = std::max(largestShift, std::hypot(d.x(), d.y()));
    }
    EXPECT_LE(largestShift, 0.4 + 1e-12);
    // The corner moves inwards by the full allowance; a point mid-side does not move.
    const QPointF corner = smoothed[0][0];
    // The corner starts at (0, 0), so its new position is also its shift.
    EXPECT_NEAR(std::hypot(corner.x(), corner.y()), 0.4, 1e-9);
    EXPECT_GT(corner.x(), 0.0);
    EXPECT_GT(corner.y(), 0.0);
    EXPECT_NEAR(smoothed[0][20].y(), 0.0, 1e-12);
    EXPECT_EQ(smoothContours({square}, 0.0).front(), square);
}

TEST(PatternImage, RendersAtTrueScaleWithHolesLeftWhite)
{
    test::guiApp();
    PatternRenderOptions options;
    options.dpi = 300.0;
    options.marginMm = 10.0;
    options.lineWidthMm = 0.5;
    options.caption = QStringLiteral("100 x 50");
    const QPolygonF outline = patternTestRectangle(-40.0, 5.0, 100.0, 50.0);
    const QPolygonF hole = patternTestRectangle(0.0, 20.0, 20.0, 20.0);
    const PatternRenderResult result = renderPatternImage({outline, hole}, options);
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    const QImage& image = result.image;
    // Sizes round up: (100 + 2 x 10) mm is 1417.3 pixels, and (50 + 2 x 10 + 22) mm is 1086.6,
    // where the 22 mm are a strip below the outline. 300 DPI over 0.0254 m gives 11811 dots per
    // metre.
    EXPECT_EQ(image.size(), QSize(1418, 1087));
    EXPECT_EQ(image.dotsPerMeterX(), 11811);
    EXPECT_EQ(image.dotsPerMeterY(), 11811);

    const QRectF bounds = outline.boundingRect();
    // Three samples away from any stroke: inside the outline, in the middle of the hole, and in
    // the margin 5 mm left of the outline.
    EXPECT_EQ(QColor(image.pixel(patternTestPixel({-30.0, 45.0}, bounds, options))), QColor(239, 242, 246));
    EXPECT_EQ(QColor(image.pixel(patternTestPixel({10.0, 30.0}, bounds, options))), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(patternTestPixel({-45.0, 30.0}, bounds, options))), QColor(Qt::white));
    // The contour of the hole is stroked: dark on its left side, 10 mm from the outline's left.
    const QPoint holeEdge = patternTestPixel({0.0, 30.0}, bounds, options);
    EXPECT_LT(qGray(image.pixel(holeEdge)), 100);
    // The scale bar's base line 8 mm below the outline area, 20 mm from its left end.
    const double k = 300.0 / 25.4;
    EXPECT_LT(qGray(image.pixel(int((10.0 + 20.0) * k), int((50.0 + 20.0 + 8.0) * k))), 100);
}

TEST(PatternImage, WithoutAMarginTheOutlineTouchesTheLeftAndTopEdges)
{
    test::guiApp();
    PatternRenderOptions options;
    options.marginMm = 0.0;
    options.inchScaleBar = true;
    const PatternRenderResult result = renderPatternImage({patternTestRectangle(0, 0, 30, 20)}, options);
    ASSERT_FALSE(result.image.isNull());
    // Without a margin the contour runs along the image border, where part of its stroke falls
    // outside, so the limit is looser than in the test above.
    EXPECT_LT(qGray(result.image.pixel(0, 50)), 128);
    EXPECT_LT(qGray(result.image.pixel(50, 0)), 128);
}

TEST(PatternImage, RefusesEmptyDegenerateAndOversizedPatterns)
{
    test::guiApp();
    PatternRenderOptions options;
    struct Case {
        const char* name;
        QList<QPolygonF> polygons;
        const char* error;
    };
    const std::vector<Case> cases{
        {"no polygon", {}, "empty"},
        {"outline of two points", {QPolygonF({QPointF(0, 0), QPointF(5, 5)})}, "empty"},
        {"zero height", {QPolygonF({QPointF(0, 0), QPointF(5, 0), QPointF(9, 0)})}, "degenerate"},
        {"wider than 1.69 m at 300 DPI", {patternTestRectangle(0, 0, 1700.0, 100.0)}, "too_large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The default options apply 300 DPI and 10 mm margins, so the widest case would need 1720
        // mm, or 20315 pixels.
        const PatternRenderResult result = renderPatternImage(c.polygons, options);
        EXPECT_TRUE(result.image.isNull());
        EXPECT_EQ(result.error, QString::fromLatin1(c.error));
    }
    // Holes of two points or one are not drawn but widen the page.
    const QPolygonF outline = patternTestRectangle(0, 0, 30, 20);
    const QPolygonF stray({QPointF(40, 10), QPointF(41, 10)});
    const QPolygonF dot({QPointF(10, -5)});
    const PatternRenderResult wider = renderPatternImage({outline, stray, dot}, options);
    const PatternRenderResult plain = renderPatternImage({outline}, options);
    // The stray piece reaches x = 41 and the dot y = -5, so the page covers 41 x 25 mm instead of
    // 30 x 20.
    EXPECT_EQ(wider.image.width(), int(std::ceil(300.0 / 25.4 * (41.0 + 20.0))));
    EXPECT_EQ(wider.image.height(), int(std::ceil(300.0 / 25.4 * (25.0 + 20.0 + 22.0))));
    EXPECT_EQ(plain.image.height(), int(std::ceil(300.0 / 25.4 * (20.0 + 20.0 + 22.0))));
}
