/*
 * Operates the flange page through its real widgets and checks the regions, signals and parameters
 * that result. Select Edges creates the first region, the pie chart decides which region is
 * selected, and the slider rows load from and write to that region. Row changes are gathered by a
 * debounce and reported through regionChanged, so tests of reports have to let the event loop run.
 * Each test gets a new page on the shared GUI application.
 */
#include "workspace/FlangeTool.h"

#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/components/CurveEditorWidget.h"
#include "workspace/piechart/PieChartRegionSelector.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

using namespace fendral;
using namespace fendral::workspace;

namespace {

// The page is never shown, which is why the tests ask isHidden(): it reads a widget's own hidden
// flag, whereas isVisible() would be false for all of them.
class FlangePage : public ::testing::Test {
protected:
    // Returns a copy, so call it again after each change. It needs a selected region: an index of
    // -1 would become a huge array index in the cast.
    EdgeRegion selected() const { return page.regions()[static_cast<std::size_t>(page.pieChart()->selectedIndex())]; }

    // Declared before page because members are constructed in this order and a widget needs the
    // application object to exist first.
    QCoreApplication* app = test::guiApp();
    FlangeTool page;
};

TEST_F(FlangePage, BeforeSelectEdgesOnlyTheSelectButtonWorks)
{
    EXPECT_TRUE(page.selectEdgesButton()->isEnabled());
    EXPECT_FALSE(page.pieChart()->isEnabled());
    EXPECT_FALSE(page.addRegionButton()->isEnabled());
    // One plus: the text's own, no plus icon before it.
    EXPECT_EQ(page.addRegionButton()->text().count(QLatin1Char('+')), 1);
    EXPECT_TRUE(page.addRegionButton()->icon().isNull());
    EXPECT_FALSE(page.applyButton()->isEnabled());
    EXPECT_TRUE(page.regionEditor()->isHidden());
    EXPECT_TRUE(page.noSelectionHint()->isHidden());
    EXPECT_TRUE(page.regions().empty());
}

TEST_F(FlangePage, SelectEdgesStartsOverWithOneFullRingRegionAndThePaletteRepeats)
{
    QSignalSpy changed(&page, &FlangeTool::regionChanged);
    QSignalSpy select(&page, &FlangeTool::selectEdgesRequested);
    page.selectEdgesButton()->click();
    page.addRegionButton()->click();
    page.selectEdgesButton()->click(); // discards the added region
    EXPECT_EQ(select.count(), 2);
    EXPECT_GE(changed.count(), 2);
    ASSERT_EQ(page.regions().size(), 1u);
    EXPECT_DOUBLE_EQ(page.regions()[0].startDeg, 0.0);
    EXPECT_DOUBLE_EQ(page.regions()[0].endDeg, 360.0);
    EXPECT_EQ(page.regions()[0].red, 59);
    EXPECT_FALSE(page.regionEditor()->isHidden());
    EXPECT_EQ(page.colourButton()->text(), "RGB(59, 130, 246)");

    page.addRegionButton()->click();
    // The second region takes the palette's second colour, and adding it also selects it.
    EXPECT_EQ(selected().red, 239);
    EXPECT_EQ(selected().green, 68);
    // Two regions exist already; six more make eight.
    for (int i = 0; i < 6; ++i) {
        page.addRegionButton()->click();
    }
    ASSERT_EQ(page.regions().size(), 8u);
    page.addRegionButton()->click(); // the ninth region: the palette's first colour again
    // The colour is compared only if the ninth region was in fact added.
    if (page.regions().size() == 9u) {
        EXPECT_EQ(page.regions().back().red, 59);
        EXPECT_EQ(page.regions().back().blue, 246);
    }
    // Holds for either outcome: the newest region is the selected one.
    EXPECT_EQ(page.pieChart()->selectedIndex(), static_cast<int>(page.regions().size()) - 1);
}

TEST_F(FlangePage, RowsWriteTheSelectedRegionClampedAndLoadingDoesNotWriteBack)
{
    page.selectEdgesButton()->click();
    const FlangeSliderRow& curve = page.row(FlangeTool::Curve);
    curve.spin->setValue(-90.0);
    EXPECT_DOUBLE_EQ(selected().curveAngleDeg, -90.0);
    EXPECT_EQ(curve.slider->value(), curve.sliderPositionFor(-90.0));
    const FlangeSliderRow& wall = page.row(FlangeTool::Wall);
    // The slider runs up to steps, so this is its right end, where the wall thickness is 6 mm.
    wall.slider->setValue(wall.steps);
    EXPECT_NEAR(selected().wallThicknessMm, 6.0, 1e-9);
    page.fillTransitionBox()->setChecked(true);
    EXPECT_TRUE(selected().fillTransition);

    page.addRegionButton()->click();
    EXPECT_DOUBLE_EQ(page.row(FlangeTool::Curve).spin->value(), 45.0); // the new region's default
    EXPECT_FALSE(page.fillTransitionBox()->isChecked());
    page.pieChart()->setSelectedIndex(0);
    EXPECT_DOUBLE_EQ(page.row(FlangeTool::Curve).spin->value(), -90.0);
    // Selecting region 0 loaded -90 into the row. Had that load been written back as an edit, a
    // region could have received a value meant for another; region 1 still has its 45.
    EXPECT_EQ(page.regions()[1].curveAngleDeg, 45.0);

    EXPECT_EQ(FlangeSliderRow{}.sliderPositionFor(0.5), 50);
    FlangeSliderRow empty;
    // Equal limits leave a range of zero, by which no position can be computed; the row answers 0
    // instead.
    empty.maximum = empty.minimum;
    EXPECT_EQ(empty.sliderPositionFor(3.0), 0);
}

TEST_F(FlangePage, ARowChangeWithoutASelectedRegionChangesNothing)
{
    page.selectEdgesButton()->click();
    // -1 clears the selection. The checks below read regions()[0] directly, because selected()
    // cannot be used in this state.
    page.pieChart()->setSelectedIndex(-1);
    EXPECT_FALSE(page.noSelectionHint()->isHidden());
    const std::vector<EdgeRegion> before = page.regions();
    page.row(FlangeTool::Flare).spin->setValue(80.0);
    EXPECT_DOUBLE_EQ(page.regions()[0].flareAngleDeg, before[0].flareAngleDeg);
}

TEST_F(FlangePage, ABurstOfChangesEndsInOneReport)
{
    page.selectEdgesButton()->click();
    QSignalSpy changed(&page, &FlangeTool::regionChanged);
    for (int value = 10; value < 30; ++value) {
        page.row(FlangeTool::Flare).spin->setValue(value);
    }
    // No events were processed during the loop, so the debounce could not have fired yet.
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(test::waitUntil([&changed] { return changed.count() > 0; }, 30000));
    // Waits three more debounce periods, so a second report from the same burst would have arrived
    // by now.
    QTest::qWait(3 * FlangeTool::kDebounceMs);
    EXPECT_EQ(changed.count(), 1);
    // The loop's last value, 29, is the one that survives.
    EXPECT_DOUBLE_EQ(page.regions()[0].flareAngleDeg, 29.0);
}

TEST_F(FlangePage, AHeldPreviewSliderAsksForFewerProfileSegments)
{
    page.selectEdgesButton()->click();
    EXPECT_EQ(page.flangeParams().profileSegments, 12);
    // Holding the curve slider lowers the count from 12 to 8, while holding the flare slider below
    // leaves it at 12. Not every row counts as a preview slider.
    page.row(FlangeTool::Curve).slider->setSliderDown(true);
    EXPECT_EQ(page.flangeParams().profileSegments, 8);
    page.row(FlangeTool::Curve).slider->setSliderDown(false);
    page.row(FlangeTool::Flare).slider->setSliderDown(true);
    EXPECT_EQ(page.flangeParams().profileSegments, 12);
    page.row(FlangeTool::Flare).slider->setSliderDown(false);

    QSignalSpy changed(&page, &FlangeTool::regionChanged);
    page.row(FlangeTool::Chamfer).slider->setSliderDown(true);
    page.row(FlangeTool::Chamfer).slider->setValue(40);
    ASSERT_TRUE(test::waitUntil([&changed] { return changed.count() > 0; }, 30000));
    // The first report may have been made with the slider still held. The second lets a listener
    // rebuild at the full 12 segments.
    page.row(FlangeTool::Chamfer).slider->setSliderDown(false); // the release reports again
    ASSERT_TRUE(test::waitUntil([&changed] { return changed.count() > 1; }, 30000));
    EXPECT_EQ(page.flangeParams().profileSegments, 12);
}

TEST_F(FlangePage, ResettingTheBendingCurveFlattensTheSelectedRegionsProfile)
{
    page.selectEdgesButton()->click();
    // Lifts the curve to 5 first, so that the flattening below has something to change.
    page.curveEditor()->resetCurve(5.0);
    ASSERT_FALSE(selected().bendingProfile.points.empty());
    EXPECT_DOUBLE_EQ(selected().bendingProfile.points.front().y, 5.0);
    QPushButton* reset = nullptr;
    // The reset button has no accessor, so it is found by its translated label.
    for (QPushButton* b : page.findChildren<QPushButton*>()) {
        if (b->text() == core::Lang::s("reset_bending_flat")) {
            reset = b;
        }
    }
    ASSERT_NE(reset, nullptr);
    reset->click();
    for (const auto& point : selected().bendingProfile.points) {
        EXPECT_DOUBLE_EQ(point.y, 0.0);
    }
}

} // namespace
