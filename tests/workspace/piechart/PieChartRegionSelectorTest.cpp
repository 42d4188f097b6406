/*
 * Drives a 400 by 400 pie chart selector through public calls and synthetic mouse events, then
 * checks regions, selection, cursor, signals and rendered pixels. The fixture turns an angle and a
 * radius into widget coordinates with the ring geometry helpers, so positions follow the chart's
 * size. Signal spies attached in SetUp count from the first region on, and several tests clear
 * them once their preparation is done. Angles are degrees clockwise from twelve o'clock, and a
 * region such as [90, 0] runs through zero.
 */
#include "workspace/piechart/PieChartRegionSelector.h"

#include "support/TestEnvironment.h"
#include "workspace/piechart/PieRingGeometry.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>

#include <memory>
#include <string>

using namespace fendral;
using namespace fendral::workspace;

namespace {

constexpr double kAngleTol = 1e-6;
// Between the number label (on the handle radius) and the outer circle.
constexpr double kFillRadius = 165.0;

std::string hex(const QColor& colour)
{
    return colour.toRgb().name().toStdString();
}

// Leaves the other fields, angles included, at their defaults. Values outside 0-255 go through
// unchecked, which the painting test relies on.
EdgeRegion coloured(int red, int green, int blue)
{
    EdgeRegion region;
    region.red = red;
    region.green = green;
    region.blue = blue;
    return region;
}

class PieChartRegionSelectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        chart = std::make_unique<PieChartRegionSelector>();
        // At this size the centre is (200, 200), the ring runs from radius 90 to 180 and the
        // handles sit at 135. The literal points in the tests depend on it.
        chart->resize(400, 400);
        changes = std::make_unique<QSignalSpy>(chart.get(), &PieChartRegionSelector::regionsChanged);
        selections = std::make_unique<QSignalSpy>(chart.get(), &PieChartRegionSelector::regionSelected);
    }

    piering::RingGeometry ring() const { return piering::ringGeometry(chart->size()); }
    QPointF onRing(double angle, double radius) const { return piering::pointAt(ring().centre, angle, radius); }
    QPointF onHandles(double angle) const { return onRing(angle, ring().handleRadius); }

    // Sends the event straight to the chart and returns once it is handled, so a test can check
    // the result on the next line. button is the one that changed, held the ones down after the
    // event.
    void mouse(QEvent::Type type, const QPointF& position, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, position, chart->mapToGlobal(position), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(chart.get(), &event);
    }
    void press(const QPointF& p, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonPress, p, b, b); }
    void release(const QPointF& p) { mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    // A move changes no button, so held alone tells a drag from a hover; pass Qt::NoButton for a
    // hover.
    void moveTo(const QPointF& p, Qt::MouseButtons held = Qt::LeftButton)
    {
        mouse(QEvent::MouseMove, p, Qt::NoButton, held);
    }
    void drag(const QPointF& from, std::initializer_list<QPointF> path)
    {
        press(from);
        QPointF last = from;
        for (const QPointF& p : path) {
            moveTo(p);
            last = p;
        }
        release(last);
    }

    // One region [90, 0] and a second [15, 75] placed in the 90 degree gap it leaves.
    void makeRegionWithGap()
    {
        // A first region fills the ring as [0, 360], so both its handles lie at angle 0. The start
        // handle wins there, and dragging it to 90 leaves [90, 0]. The region is selected first
        // because the drag has to find its handles.
        chart->addRegion(coloured(59, 130, 246));
        chart->setSelectedIndex(0);
        drag(onHandles(0), {onHandles(45), onHandles(90)});
        // The gap from 0 to 90 has its middle at 45, and a new region takes 60 degrees of it,
        // which gives [15, 75].
        chart->addRegion(coloured(239, 68, 68));
        ASSERT_EQ(chart->regions().size(), 2u);
        changes->clear();
        selections->clear();
    }

    void expectRegion(int index, double start, double end)
    {
        const std::vector<EdgeRegion> regions = chart->regions();
        ASSERT_LT(index, static_cast<int>(regions.size()));
        EXPECT_NEAR(regions[index].startDeg, start, kAngleTol) << "region " << index;
        EXPECT_NEAR(regions[index].endDeg, end, kAngleTol) << "region " << index;
    }

    // As "#rrggbb" so that failures read well.
    std::string pixelAt(const QImage& image, const QPointF& p) const
    {
        return hex(image.pixelColor(static_cast<int>(p.x()), static_cast<int>(p.y())));
    }

    std::unique_ptr<PieChartRegionSelector> chart;
    std::unique_ptr<QSignalSpy> changes;
    std::unique_ptr<QSignalSpy> selections;
};

} // namespace

TEST_F(PieChartRegionSelectorTest, AddingFillsTheRingThenCutsRoomUntilNoneIsLeft)
{
    EdgeRegion first = coloured(1, 2, 3);
    // These angles are there to be ignored: placement sets [0, 360], while the other fields must
    // come through unchanged.
    first.startDeg = 100.0;
    first.endDeg = 120.0;
    first.flareAngleDeg = 12.5;
    first.spareCount = 7;
    chart->addRegion(first);
    ASSERT_EQ(chart->regions().size(), 1u);
    expectRegion(0, 0, 360);
    EXPECT_DOUBLE_EQ(chart->regions()[0].flareAngleDeg, 12.5);
    EXPECT_EQ(chart->regions()[0].spareCount, 7);
    EXPECT_EQ(chart->regions()[0].blue, 3);

    // With no gap left, the new region gets 45 degrees cut from the end of the widest one: 360 -
    // 45 = 315.
    chart->addRegion(EdgeRegion{});
    expectRegion(0, 0, 315);
    expectRegion(1, 315, 360);
    EXPECT_EQ(changes->count(), 2);

    // Keep adding: every region keeps at least the minimum span, none overlap, and once no
    // room can be made an add changes and emits nothing.
    std::size_t count = 0;
    // Stops after the first add that leaves the size as it was; the limit of 100 ends the loop
    // even if room never ran out.
    for (int i = 0; i < 100 && chart->regions().size() != count; ++i) {
        count = chart->regions().size();
        chart->addRegion(EdgeRegion{});
    }
    const std::vector<EdgeRegion> regions = chart->regions();
    EXPECT_EQ(regions.size(), count);
    EXPECT_EQ(changes->count(), static_cast<int>(count));
    double total = 0.0;
    for (const EdgeRegion& region : regions) {
        const double span = regionarcs::spanDeg({region.startDeg, region.endDeg});
        EXPECT_GE(span, PieChartRegionSelector::kMinimumSpanDeg - kAngleTol);
        total += span;
    }
    EXPECT_NEAR(total, 360.0, 1e-3) << "regions tile the ring without overlapping";
    EXPECT_EQ(selections->count(), 0);
}

TEST_F(PieChartRegionSelectorTest, RemovingKeepsTheSameRegionSelected)
{
    struct Case {
        const char* name;
        int selected;
        int removed;
        int selectedAfter;
        int selectionSignals;
    };
    // Three regions exist in each case. The signal carries an index, so it is also due when the
    // selected region merely shifts: with 2 selected, removing 0 turns it into region 1 and emits
    // once. Removing the selected region itself leaves -1.
    const Case cases[] = {
        {"before the selection", 2, 0, 1, 1},
        {"the selection", 1, 1, -1, 1},
        {"after the selection", 0, 2, 0, 0},
        {"outside the list", 1, 5, 1, 0},
    };
    for (const Case& c : cases) {
        chart->clearRegions();
        for (int i = 0; i < 3; ++i)
            chart->addRegion(coloured(i, 0, 0));
        chart->setSelectedIndex(c.selected);
        changes->clear();
        selections->clear();

        chart->removeRegion(c.removed);
        EXPECT_EQ(chart->selectedIndex(), c.selectedAfter) << c.name;
        ASSERT_EQ(selections->count(), c.selectionSignals) << c.name;
        if (c.selectionSignals > 0) {
            EXPECT_EQ(selections->at(0).at(0).toInt(), c.selectedAfter) << c.name;
        }
        const bool removed = c.removed < 3;
        EXPECT_EQ(changes->count(), removed ? 1 : 0) << c.name;
        EXPECT_EQ(chart->regions().size(), removed ? 2u : 3u) << c.name;
    }
}

TEST_F(PieChartRegionSelectorTest, ClearingAndSelectingEmitOnlyWhatChanged)
{
    chart->addRegion(EdgeRegion{});
    chart->setSelectedIndex(0);
    chart->setSelectedIndex(0);
    EXPECT_EQ(selections->count(), 1);

    changes->clear();
    selections->clear();
    chart->clearRegions();
    EXPECT_TRUE(chart->regions().empty());
    // The selection goes without a regionSelected signal; regionsChanged is the one signal that
    // clearing emits here.
    EXPECT_EQ(chart->selectedIndex(), -1);
    EXPECT_EQ(changes->count(), 1);
    EXPECT_EQ(selections->count(), 0);
}

TEST_F(PieChartRegionSelectorTest, UpdatingCopiesEverythingButTheAngles)
{
    chart->addRegion(EdgeRegion{});
    chart->addRegion(EdgeRegion{});
    EdgeRegion edited = coloured(10, 20, 30);
    edited.startDeg = 5.0;
    edited.endDeg = 6.0;
    edited.wallThicknessMm = 2.5;
    edited.fillTransition = true;
    edited.spareValue = 9.0;
    edited.bendingProfile.points = {{0.0, 1.0}, {0.5, 3.0}, {1.0, 2.0}};
    changes->clear();

    chart->updateRegion(1, edited);
    // With two regions, 2 is just past the end and -1 just before the start. Both calls are
    // ignored, so the update of region 1 is the one that emits.
    chart->updateRegion(2, edited);
    chart->updateRegion(-1, edited);

    EXPECT_EQ(changes->count(), 1);
    expectRegion(1, 315, 360);
    const EdgeRegion stored = chart->regions()[1];
    EXPECT_EQ(stored.green, 20);
    EXPECT_DOUBLE_EQ(stored.wallThicknessMm, 2.5);
    EXPECT_TRUE(stored.fillTransition);
    EXPECT_DOUBLE_EQ(stored.spareValue, 9.0);
    ASSERT_EQ(stored.bendingProfile.points.size(), 3u);
    EXPECT_DOUBLE_EQ(stored.bendingProfile.points[1].y, 3.0);
    EXPECT_EQ(chart->regions()[0].green, 0);
}

TEST_F(PieChartRegionSelectorTest, PressesSelectARegionOrClearTheSelection)
{
    makeRegionWithGap();
    struct Case {
        const char* name;
        QPointF point;
        int selected;
    };
    // The order matters, since each case changes the selection left by the one before: 0, 1, -1,
    // 0, -1, 0, -1 makes six signals. Points at the fill radius also stay clear of the handles,
    // where a press would start a resize.
    const Case cases[] = {
        {"on the second region", onRing(45, kFillRadius), 1},
        {"on the ring where no region lies", onRing(82, kFillRadius), -1},
        {"on the first region", onRing(200, kFillRadius), 0},
        {"outside the ring", QPointF(5, 5), -1},
        {"on the first region again", onRing(300, kFillRadius), 0},
        {"in the centre hole", QPointF(200, 200), -1},
    };
    int expectedSignals = 0;
    int previous = chart->selectedIndex();
    for (const Case& c : cases) {
        press(c.point);
        release(c.point);
        EXPECT_EQ(chart->selectedIndex(), c.selected) << c.name;
        expectedSignals += c.selected != previous ? 1 : 0;
        previous = c.selected;
        EXPECT_EQ(selections->count(), expectedSignals) << c.name;
    }
    EXPECT_EQ(changes->count(), 0) << "a click without movement changes no region";

    press(onRing(45, kFillRadius), Qt::RightButton);
    EXPECT_EQ(chart->selectedIndex(), -1) << "only the left button selects";
}

TEST_F(PieChartRegionSelectorTest, MovingARegionStopsAgainstItsNeighbour)
{
    makeRegionWithGap();
    expectRegion(0, 90, 0);
    expectRegion(1, 15, 75);

    // Grabs [15, 75] in its middle, 30 degrees after its start, and keeps that distance: at 55 the
    // start is 25. At 85 the end would reach 115, inside the first region, so it stops at 90. At
    // 15 the start would be -15, which is 345 and also taken, so it stops at 0.
    press(onRing(45, kFillRadius));
    EXPECT_EQ(chart->cursor().shape(), Qt::ClosedHandCursor);
    moveTo(onRing(55, kFillRadius));
    expectRegion(1, 25, 85);
    moveTo(onRing(85, kFillRadius));
    expectRegion(1, 30, 90);
    moveTo(onRing(15, kFillRadius));
    expectRegion(1, 0, 60);
    release(onRing(15, kFillRadius));
    EXPECT_EQ(chart->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(changes->count(), 3);
    expectRegion(0, 90, 0);

    changes->clear();
    moveTo(onRing(60, kFillRadius), Qt::NoButton);
    EXPECT_EQ(changes->count(), 0) << "no drag after the release";
}

TEST_F(PieChartRegionSelectorTest, DraggingAnEndKeepsTheMinimumSpan)
{
    chart->addRegion(EdgeRegion{});
    chart->setSelectedIndex(0);
    // On the full ring the press takes the start handle, and the fixed end at 360 reads as 0 once
    // the region has changed. At 355 just 5 degrees would remain, so the start stops at 350, 10
    // before the end.
    drag(onHandles(0), {onHandles(90), onHandles(200), onHandles(340), onHandles(355)});
    expectRegion(0, 350, 0);
}

TEST_F(PieChartRegionSelectorTest, AnEndMeetingTheNextRegionDragsItAlong)
{
    chart->addRegion(EdgeRegion{});
    chart->addRegion(EdgeRegion{});
    press(onRing(337, kFillRadius));
    release(onRing(337, kFillRadius));
    ASSERT_EQ(chart->selectedIndex(), 1);

    press(onHandles(315));
    EXPECT_EQ(chart->cursor().shape(), Qt::SizeAllCursor);
    // Region 1's start and region 0's end coincide at 315 and move as one. Going to 300 widens
    // region 1 and narrows region 0; going to 356 would leave region 1 with 4 degrees, so both
    // stop at 350.
    moveTo(onHandles(300));
    expectRegion(0, 0, 300);
    expectRegion(1, 300, 0);
    moveTo(onHandles(356));
    expectRegion(0, 0, 350);
    expectRegion(1, 350, 0);
    release(onHandles(356));
}

TEST_F(PieChartRegionSelectorTest, TheFullRingSurvivesBeingDragged)
{
    chart->addRegion(EdgeRegion{});
    press(onRing(180, kFillRadius));
    moveTo(onRing(180, kFillRadius));
    // A full turn moved by 40 degrees would start and end at 40, which reads as an empty arc, so
    // the region stays as it is. The one signal counted below comes from adding it.
    moveTo(onRing(220, kFillRadius));
    release(onRing(220, kFillRadius));
    expectRegion(0, 0, 360);
    EXPECT_EQ(changes->count(), 1);
}

TEST_F(PieChartRegionSelectorTest, RemovingDuringADragEndsIt)
{
    makeRegionWithGap();
    press(onRing(45, kFillRadius));
    // Region 1 is the one being dragged and becomes region 0 here. The drag has to end, since
    // index 1 no longer names a region.
    chart->removeRegion(0);
    changes->clear();
    moveTo(onRing(60, kFillRadius));
    EXPECT_EQ(changes->count(), 0);
    expectRegion(0, 15, 75);
}

TEST_F(PieChartRegionSelectorTest, DoubleClickSelectsWithoutDragging)
{
    makeRegionWithGap();
    // No release follows, and the move below still reports the left button as held, so the region
    // stays put just because no drag was started.
    mouse(QEvent::MouseButtonDblClick, onRing(45, kFillRadius), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(chart->selectedIndex(), 1);
    moveTo(onRing(60, kFillRadius));
    EXPECT_EQ(changes->count(), 0);
}

TEST_F(PieChartRegionSelectorTest, HoverCursorShowsWhatAPressWouldDo)
{
    makeRegionWithGap();
    chart->setSelectedIndex(1);
    struct Case {
        const char* name;
        QPointF point;
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        {"start handle", onHandles(15) + QPointF(5, 5), Qt::SizeAllCursor},
        {"end handle", onHandles(75), Qt::SizeAllCursor},
        {"ring", onRing(200, kFillRadius), Qt::PointingHandCursor},
        {"outside", QPointF(2, 2), Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        moveTo(c.point, Qt::NoButton);
        EXPECT_EQ(chart->cursor().shape(), c.shape) << c.name;
    }
}

TEST_F(PieChartRegionSelectorTest, PaintsSectorsRingCentreAndHandles)
{
    makeRegionWithGap();
    chart->setSelectedIndex(1);
    // Updating changes the colour but keeps the angles that the sample points depend on. Region 0
    // isn't selected, so it is painted without the highlight.
    chart->updateRegion(0, coloured(300, 130, -4));

    const QImage light = chart->grab().toImage();
    EXPECT_EQ(pixelAt(light, onRing(200, kFillRadius)), hex(QColor(255, 130, 0))) << "channels are limited to 0-255";
    EXPECT_EQ(pixelAt(light, onRing(45, kFillRadius)), hex(QColor(239, 68, 68).lighter(110))) << "selected";
    EXPECT_EQ(pixelAt(light, onRing(82, kFillRadius)), hex(QColor(240, 240, 240))) << "empty ring";
    EXPECT_EQ(pixelAt(light, QPointF(200, 200)), hex(QColor(255, 255, 255))) << "centre";
    EXPECT_EQ(pixelAt(light, onHandles(15)), hex(QColor(255, 255, 255))) << "start handle";
    EXPECT_EQ(pixelAt(light, onHandles(75)), hex(QColor(255, 255, 255))) << "end handle";

    // Clearing the selection removes the highlight, so both sectors show their plain dark colours.
    // These equal the light ones times 0.72, rounded: 255 gives 183.6 and so 184, 68 gives 48.96
    // and so 49.
    chart->setSelectedIndex(-1);
    chart->setDarkMode(true);
    const QImage dark = chart->grab().toImage();
    EXPECT_EQ(pixelAt(dark, onRing(200, kFillRadius)), hex(QColor(184, 94, 0)));
    EXPECT_EQ(pixelAt(dark, onRing(45, kFillRadius)), hex(QColor(172, 49, 49)));
    EXPECT_EQ(pixelAt(dark, onRing(82, kFillRadius)), hex(QColor(42, 47, 55)));
    EXPECT_EQ(pixelAt(dark, QPointF(200, 200)), hex(QColor(32, 36, 44)));
    EXPECT_NE(pixelAt(dark, onHandles(75)), hex(QColor(255, 255, 255))) << "no handles without a selection";
}
