#include "ui/components/CurveEditorWidget.h"

#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"
#include "ui/UiTestSupport.h"
#include "ui/components/CurvePlotGeometry.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using namespace fendral;
using namespace fendral::ui;

namespace {

const QColor kCurveBlue(46, 125, 214);
const QColor kDraggedOrange(250, 160, 50);

BendingCurve curveThrough(std::vector<BendingCurve::Point> points, bool periodic = false, double minValue = 0.0,
                          double maxValue = 1.0)
{
    BendingCurve curve;
    curve.points = std::move(points);
    curve.periodic = periodic;
    curve.minValue = minValue;
    curve.maxValue = maxValue;
    return curve;
}

class CurveEditorWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        QLocale::setDefault(fendral::core::measure::localeForLanguage("en"));
        editor = std::make_unique<CurveEditorWidget>();
        editor->resize(320, 160);
        changes = std::make_unique<QSignalSpy>(editor.get(), &CurveEditorWidget::curveChanged);
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    QRectF plot() const { return curveplot::plotRect(editor->size()); }
    QPointF at(double x, double y) const { return curveplot::curveToWidget(editor->curve(), plot(), x, y); }

    void mouse(QEvent::Type type, const QPointF& position, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, position, editor->mapToGlobal(position), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(editor.get(), &event);
    }
    void press(const QPointF& p, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonPress, p, b, b); }
    void release(const QPointF& p, Qt::MouseButton b = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton);
    }
    void moveTo(const QPointF& p) { mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void click(const QPointF& p, Qt::MouseButton b = Qt::LeftButton)
    {
        press(p, b);
        release(p, b);
    }

    std::unique_ptr<CurveEditorWidget> editor;
    std::unique_ptr<QSignalSpy> changes;
};

QColor pixel(const QImage& image, const QPointF& p)
{
    return image.pixelColor(static_cast<int>(p.x()), static_cast<int>(p.y()));
}

} // namespace

TEST_F(CurveEditorWidgetTest, NewEditorShowsAFlatLineAlongThePlotBottom)
{
    const BendingCurve& curve = editor->curve();
    EXPECT_DOUBLE_EQ(curve.minValue, 0.0);
    EXPECT_DOUBLE_EQ(curve.maxValue, 1.0);
    EXPECT_FALSE(curve.periodic);
    ASSERT_EQ(curve.points.size(), 2u);
    EXPECT_EQ(editor->minimumSize(), QSize(260, 140));
    EXPECT_EQ(editor->sizeHint(), QSize(320, 160));
    EXPECT_TRUE(editor->hasMouseTracking());
    EXPECT_EQ(curveplot::valueLabels(curve.minValue, curve.maxValue, false).first(), "1.0");
    EXPECT_EQ(curveplot::valueLabels(curve.minValue, curve.maxValue, false).last(), "0.0");

    const QImage image = editor->grab().toImage();
    EXPECT_EQ(pixel(image, plot().bottomLeft()), QColor(Qt::white)) << "control point at the lower left corner";
    EXPECT_EQ(pixel(image, plot().bottomRight() - QPointF(1, 1)), QColor(Qt::white));
    EXPECT_EQ(pixel(image, QPointF(150, plot().bottom() - 1)), kCurveBlue) << "curve on the bottom edge";
    EXPECT_EQ(pixel(image, QPointF(150, 70)), QColor(245, 246, 250)) << "background between grid lines";
    EXPECT_EQ(changes->count(), 0);
}

TEST_F(CurveEditorWidgetTest, SetControlPointsKeepsTwoPointsAndStaysQuiet)
{
    editor->setControlPoints(curveThrough({}, false, 2.0, 5.0));
    ASSERT_EQ(editor->curve().points.size(), 2u);
    EXPECT_DOUBLE_EQ(editor->curve().valueAt(0.5), 2.0);
    EXPECT_DOUBLE_EQ(editor->curve().points.back().x, 1.0);

    editor->setControlPoints(curveThrough({{0.3, 4.0}}, true, 2.0, 5.0));
    ASSERT_EQ(editor->curve().points.size(), 2u);
    EXPECT_DOUBLE_EQ(editor->curve().points.front().x, 0.0);
    EXPECT_DOUBLE_EQ(editor->curve().points.back().x, 1.0);
    EXPECT_DOUBLE_EQ(editor->curve().valueAt(0.7), 4.0);
    EXPECT_TRUE(editor->curve().periodic);

    editor->setControlPoints(curveThrough({{1.0, 4.0}, {0.5, 9.0}, {0.0, 2.0}}, true, 0.0, 5.0));
    const auto& points = editor->curve().points;
    EXPECT_DOUBLE_EQ(points[1].y, 5.0) << "limited";
    EXPECT_DOUBLE_EQ(points.front().y, 3.0) << "periodic ends joined";
    EXPECT_DOUBLE_EQ(points.back().y, 3.0);
    EXPECT_EQ(changes->count(), 0);
}

TEST_F(CurveEditorWidgetTest, ClickingOutsideThePlotAddsAPointOnItsEdge)
{
    click(QPointF(176, 155));
    EXPECT_EQ(changes->count(), 1);
    ASSERT_EQ(editor->curve().points.size(), 3u);
    EXPECT_DOUBLE_EQ(editor->curve().points[1].x, 0.5);
    EXPECT_DOUBLE_EQ(editor->curve().points[1].y, 0.0) << "below the plot is the minimum value";

    click(QPointF(316, 81));
    EXPECT_EQ(changes->count(), 2);
    ASSERT_EQ(editor->curve().points.size(), 4u);
    EXPECT_DOUBLE_EQ(editor->curve().points[2].x, 1.0);
    EXPECT_DOUBLE_EQ(editor->curve().points[3].x, 1.0);
    EXPECT_NEAR(std::max(editor->curve().points[2].y, editor->curve().points[3].y), 0.5, 1e-12);
    EXPECT_EQ(editor->dragIndex(), -1);
}

TEST_F(CurveEditorWidgetTest, RightClickDeletesOnlyWhereTwoPointsAndPeriodicEndsRemain)
{
    click(at(0.0, 0.0), Qt::RightButton);
    click(at(1.0, 0.0), Qt::RightButton);
    EXPECT_EQ(editor->curve().points.size(), 2u);
    EXPECT_EQ(changes->count(), 0);

    editor->setControlPoints(curveThrough({{0.0, 0.5}, {0.5, 0.8}, {1.0, 0.5}}, true));
    click(at(0.0, 0.5), Qt::RightButton);
    click(at(1.0, 0.5), Qt::RightButton);
    EXPECT_EQ(editor->curve().points.size(), 3u);
    click(QPointF(100, 100), Qt::RightButton);
    EXPECT_EQ(editor->curve().points.size(), 3u) << "right click off the points";
    EXPECT_EQ(changes->count(), 0);
    click(at(0.5, 0.8), Qt::RightButton);
    ASSERT_EQ(editor->curve().points.size(), 2u);
    EXPECT_EQ(changes->count(), 1);

    editor->setControlPoints(curveThrough({{0.0, 0.5}, {0.5, 0.8}, {1.0, 0.5}}));
    click(at(0.0, 0.5), Qt::RightButton);
    EXPECT_EQ(editor->curve().points.size(), 2u) << "the ends of an open curve may go";
    EXPECT_DOUBLE_EQ(editor->curve().points.front().x, 0.5);
}

TEST_F(CurveEditorWidgetTest, DragMovesAPointBetweenItsNeighbours)
{
    editor->setControlPoints(curveThrough({{0.0, 0.0}, {0.3, 0.5}, {0.6, 0.5}, {1.0, 0.0}}));
    press(at(0.3, 0.5));
    EXPECT_EQ(editor->dragIndex(), 1);
    EXPECT_EQ(pixel(editor->grab().toImage(), at(0.3, 0.5)), kDraggedOrange);
    EXPECT_EQ(changes->count(), 0);

    moveTo(at(0.2, 0.9));
    EXPECT_NEAR(editor->curve().points[1].x, 0.2, 1e-12);
    EXPECT_NEAR(editor->curve().points[1].y, 0.9, 1e-12);
    moveTo(at(0.9, 2.0));
    EXPECT_DOUBLE_EQ(editor->curve().points[1].x, 0.6 - 1e-4) << "stops short of the next point";
    EXPECT_DOUBLE_EQ(editor->curve().points[1].y, 1.0) << "limited to the maximum";
    EXPECT_EQ(changes->count(), 2);

    release(at(0.9, 1.0));
    EXPECT_EQ(editor->dragIndex(), -1);
    EXPECT_EQ(changes->count(), 3) << "the release reports the finished drag once more";
    moveTo(at(0.1, 0.1));
    EXPECT_EQ(changes->count(), 3) << "moves without a drag change nothing";

    press(at(0.0, 0.0));
    release(at(0.0, 0.0));
    EXPECT_EQ(changes->count(), 3) << "a press and release without a move is no edit";
}

TEST_F(CurveEditorWidgetTest, DraggingAPeriodicEndMovesBothEndValues)
{
    editor->setControlPoints(curveThrough({{0.0, 0.2}, {0.5, 0.5}, {1.0, 0.2}}, true));
    press(at(1.0, 0.2));
    moveTo(at(0.7, 0.8));
    const auto& points = editor->curve().points;
    EXPECT_DOUBLE_EQ(points.back().x, 1.0) << "periodic ends keep their position";
    EXPECT_NEAR(points.back().y, 0.5, 1e-12) << "mean of the pointer and the opposite end";
    EXPECT_NEAR(points.front().y, 0.5, 1e-12);
}

TEST_F(CurveEditorWidgetTest, DragSurvivesCurveChangesUnderIt)
{
    editor->setControlPoints(curveThrough({{0.0, 0.0}, {0.3, 0.5}, {0.6, 0.5}, {1.0, 0.0}}));
    press(at(0.6, 0.5));
    ASSERT_EQ(editor->dragIndex(), 2);
    mouse(QEvent::MouseButtonPress, at(0.3, 0.5), Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    ASSERT_EQ(editor->curve().points.size(), 3u);
    moveTo(at(0.7, 0.9));
    EXPECT_NEAR(editor->curve().points[1].x, 0.7, 1e-12) << "the grabbed point follows, not its new neighbour";
    EXPECT_NEAR(editor->curve().points[1].y, 0.9, 1e-12);

    release(at(0.7, 0.9));

    editor->setControlPoints(curveThrough({{0.0, 0.0}, {0.3, 0.5}, {0.6, 0.5}, {1.0, 0.0}}));
    press(at(1.0, 0.0));
    ASSERT_EQ(editor->dragIndex(), 3);
    editor->setControlPoints(curveThrough({{0.0, 0.0}, {1.0, 0.0}}));
    EXPECT_EQ(editor->dragIndex(), 3) << "replacing the curve keeps the drag";
    const int before = changes->count();
    moveTo(at(0.5, 0.5));
    EXPECT_DOUBLE_EQ(editor->curve().points[0].y, 0.0);
    EXPECT_DOUBLE_EQ(editor->curve().points[1].y, 0.0);
    EXPECT_EQ(changes->count(), before + 1) << "a stale drag index changes nothing but still reports";
    release(at(0.5, 0.5));
    EXPECT_EQ(editor->dragIndex(), -1);
    EXPECT_EQ(changes->count(), before + 2);
}

TEST_F(CurveEditorWidgetTest, CrowdedNeighboursNeverLetADraggedPointChangeOrder)
{
    editor->setControlPoints(curveThrough({{0.0, 0.0}, {0.5, 0.2}, {0.5, 0.5}, {0.5, 0.8}, {1.0, 0.0}}));
    editor->resize(2000, 2000);
    const BendingCurve::Point middle = editor->curve().points[2];
    press(at(middle.x, middle.y));
    ASSERT_EQ(editor->dragIndex(), 2);
    moveTo(at(0.9, 0.5));
    const auto& points = editor->curve().points;
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_LE(points[i - 1].x, points[i].x) << i;
}

TEST_F(CurveEditorWidgetTest, DoubleClickInTheMarginResetsToAFlatLine)
{
    editor->setControlPoints(curveThrough({{0.0, 0.3}, {0.5, 0.9}, {1.0, 0.1}}));
    mouse(QEvent::MouseButtonDblClick, at(0.5, 0.9), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(editor->curve().points.size(), 3u);
    EXPECT_EQ(changes->count(), 0);

    mouse(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(changes->count(), 1);
    ASSERT_EQ(editor->curve().points.size(), 2u);
    EXPECT_DOUBLE_EQ(editor->curve().valueAt(0.6), 0.3) << "flat at the first point's value";
}

TEST_F(CurveEditorWidgetTest, ResetCurveLimitsTheValueAndKeepsRangeAndPeriodicFlag)
{
    editor->setControlPoints(curveThrough({{0.0, 3.0}, {0.5, 4.0}, {1.0, 3.0}}, true, 2.0, 5.0));
    editor->resetCurve(9.0);
    EXPECT_EQ(changes->count(), 1);
    const BendingCurve& curve = editor->curve();
    ASSERT_EQ(curve.points.size(), 2u);
    EXPECT_DOUBLE_EQ(curve.points.front().y, 5.0);
    EXPECT_DOUBLE_EQ(curve.points.back().y, 5.0);
    EXPECT_TRUE(curve.periodic);
    EXPECT_DOUBLE_EQ(curve.minValue, 2.0);
    EXPECT_DOUBLE_EQ(curve.maxValue, 5.0);
}

TEST_F(CurveEditorWidgetTest, FollowingTheUnitRepaintsOnEveryUnitChange)
{
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    editor->installEventFilter(&counter);
    editor->setTitle("Profile");
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get(), 30000));
    ASSERT_TRUE(fendral::test::waitUntil([&] { return counter.paints > 0; }));

    editor->setFollowsUnit(true);
    editor->setFollowsUnit(true);
    QCoreApplication::processEvents();
    int before = counter.paints;
    fendral::test::setMeasurementUnit("in");
    fendral::core::measure::notifyUnitChanged();
    EXPECT_TRUE(fendral::test::waitUntil([&] { return counter.paints > before; }, 30000));
    EXPECT_TRUE(editor->followsUnit());
    EXPECT_EQ(editor->title(), "Profile");
    EXPECT_EQ(changes->count(), 0);
}
