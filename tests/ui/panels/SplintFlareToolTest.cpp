/*
 * Checks that the rows shown by a SplintFlareTool page and the segment records it sends stay in
 * step. Handler callbacks such as onSegmentAdded() and onSplitModeChanged() are called directly,
 * and the tests read the row widgets, the split text and the button states. The helpers reach a
 * row's angle box and click Apply to capture the records sent.
 */
#include "ui/panels/SplintFlareTool.h"

#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace fendral;

namespace {

// The row's controls sit in the widget attached to its list item and are found there by object
// name, so the row has to exist.
QDoubleSpinBox* angleBoxOf(ui::SplintFlareTool& page, int row)
{
    return page.segmentList()
        ->itemWidget(page.segmentList()->item(row))
        ->findChild<QDoubleSpinBox*>(QStringLiteral("angleSpin"));
}

// The spy lives for one call, so the count covers this click alone. If no signal came, the check
// fails and an empty list is returned instead of reading a missing entry.
std::vector<splintFlare::FlareSegment> appliedSegments(ui::SplintFlareTool& page)
{
    QSignalSpy apply(&page, &ui::SplintFlareTool::applySegmentsRequested);
    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    EXPECT_EQ(apply.count(), 1);
    return apply.isEmpty() ? std::vector<splintFlare::FlareSegment>{}
                           : apply.takeFirst().at(0).value<std::vector<splintFlare::FlareSegment>>();
}

} // namespace

TEST(SplintFlarePage, ARecordHoldsWhatItsRowShows)
{
    test::guiApp();
    ui::SplintFlareTool page;
    EXPECT_TRUE(appliedSegments(page).empty()) << "apply with no segments sends an empty list";

    // Defaults outside the boxes' ranges: the record is clamped to what the row shows.
    page.onSegmentAdded(7, 2, 120, 1.0, 0.0, 0.0, 75.0, 30.0);
    ASSERT_EQ(page.segmentList()->count(), 1);
    // 75 degrees is cut to the box's 60, and 30 mm to 20. The record must hold the cut values, or
    // Apply would send something the row does not show.
    EXPECT_DOUBLE_EQ(angleBoxOf(page, 0)->value(), 60.0);
    auto sent = appliedSegments(page);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_DOUBLE_EQ(sent[0].angleDeg, 60.0);
    EXPECT_DOUBLE_EQ(sent[0].offsetMm, 20.0);

    // An edit of the row goes into the record.
    angleBoxOf(page, 0)->setValue(22.5);
    sent = appliedSegments(page);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_DOUBLE_EQ(sent[0].angleDeg, 22.5);
}

TEST(SplintFlarePage, PickingEndpointsAndSplitModeFollowTheHandler)
{
    test::guiApp();
    ui::SplintFlareTool page;
    QSignalSpy pick(&page, &ui::SplintFlareTool::addSegmentByPickingRequested);
    const QString normal = page.addEdgeButton()->text();
    QTest::mouseClick(page.addEdgeButton(), Qt::LeftButton);
    QTest::mouseClick(page.addEdgeButton(), Qt::LeftButton);
    EXPECT_EQ(pick.count(), 2);
    EXPECT_EQ(page.addEdgeButton()->text(), normal);

    page.onSegmentAdded(3, 1, 80, 0.0, 1.0, 0.0);
    auto* name = page.segmentList()
                     ->itemWidget(page.segmentList()->item(0))
                     ->findChild<QLabel*>(QStringLiteral("segmentNameLabel"));
    ASSERT_NE(name, nullptr);
    // With only endpoint 1 set the segment still counts as a ring; endpoint 0, set further down,
    // turns it into an arc.
    page.onSegmentEndpointSet(3, 1, 10);
    EXPECT_EQ(name->text(), core::Lang::s("splint_flare_segment_label_ring_fmt").arg(1));

    // The numbers in the text are the segment, the points needed and the points placed. One cut
    // leaves a ring in one piece, so it needs two.
    page.onSplitModeChanged(true, 3, 1);
    EXPECT_EQ(page.splitText()->text(), core::Lang::s("splint_flare_split_mode_pending_fmt").arg(1).arg(2).arg(1));
    EXPECT_FALSE(page.splitDoneButton()->isEnabled());
    EXPECT_FALSE(page.applyButton()->isEnabled());
    page.onSplitModeChanged(true, 3, 2);
    EXPECT_EQ(page.splitText()->text(), core::Lang::s("splint_flare_split_mode_ready_fmt").arg(1).arg(2));
    EXPECT_TRUE(page.splitDoneButton()->isEnabled());
    // An unknown id gives the number -1 and a need of two points.
    page.onSplitModeChanged(true, 99, 0);
    EXPECT_EQ(page.splitText()->text(), core::Lang::s("splint_flare_split_mode_pending_fmt").arg(-1).arg(2).arg(0));
    page.onSplitModeChanged(false, 3, 0);
    EXPECT_TRUE(page.applyButton()->isEnabled());

    page.onSegmentEndpointSet(3, 0, 4);
    EXPECT_EQ(name->text(), core::Lang::s("splint_flare_segment_label_arc_fmt").arg(1));
    page.onSplitModeChanged(true, 3, 0);
    // An arc needs a single point, so the wording is checked in the singular.
    EXPECT_EQ(page.splitText()->text(), QStringLiteral("Splitting Ring R1 — click at least 1 point (currently 0)"));
    page.onSplitModeChanged(true, 3, 1);
    EXPECT_TRUE(page.splitDoneButton()->isEnabled()) << "an arc needs one split point";
    EXPECT_EQ(page.splitText()->text(), QStringLiteral("Splitting Ring R1 — 1 point placed, press 'Done' to apply"));

    QSignalSpy deleted(&page, &ui::SplintFlareTool::deleteSegmentRequested);
    page.onSegmentRemoved(3);
    EXPECT_EQ(page.segmentList()->count(), 0);
    EXPECT_TRUE(page.segments().empty());
}
