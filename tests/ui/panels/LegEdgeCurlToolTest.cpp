/*
 * Feeds the leg edge curl page with whole status objects and checks how it fills its segment rows,
 * its quality verdict, split mode and captions. Data flows in through updateFromStatus, which must
 * not signal, and user edits flow out as signals that name the segment by loop and index. The
 * fixture supplies a shown page with spies attached, and status() builds a usable status that a
 * test then adjusts before handing it over.
 */
#include "ui/panels/LegEdgeCurlTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"
#include "ui/components/LengthSpinBox.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

using namespace fendral;
using namespace fendral::ui;

namespace {

// Builds a status ready for applying. In each segment's braces the first three values are loop,
// index and angle, the fifth is the length shown in the title, and the last marks it active. If
// several were active, the last one would win.
LegEdgeCurlPageStatus status(std::vector<LegEdgeSegmentState> segments)
{
    LegEdgeCurlPageStatus s;
    s.hasSelection = true;
    s.canApply = true;
    s.segments = std::move(segments);
    s.loopCount = 1;
    // Reads s.segments and not the parameter, which has just been moved from.
    for (const LegEdgeSegmentState& segment : s.segments) {
        if (segment.active) {
            s.activeLoop = segment.loop;
            s.activeIndex = segment.index;
        }
    }
    // Fixed figures, not derived from the segments. A test that depends on one overwrites it, as
    // the clamp test does with the curl angle.
    s.edgeLengthMm = 300.0;
    s.segmentLengthMm = 120.0;
    s.curlAngleDeg = 20.0;
    return s;
}

class LegEdgeCurlPage : public ::testing::Test {
protected:
    // The page is shown because many checks use isVisible(), which is false under a hidden parent.
    LegEdgeCurlPage() { page.show(); }

    // Declared first because members are built in order: the application has to exist before the
    // page, and the page before the spies that connect to it.
    QCoreApplication* app = test::guiApp();
    LegEdgeCurlTool page;
    QSignalSpy angles{&page, &LegEdgeCurlTool::segmentAngleChanged};
    QSignalSpy bands{&page, &LegEdgeCurlTool::segmentBandChanged};
    QSignalSpy tapers{&page, &LegEdgeCurlTool::taperChanged};
    QSignalSpy foci{&page, &LegEdgeCurlTool::arcFocusChanged};
};

} // namespace

TEST_F(LegEdgeCurlPage, RowsRefillInPlaceForTheSameSegmentsAndRebuildOnAReorder)
{
    page.updateFromStatus(status({{0, 0, 10.0, 12.0, 100.0, true}, {0, 1, -5.0, 8.0, 200.0, false}}));
    ASSERT_EQ(page.rows().size(), 2u);
    // A QPointer turns null when its widget is deleted. After a rebuild it therefore cannot match
    // a new frame that happens to get the old address.
    QPointer<QFrame> first = page.rows()[0].frame;
    EXPECT_DOUBLE_EQ(page.rows()[0].angleBox->value(), 10.0);
    EXPECT_FALSE(page.rows()[0].remove->isHidden()) << "the active row of several can be removed";
    EXPECT_TRUE(page.rows()[1].angleBox->isHidden());

    page.updateFromStatus(status({{0, 0, 15.0, 12.0, 100.0, true}, {0, 1, -5.0, 8.0, 200.0, false}}));
    EXPECT_EQ(page.rows()[0].frame, first.data()) << "same segments: the row widgets stay";
    EXPECT_DOUBLE_EQ(page.rows()[0].angleBox->value(), 15.0);
    EXPECT_EQ(page.rows()[0].angleSlider->value(), 15);

    page.updateFromStatus(status({{0, 1, -5.0, 8.0, 200.0, false}, {0, 0, 15.0, 12.0, 100.0, true}}));
    ASSERT_EQ(page.rows().size(), 2u);
    EXPECT_NE(page.rows()[0].frame, first.data()) << "a reorder rebuilds the rows";
    // The rows follow the order of the status, so the first row now stands for index 1.
    EXPECT_EQ(page.rows()[0].index, 1);
    EXPECT_EQ(angles.count(), 0) << "a status writes the controls without signals";
    EXPECT_EQ(bands.count(), 0);
    EXPECT_EQ(tapers.count(), 0);
    EXPECT_EQ(foci.count(), 0);

    // The second row now holds segment 0. The signal has to carry loop 0 and index 0, not the
    // row's position, or the edit would reach the wrong segment.
    page.rows()[1].angleBox->setValue(22.5);
    ASSERT_EQ(angles.count(), 1);
    EXPECT_EQ(angles.at(0).at(0).toInt(), 0);
    EXPECT_EQ(angles.at(0).at(1).toInt(), 0);
    EXPECT_DOUBLE_EQ(angles.at(0).at(2).toDouble(), 22.5);
}

TEST_F(LegEdgeCurlPage, OneSegmentDisablesTheTransitionControlsAndHidesRemove)
{
    page.updateFromStatus(status({{0, 0, 10.0, 12.0, 100.0, true}}));
    EXPECT_TRUE(page.rows()[0].remove->isHidden());
    EXPECT_FALSE(page.taperBox()->isEnabled());
    EXPECT_FALSE(page.arcFocusSlider()->isEnabled());
    // The title counts from one, so index 0 reads 1. Passing both texts to a single arg() call
    // fills the two places in one pass.
    EXPECT_EQ(page.rows()[0].title->text(),
              QStringLiteral("%1 1   %2")
                  .arg(core::Lang::s("leg_edge_curl_segment_short"), core::measure::formatLengthWithUnit(100.0)));
}

TEST_F(LegEdgeCurlPage, TheQualityVerdictAndTheClampFollowTheStatus)
{
    // Torn and folded are both true of this status, and only the torn verdict may be shown. The
    // button's wording follows the verdict, while canApply alone still disables it.
    LegEdgeCurlPageStatus torn = status({{0, 0, -30.0, 12.0, 100.0, true}});
    torn.torn = true;
    torn.foldedCount = 4;
    torn.canApply = false;
    page.updateFromStatus(torn);
    EXPECT_TRUE(page.qualityLabel()->text().contains(core::Lang::s("leg_edge_curl_quality_torn")));
    EXPECT_FALSE(page.qualityLabel()->text().contains(core::Lang::s("leg_edge_curl_quality_folded")));
    EXPECT_EQ(page.applyButton()->text(), core::Lang::s("leg_edge_curl_apply_anyway"));
    EXPECT_FALSE(page.applyButton()->isEnabled());

    // 30 degrees exceeds the safe 18, so the clamp is offered. The curl angle is given as a
    // magnitude while the segment's own angle is -30, which is how the clamp knows to send -18.
    LegEdgeCurlPageStatus beyond = status({{0, 0, -30.0, 12.0, 100.0, true}});
    beyond.curlAngleDeg = 30.0;
    beyond.safeAngleDeg = 18.0;
    page.updateFromStatus(beyond);
    EXPECT_TRUE(page.qualityLabel()->text().contains(core::Lang::s("leg_edge_curl_quality_beyond_safe")));
    ASSERT_TRUE(page.clampButton()->isVisible());
    page.clampButton()->click();
    ASSERT_EQ(angles.count(), 1);
    EXPECT_DOUBLE_EQ(angles.at(0).at(2).toDouble(), -18.0) << "the clamp keeps the angle's sign";

    // A safe angle of 0 means that no limit is known: the clamp and the limit text go away, and 30
    // degrees no longer counts as beyond it.
    beyond.safeAngleDeg = 0.0;
    page.updateFromStatus(beyond);
    EXPECT_FALSE(page.clampButton()->isVisible());
    EXPECT_FALSE(page.qualityLabel()->text().contains(core::Lang::s("leg_edge_curl_safe_limit")));
    EXPECT_TRUE(page.applyButton()->isEnabled());
    EXPECT_EQ(page.applyButton()->text(), core::Lang::s("leg_edge_curl_apply"));
}

TEST_F(LegEdgeCurlPage, SplitModeNoOpenEdgeAndTheArcFocusCaption)
{
    // Split mode swaps the split button for its panel. With one point placed, finishing stays
    // disabled and the tooltip says why.
    LegEdgeCurlPageStatus splitting = status({{0, 0, 0.0, 12.0, 100.0, true}});
    splitting.splitMode = true;
    splitting.splitPointCount = 1;
    page.updateFromStatus(splitting);
    EXPECT_TRUE(page.splitPanel()->isVisible());
    EXPECT_FALSE(page.splitButton()->isVisible());
    EXPECT_FALSE(page.splitDoneButton()->isEnabled());
    EXPECT_EQ(page.splitDoneButton()->toolTip(), core::Lang::s("leg_edge_curl_split_need_two"));

    // Both calls write the same hint label, so the later one replaces the message about the
    // missing open edge.
    page.showNoOpenEdge();
    EXPECT_EQ(page.hintLabel()->text(), core::Lang::s("leg_edge_curl_no_open_edge"));
    EXPECT_FALSE(page.applyButton()->isEnabled());
    page.setPickedEdgeCount(3);
    EXPECT_EQ(page.hintLabel()->text(), QStringLiteral("%1 (3)").arg(core::Lang::s("leg_edge_curl_hint_pick_multi")));

    // The arc controls need the advanced section open before they can be visible. The caption is
    // saved at its starting value for the comparison at the end.
    page.advancedToggle()->click();
    const QString caption = page.arcFocusCaption()->text();
    // Two segments, since a single one disables the arc focus slider.
    page.updateFromStatus(status({{0, 0, 0.0, 12.0, 100.0, true}, {0, 1, 0.0, 12.0, 100.0, false}}));
    page.arcFocusSlider()->setValue(40);
    EXPECT_TRUE(page.arcPeakSlider()->isVisible());
    EXPECT_TRUE(page.arcFocusCaption()->text().endsWith(QStringLiteral("40%")));
    // The peak slider appears only with a focus above zero: 40 shows it, 0 hides it and brings
    // back the first caption.
    page.arcFocusSlider()->setValue(0);
    EXPECT_FALSE(page.arcPeakSlider()->isVisible());
    EXPECT_EQ(page.arcFocusCaption()->text(), caption);
}

TEST_F(LegEdgeCurlPage, AUnitChangeShowsTheLastStatusInTheNewUnit)
{
    // Storing the unit comes first and the notification second, because the formatter has to find
    // the new unit when the page redraws.
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
    core::measure::notifyUnitChanged();
    page.updateFromStatus(status({{0, 0, 10.0, 12.0, 100.0, true}}));
    const QString before = page.rows()[0].title->text();
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("in"));
    core::measure::notifyUnitChanged();
    // No new status was sent, so the page must have kept the last one and formatted its 100 mm
    // again.
    EXPECT_NE(page.rows()[0].title->text(), before);
    EXPECT_TRUE(page.rows()[0].title->text().contains(core::measure::formatLengthWithUnit(100.0)));
    // Settings outlive the test, so millimetres are put back. The checks above do not stop the
    // test on failure, so this line is still reached.
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
    core::measure::notifyUnitChanged();
}
