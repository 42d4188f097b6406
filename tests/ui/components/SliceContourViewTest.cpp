#include "ui/components/SliceContourView.h"

#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace fendral;
using ui::SliceContourView;

namespace {

constexpr double kPi = 3.14159265358979323846;

class SliceContourViewTest : public ::testing::Test {
protected:
    SliceContourViewTest()
    {
        test::guiApp();
        test::useFreshSettings();
        test::setMeasurementUnit(QStringLiteral("mm"));
        core::Lang::setPublishedLanguage(QStringLiteral("en"));
    }
    ~SliceContourViewTest() override { core::Lang::clearPublishedLanguage(); }

    static QImage painted(SliceContourView& view)
    {
        QImage image(view.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        view.render(&image);
        return image;
    }
};

SliceContourView::Contour ellipse(double halfWidth, double halfDepth, double cx = 0.0, int count = 72)
{
    SliceContourView::Contour contour;
    for (int i = 0; i < count; ++i) {
        const double a = 2.0 * kPi * i / count;
        contour.points.push_back(QPointF(cx + halfWidth * std::cos(a), halfDepth * std::sin(a)));
    }
    contour.color = QColor("#16a34a");
    return contour;
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// How many pixels of the column are near that colour (lines are antialiased).
int pixelsInColumn(const QImage& image, int x, const QColor& colour, int tolerance = 40, int fromY = 0, int toY = -1)
{
    int count = 0;
    for (int y = fromY; y < (toY < 0 ? image.height() : toY); ++y)
        count += near(image.pixelColor(x, y), colour, tolerance) ? 1 : 0;
    return count;
}

// How many pixels of the column are clearly darker than the grid (the midline, antialiased
// over two columns, is at least half its colour in each).
int darkInColumn(const QImage& image, int x)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(x, y);
        count += std::min({c.red(), c.green(), c.blue()}) < 215 ? 1 : 0;
    }
    return count;
}

// How many pixels of the column differ from white.
int tintedInColumn(const QImage& image, int x)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        count += image.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
    return count;
}

} // namespace

TEST_F(SliceContourViewTest, AHeadOfOneHundredByEightyFitsThreeHundredByTwoHundredWithATwentyMillimetreGrid)
{
    const SliceContourView::Fit fit = SliceContourView::fitInto(QSize(300, 200), {ellipse(50.0, 40.0)});
    ASSERT_TRUE(fit.valid);
    EXPECT_NEAR(fit.scale, 2.05, 1e-9) << "min(264 / 100, 164 / 80)";
    EXPECT_DOUBLE_EQ(fit.gridStepMm, 20.0) << "20 * 2.05 >= 24 while 10 * 2.05 < 24";
    EXPECT_NEAR(fit.offsetX, 18.0 + (264.0 - 205.0) / 2.0, 1e-9);
    EXPECT_NEAR(fit.offsetY, 18.0, 1e-9);
    EXPECT_EQ(core::Lang::s("hsd_section_grid_scale").arg(QString::number(2.0, 'g', 3)),
              QStringLiteral("1 square = 2 cm"));
}

TEST_F(SliceContourViewTest, FittingEdgeCases)
{
    EXPECT_FALSE(SliceContourView::fitInto(QSize(300, 200), {}).valid) << "no point";
    EXPECT_FALSE(SliceContourView::fitInto(QSize(36, 200), {ellipse(50.0, 40.0)}).valid) << "no room inside";
    SliceContourView::Contour single;
    single.points = {QPointF(3.0, 4.0)};
    const SliceContourView::Fit one = SliceContourView::fitInto(QSize(300, 200), {single});
    ASSERT_TRUE(one.valid) << "one point still has a bounding box";
    EXPECT_DOUBLE_EQ(one.scale, 1.0);
    EXPECT_DOUBLE_EQ(one.gridStepMm, 25.0) << "the first step of at least 24 px at scale 1";
    // A section so large that no step reaches 24 px.
    const SliceContourView::Fit huge = SliceContourView::fitInto(QSize(60, 60), {ellipse(5000.0, 5000.0)});
    EXPECT_DOUBLE_EQ(huge.gridStepMm, 500.0);
}

TEST_F(SliceContourViewTest, ACurveIsClosedWhenItsEndGapIsAtMostSixMedianSegments)
{
    struct Case {
        const char* what;
        QVector<QPointF> points;
        bool closed;
    };
    QVector<QPointF> arc;
    for (int i = 0; i <= 20; ++i)
        arc.push_back(QPointF(100.0 * std::cos(kPi * i / 20.0), 100.0 * std::sin(kPi * i / 20.0)));
    QVector<QPointF> nearlyClosed;
    for (int i = 0; i < 36; ++i)
        nearlyClosed.push_back(QPointF(100.0 * std::cos(2 * kPi * i / 40.0), 100.0 * std::sin(2 * kPi * i / 40.0)));
    const Case cases[] = {
        {"two points: the gap equals the median", {QPointF(0, 0), QPointF(10, 0)}, true},
        {"a half circle: the gap is about 13 segments", arc, false},
        {"a circle missing four segments: the gap is below six", nearlyClosed, true},
        {"one point", {QPointF(1, 1)}, false},
        {"repeated points: the median is 0", {QPointF(1, 1), QPointF(1, 1), QPointF(1, 1)}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SliceContourView::drawsClosed(c.points), c.closed) << c.what;
}

TEST_F(SliceContourViewTest, TheEmptyViewDrawsTheFixedGridAndNoMidline)
{
    SliceContourView view;
    view.resize(300, 200);
    const QImage image = painted(view);
    EXPECT_EQ(std::max(tintedInColumn(image, 27), tintedInColumn(image, 28)), 200) << "a full-height line at x = 28";
    EXPECT_EQ(std::max(tintedInColumn(image, 55), tintedInColumn(image, 56)), 200);
    EXPECT_LE(tintedInColumn(image, 70), 14) << "between the lines only the seven horizontal ones cross";
    EXPECT_EQ(pixelsInColumn(image, 150, QColor("#64748b"), 40, 40, 160), 0) << "no midline between the labels";
}

TEST_F(SliceContourViewTest, TheMidlineSitsAtZeroOrHalfwayAndTheCurveIsDrawnInItsColour)
{
    SliceContourView view;
    view.resize(300, 200);
    // A centred head: the midline at x = 0, the middle of the fitted drawing.
    view.setContours({ellipse(50.0, 40.0)});
    QImage image = painted(view);
    const int centre = static_cast<int>(std::lround(18.0 + 29.5 + 50.0 * 2.05));
    EXPECT_GT(std::max(darkInColumn(image, centre), darkInColumn(image, centre - 1)), 100)
        << "a dashed line down the middle";
    EXPECT_LT(darkInColumn(image, centre - 20), 20) << "and not beside it";
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            green += near(image.pixelColor(x, y), QColor("#16a34a"), 30) ? 1 : 0;
    EXPECT_GT(green, 300) << "the section's outline";

    // All at x > 0: the midline halfway between 100 and 200, still the middle of the drawing.
    view.setContours({ellipse(50.0, 40.0, 150.0)});
    image = painted(view);
    EXPECT_GT(std::max(darkInColumn(image, centre), darkInColumn(image, centre - 1)), 100);
}

TEST_F(SliceContourViewTest, DarkModeRepaintsOnlyOnAChange)
{
    SliceContourView view;
    view.resize(300, 200);
    const int before = view.paintRequests();
    view.setDarkMode(true);
    view.setDarkMode(true);
    EXPECT_EQ(view.paintRequests(), before + 1);
    EXPECT_EQ(painted(view).pixelColor(40, 100), QColor("#0f172a"));
}
