#include "ui/components/CurvePlotGeometry.h"

#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace fendral;
using namespace fendral::ui;

namespace {

const QSize kWidgetSize(320, 160);

} // namespace

TEST(CurvePlotGeometryTest, PlotRectangleKeepsTheMargins)
{
    EXPECT_EQ(curveplot::plotRect(kWidgetSize), QRectF(44, 24, 264, 114));
    EXPECT_EQ(curveplot::plotRect(QSize(260, 140)), QRectF(44, 24, 204, 94));
}

TEST(CurvePlotGeometryTest, MappingRoundTripsInsideAndClampsOutside)
{
    const BendingCurve curve = BendingCurve::flat(2.0, 2.0, 5.0, false);
    const QRectF plot = curveplot::plotRect(kWidgetSize);

    EXPECT_EQ(curveplot::curveToWidget(curve, plot, 0.0, 2.0), plot.bottomLeft());
    EXPECT_EQ(curveplot::curveToWidget(curve, plot, 1.0, 5.0), plot.topRight());
    const auto inside = curveplot::widgetToCurve(curve, plot, curveplot::curveToWidget(curve, plot, 0.3, 4.1));
    ASSERT_TRUE(inside);
    EXPECT_NEAR(inside->x, 0.3, 1e-12);
    EXPECT_NEAR(inside->y, 4.1, 1e-12);

    const auto belowAndLeft = curveplot::widgetToCurve(curve, plot, QPointF(3, 158));
    ASSERT_TRUE(belowAndLeft);
    EXPECT_DOUBLE_EQ(belowAndLeft->x, 0.0);
    EXPECT_DOUBLE_EQ(belowAndLeft->y, 2.0);
    const auto aboveAndRight = curveplot::widgetToCurve(curve, plot, QPointF(318, 2));
    ASSERT_TRUE(aboveAndRight);
    EXPECT_DOUBLE_EQ(aboveAndRight->x, 1.0);
    EXPECT_DOUBLE_EQ(aboveAndRight->y, 5.0);

    EXPECT_FALSE(curveplot::widgetToCurve(curve, curveplot::plotRect(QSize(57, 160)), QPointF(44, 50)))
        << "a plot 1 pixel wide maps nothing";
    EXPECT_FALSE(curveplot::widgetToCurve(curve, curveplot::plotRect(QSize(320, 47)), QPointF(100, 24)));
}

TEST(CurvePlotGeometryTest, EqualLimitsDoNotDivideByZero)
{
    const BendingCurve curve = BendingCurve::flat(3.0, 3.0, 3.0, false);
    const QRectF plot = curveplot::plotRect(kWidgetSize);
    EXPECT_DOUBLE_EQ(curveplot::valueSpan(curve), 1e-9);
    EXPECT_EQ(curveplot::curveToWidget(curve, plot, 0.5, 3.0), QPointF(176, 138));
    const auto mapped = curveplot::widgetToCurve(curve, plot, QPointF(176, 40));
    ASSERT_TRUE(mapped);
    EXPECT_DOUBLE_EQ(mapped->y, 3.0);
}

TEST(CurvePlotGeometryTest, CurvePathSamplesOnePointPerPixel)
{
    const std::pair<double, int> counts[] = {{10.0, 64}, {64.9, 64}, {65.0, 65}, {264.7, 264}};
    for (const auto& [width, expected] : counts)
        EXPECT_EQ(curveplot::sampleCount(width), expected) << width;

    BendingCurve ramp = BendingCurve::flat(0.0, 0.0, 1.0, false);
    ramp.points.back().y = 1.0;
    const QRectF plot = curveplot::plotRect(kWidgetSize);
    const QPolygonF path = curveplot::curvePath(ramp, plot);
    ASSERT_EQ(path.size(), 265);
    EXPECT_EQ(path.first(), plot.bottomLeft());
    EXPECT_EQ(path.last(), plot.topRight());
    EXPECT_NEAR(path.at(132).y(), plot.center().y(), 1e-9);
}

TEST(CurvePlotGeometryTest, ValueLabelsFollowTheUnitOnlyWhenAsked)
{
    fendral::test::coreApp();
    fendral::test::useFreshSettings();
    QLocale::setDefault(fendral::core::measure::localeForLanguage("en"));
    const QStringList plain = {"100.0", "75.0", "50.0", "25.0", "0.0"};

    fendral::test::setMeasurementUnit("mm");
    EXPECT_EQ(curveplot::valueLabels(0, 100, true), plain);
    fendral::test::setMeasurementUnit("in");
    EXPECT_EQ(curveplot::valueLabels(0, 100, true), QStringList({"3.94", "2.95", "1.97", "0.98", "0.00"}));
    EXPECT_EQ(curveplot::valueLabels(0, 100, false), plain);

    QLocale::setDefault(fendral::core::measure::localeForLanguage("tr"));
    EXPECT_EQ(curveplot::valueLabels(0, 100, true).first(), "3,94");
    EXPECT_EQ(curveplot::valueLabels(0, 100, false), plain) << "plain labels always use '.'";
    EXPECT_EQ(curveplot::positionLabels(), QStringList({"0.00", "0.25", "0.50", "0.75", "1.00"}));
    QLocale::setDefault(QLocale::c());
}
