#include "ui/panels/scoliosis/ScoliosisBraceMapWidget.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace fendral::scoliosis;
using fendral::scoliosis::ui::ScoliosisBraceMapWidget;

namespace brace_map {

// A torso 600 mm high (700 to 1300), radius 150 everywhere, trim lines at 1200 and 800.
BraceMapDataPtr torsoMap(float deviation = 0.0f)
{
    auto data = std::make_shared<BraceMapData>();
    data->valid = true;
    for (UnrolledGrid* g : {&data->deviation, &data->anatomy}) {
        g->columns = 72;
        g->rows = 60;
        g->zMin = 700;
        g->zMax = 1300;
        g->values.assign(72 * 60, deviation);
    }
    data->rowRadius.assign(60, 150.0);
    for (int level = 0; level < kBraceMapLevelCount; ++level)
        data->levelHeights[std::size_t(level)] = 1280.0 - 25.0 * level;
    data->landmarkHeights[static_cast<int>(BraceMapLandmark::Asis)] = 760.0;
    data->baseTrim.upper.fill(1200.0);
    data->baseTrim.lower.fill(800.0);
    return data;
}

BracePad pad(double angle, double width, double height)
{
    BracePad p;
    p.angle = angle;
    p.width = width;
    p.height = height;
    return p;
}

struct Map {
    explicit Map(int mode, std::vector<BracePad> pads = {}, BraceMapDataPtr data = torsoMap())
        : widget(mode, nullptr)
    {
        widget.resize(400, 500);
        widget.setMapData(data);
        BraceDesign design;
        design.valid = true;
        design.opening.type = 0;
        design.pads = std::move(pads);
        widget.setDesign(design, QVector<double>(int(design.pads.size()), 1000.0), {});
        widget.show();
    }
    QPoint at(double mapAngle, double z) const { return widget.mapToPixel(mapAngle, z).toPoint(); }
    ScoliosisBraceMapWidget widget;
};

class BraceMapTest : public ::testing::Test {
protected:
    void SetUp() override { fendral::test::guiApp(); }
};

TEST_F(BraceMapTest, HeightFollowsTheTorsoCircumference)
{
    Map map(ScoliosisBraceMapWidget::Pads);
    EXPECT_EQ(map.widget.heightForWidth(400), 267) << "trunc(600 * 358 / 942.48 + 40)";
    ScoliosisBraceMapWidget empty(ScoliosisBraceMapWidget::Pads, nullptr);
    EXPECT_EQ(empty.heightForWidth(400), 260) << "229 without data, clamped to 260";
}

TEST_F(BraceMapTest, AFrontPadIsPickedOnEitherEdgeAndTheSmallerOfTwoOverlappingWins)
{
    Map map(ScoliosisBraceMapWidget::Pads, {pad(90, 100, 80), pad(-90, 200, 200), pad(-90, 60, 60)});
    const QRectF plot = map.widget.plotRect();
    const double y = map.widget.mapToPixel(0, 1000).y();
    EXPECT_EQ(map.widget.padAt({plot.left() + 2, y}), 0) << "left edge";
    EXPECT_EQ(map.widget.padAt({plot.right() - 2, y}), 0) << "right edge";
    EXPECT_EQ(map.widget.padAt(map.at(0, 1000)), 2) << "the small pad inside the large one";
    EXPECT_EQ(map.widget.padAt(map.at(0, 1080)), 1) << "only the large pad";
    EXPECT_EQ(map.widget.padAt(map.at(-90, 1000)), -1);
}

TEST_F(BraceMapTest, PressesSelectMoveAndLeaveAClickWithoutMovementUncommitted)
{
    Map map(ScoliosisBraceMapWidget::Pads, {pad(-90, 100, 80)});
    QSignalSpy selected(&map.widget, &ScoliosisBraceMapWidget::padSelected);
    QSignalSpy moved(&map.widget, &ScoliosisBraceMapWidget::padMoved);
    QTest::mouseClick(&map.widget, Qt::LeftButton, {}, map.at(0, 1000));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 0);
    EXPECT_EQ(moved.size(), 0) << "a click is not a move";

    QTest::mousePress(&map.widget, Qt::LeftButton, {}, map.at(0, 1000));
    QTest::mouseMove(&map.widget, map.at(20, 1050));
    QTest::mouseRelease(&map.widget, Qt::LeftButton, {}, map.at(20, 1050));
    ASSERT_EQ(moved.size(), 2);
    EXPECT_FALSE(moved.at(0).at(3).toBool());
    EXPECT_TRUE(moved.at(1).at(3).toBool());
    EXPECT_NEAR(moved.at(1).at(1).toDouble(), -70.0, 1.5) << "20 map degrees to the right";
    EXPECT_NEAR(moved.at(1).at(2).toDouble(), 50.0, 2.0);
    EXPECT_EQ(selected.size(), 1) << "the pad was already selected";

    QTest::mouseClick(&map.widget, Qt::LeftButton, {}, map.at(-120, 900));
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(selected.at(1).at(0).toInt(), -1) << "empty space clears the selection";
}

TEST_F(BraceMapTest, ResizingStaysWithinTwentyAndThreeHundredMillimetres)
{
    Map map(ScoliosisBraceMapWidget::Pads, {pad(-90, 100, 80)});
    map.widget.setSelectedPad(0);
    QSignalSpy resized(&map.widget, &ScoliosisBraceMapWidget::padResized);
    const QPoint handle = map.widget.padHandlePoint(0).toPoint();
    QTest::mousePress(&map.widget, Qt::LeftButton, {}, handle);
    QTest::mouseMove(&map.widget, map.at(0, 1000));
    ASSERT_EQ(resized.size(), 1);
    EXPECT_DOUBLE_EQ(resized.at(0).at(1).toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(resized.at(0).at(2).toDouble(), 20.0);
    QTest::mouseMove(&map.widget, map.at(170, 1290));
    QTest::mouseRelease(&map.widget, Qt::LeftButton, {}, map.at(170, 1290));
    ASSERT_EQ(resized.size(), 3);
    EXPECT_DOUBLE_EQ(resized.at(2).at(1).toDouble(), 300.0);
    EXPECT_DOUBLE_EQ(resized.at(2).at(2).toDouble(), 300.0);
    EXPECT_TRUE(resized.at(2).at(3).toBool());
}

TEST_F(BraceMapTest, ATrimPointDraggedFarUpReportsTheLimitAndOneCommit)
{
    Map map(ScoliosisBraceMapWidget::Trim);
    QSignalSpy offsets(&map.widget, &ScoliosisBraceMapWidget::trimOffsetChanged);
    const QPoint upperRight = map.widget.trimPoint(0, true).toPoint();
    QTest::mousePress(&map.widget, Qt::LeftButton, {}, upperRight);
    // 200 mm above the base lies above the plot; the drag keeps following the mouse there.
    const QPoint above(upperRight.x(), map.at(90, 1400).y());
    QTest::mouseMove(&map.widget, above);
    QTest::mouseRelease(&map.widget, Qt::LeftButton, {}, above);
    ASSERT_EQ(offsets.size(), 2);
    EXPECT_EQ(offsets.at(1).at(0).toInt(), 0);
    EXPECT_TRUE(offsets.at(1).at(1).toBool());
    EXPECT_DOUBLE_EQ(offsets.at(1).at(2).toDouble(), 120.0) << "a drag 200 mm and more above the base";
    EXPECT_TRUE(offsets.at(1).at(3).toBool());
    EXPECT_DOUBLE_EQ(map.widget.design().trim.upperOffsets[0], 120.0);
    EXPECT_DOUBLE_EQ(map.widget.design().trim.lowerOffsets[0], 0.0);

    // Back to where it started: previews, but no commit of an unchanged offset.
    const QPoint lower = map.widget.trimPoint(3, false).toPoint();
    const QPoint raised = lower + QPoint(0, -30);
    QTest::mousePress(&map.widget, Qt::LeftButton, {}, lower);
    QTest::mouseMove(&map.widget, raised);
    QTest::mouseRelease(&map.widget, Qt::LeftButton, {}, raised);
    offsets.clear();
    QTest::mousePress(&map.widget, Qt::LeftButton, {}, raised);
    QTest::mouseMove(&map.widget, raised + QPoint(0, 20));
    QTest::mouseMove(&map.widget, raised);
    QTest::mouseRelease(&map.widget, Qt::LeftButton, {}, raised);
    ASSERT_EQ(offsets.size(), 2);
    for (const auto& call : offsets)
        EXPECT_FALSE(call.at(3).toBool()) << "a drag back to its start commits nothing";
}

TEST_F(BraceMapTest, DoubleClicksAddOnlyOnEmptyMapAreaInPadsMode)
{
    Map pads(ScoliosisBraceMapWidget::Pads, {pad(-90, 100, 80)});
    QSignalSpy add(&pads.widget, &ScoliosisBraceMapWidget::padAddRequested);
    QTest::mouseDClick(&pads.widget, Qt::LeftButton, {}, pads.at(0, 1000));
    EXPECT_EQ(add.size(), 0) << "on a pad";
    QTest::mouseDClick(&pads.widget, Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(add.size(), 0) << "outside the plot";
    QTest::mouseDClick(&pads.widget, Qt::LeftButton, {}, pads.at(-45, 900));
    ASSERT_EQ(add.size(), 1);
    EXPECT_NEAR(add.at(0).at(0).toDouble(), -135.0, 1.5) << "map angle -45 is the left back";
    EXPECT_NEAR(add.at(0).at(1).toDouble(), 900.0, 2.0);

    Map trim(ScoliosisBraceMapWidget::Trim);
    QSignalSpy trimAdd(&trim.widget, &ScoliosisBraceMapWidget::padAddRequested);
    QTest::mouseDClick(&trim.widget, Qt::LeftButton, {}, trim.at(-90, 900));
    EXPECT_EQ(trimAdd.size(), 0);
}

TEST_F(BraceMapTest, AMapWithoutDataIgnoresPresses)
{
    Map map(ScoliosisBraceMapWidget::Pads, {pad(-90, 100, 80)}, std::make_shared<BraceMapData>());
    QSignalSpy selected(&map.widget, &ScoliosisBraceMapWidget::padSelected);
    QTest::mouseClick(&map.widget, Qt::LeftButton, {}, map.at(0, 200));
    EXPECT_EQ(selected.size(), 0);
    EXPECT_TRUE(map.widget.backgroundImage().isNull());
}

TEST_F(BraceMapTest, DeviationColoursRunFromRedThroughGreyToBlue)
{
    struct Case {
        float mm;
        QColor expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{-30.0f, {209, 54, 48}}, {-15.0f, {209, 54, 48}}, {0.0f, {219, 222, 227}},
                          {7.5f, {133, 169, 226}}, {15.0f, {46, 115, 224}}, {nan, {120, 120, 128}}};
    for (const Case& c : cases) {
        const QColor got = ScoliosisBraceMapWidget::deviationColour(c.mm);
        EXPECT_LE(std::abs(got.red() - c.expected.red()), 1) << c.mm;
        EXPECT_LE(std::abs(got.green() - c.expected.green()), 1) << c.mm;
        EXPECT_LE(std::abs(got.blue() - c.expected.blue()), 1) << c.mm;
    }
    // The background follows the grid: a -30 mm map is full red in the middle of the picture.
    Map map(ScoliosisBraceMapWidget::Pads, {}, torsoMap(-30.0f));
    const QImage image = map.widget.backgroundImage();
    ASSERT_EQ(image.size(), QSize(72, 60));
    EXPECT_EQ(QColor(image.pixel(36, 30)), QColor(209, 54, 48));
}

TEST_F(BraceMapTest, ADesignThatMovesTheTrimLineRepaintsWhatLiesUnderThePads)
{
    Map map(ScoliosisBraceMapWidget::Features, {pad(90, 60, 60)});
    const QPoint probe = map.at(0, 1150);
    const auto colourAt = [&] {
        QImage frame(map.widget.size(), QImage::Format_RGB32);
        map.widget.render(&frame);
        return QColor(frame.pixel(probe));
    };
    const QColor before = colourAt();
    BraceDesign lowered = map.widget.design();
    lowered.trim.upperOffsets.fill(-100.0); // the upper line drops to 1100 mm
    map.widget.setDesign(lowered, {1000.0}, {});
    const QColor after = colourAt();
    EXPECT_LT(after.lightness(), before.lightness() - 40) << "1150 mm is now cut away and darkened";

    BraceDesign movedPad = lowered;
    movedPad.pads[0].angle = 80;
    map.widget.setDesign(movedPad, {1000.0}, {});
    EXPECT_EQ(colourAt(), after) << "moving a pad leaves the rest as it was";
}

TEST_F(BraceMapTest, AnglesWrapIntoTheHalfOpenCircle)
{
    EXPECT_DOUBLE_EQ(ScoliosisBraceMapWidget::wrap180(-180.0), 180.0);
    EXPECT_DOUBLE_EQ(ScoliosisBraceMapWidget::wrap180(540.0), 180.0);
    EXPECT_DOUBLE_EQ(ScoliosisBraceMapWidget::toMapAngle(-90.0), 0.0) << "the back in the middle";
    EXPECT_DOUBLE_EQ(ScoliosisBraceMapWidget::toMapAngle(90.0), 180.0) << "the front on the edge";
    EXPECT_DOUBLE_EQ(ScoliosisBraceMapWidget::toDesignAngle(-90.0), 180.0);
}

} // namespace brace_map
