/*
 * Tests ui::HsdHoleTool by clicking, typing and calling its setters, then reading its widgets and
 * signals. The generate helper presses the button and unpacks the seven signal arguments into a
 * HoleRequest, so radius limits, defaults and units are checked on the values that really leave
 * the page. Other tests cover the region list, region mode and busy state. The page is created
 * after the settings and the language are fixed and destroyed before they are restored, because
 * several expected texts are English literals.
 */
#include "ui/panels/HsdHoleTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"
#include "ui/UiTestSupport.h"
#include "ui/components/LengthSpinBox.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace fendral;

namespace {

// The seven arguments of one generateRequested.
struct HoleRequest {
    // The fields are filled by position from the signal arguments, so their order must match the
    // signal. Five neighbouring doubles would hide a swap from the compiler.
    double minRadiusMm = 0.0;
    double maxRadiusMm = 0.0;
    double falloffMm = 0.0;
    double bridgeGapMm = 0.0;
    double borderOffsetMm = 0.0;
    int shapeSides = 0;
    int patternMode = 0;
};

// Needs all seven arguments to be present. The last two are read as integers.
HoleRequest holeRequestOf(const QList<QVariant>& args)
{
    return {args.at(0).toDouble(), args.at(1).toDouble(), args.at(2).toDouble(), args.at(3).toDouble(),
            args.at(4).toDouble(), args.at(5).toInt(),    args.at(6).toInt()};
}

// Uses EXPECT throughout, so one run reports every field that differs and not just the first.
void expectHoleRequest(const HoleRequest& got, const HoleRequest& want)
{
    EXPECT_DOUBLE_EQ(got.minRadiusMm, want.minRadiusMm);
    EXPECT_DOUBLE_EQ(got.maxRadiusMm, want.maxRadiusMm);
    EXPECT_DOUBLE_EQ(got.falloffMm, want.falloffMm);
    EXPECT_DOUBLE_EQ(got.bridgeGapMm, want.bridgeGapMm);
    EXPECT_DOUBLE_EQ(got.borderOffsetMm, want.borderOffsetMm);
    EXPECT_EQ(got.shapeSides, want.shapeSides);
    EXPECT_EQ(got.patternMode, want.patternMode);
}

class HsdHoleToolTest : public ::testing::Test {
protected:
    // This work is done in the constructor because the language has to be published before the
    // page exists. The app member is already initialised when this body runs, as a widget
    // requires.
    HsdHoleToolTest()
    {
        test::useFreshSettings();
        core::Lang::setPublishedLanguage(QStringLiteral("en"));
        page = std::make_unique<ui::HsdHoleTool>();
        // Shown for real, since the tests send keys to the editors and ask the list for item
        // positions.
        page->show();
    }
    ~HsdHoleToolTest() override
    {
        // The page goes first, so that resetting the language and the unit cannot reach a page
        // that is about to disappear.
        page.reset();
        core::Lang::clearPublishedLanguage();
        test::setMeasurementUnit(QStringLiteral("mm"));
        core::measure::notifyUnitChanged();
    }

    bool shown(QWidget* widget) const { return widget->isVisibleTo(page.get()); }

    // Sends real key presses through the editor, so the box can refuse characters that setValue
    // would simply clamp. Selecting the old text first makes the input replace it, and Return
    // commits it. The ASSERT leaves this helper only, not the calling test.
    void typeInto(ui::LengthSpinBox* box, const QString& text)
    {
        QLineEdit* editor = box->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }

    // The spy lives for one call, so earlier requests are not counted. ASSERT cannot be used in a
    // function that returns a value; with no request the check fails and an all-default
    // HoleRequest keeps the test running.
    HoleRequest generate()
    {
        QSignalSpy requests(page.get(), &ui::HsdHoleTool::generateRequested);
        QTest::mouseClick(page->generateButton(), Qt::LeftButton);
        EXPECT_EQ(requests.count(), 1);
        return requests.isEmpty() ? HoleRequest{} : holeRequestOf(requests.takeFirst());
    }

    // Gives the texts in row order, so that a test can compare the whole list at once.
    QStringList listed() const
    {
        QStringList items;
        for (int i = 0; i < page->regionList()->count(); ++i)
            items << page->regionList()->item(i)->text();
        return items;
    }

    QCoreApplication* app = test::guiApp();
    std::unique_ptr<ui::HsdHoleTool> page;
};

} // namespace

TEST_F(HsdHoleToolTest, StartsWithTheConstructionParametersAndResetsToTheHelmetDefaults)
{
    EXPECT_EQ(page->generateButton()->text(), QStringLiteral("Generate (Preview)"));
    EXPECT_EQ(page->regionToggle()->text(), QStringLiteral("Draw Region (Spline)"));
    EXPECT_EQ(page->statusLabel()->text(), core::Lang::s("hsd_hole_status_ready"));
    EXPECT_TRUE(page->statusLabel()->wordWrap());
    EXPECT_FALSE(shown(page->regionPanel()));
    EXPECT_FALSE(shown(page->advancedPanel()));
    EXPECT_FALSE(page->finishRegionButton()->isEnabled());
    EXPECT_EQ(page->regionList()->maximumHeight(), 96);
    EXPECT_EQ(page->regionList()->toolTip(), core::Lang::s("hsd_hole_region_list_tip"));
    EXPECT_EQ(page->regionToggle()->property("tutorialId").toString(), QStringLiteral("tutorial.hsd.hole.region"));
    EXPECT_EQ(page->generateButton()->property("tutorialId").toString(), QStringLiteral("tutorial.hsd.hole.generate"));
    EXPECT_EQ(page->applyButton()->property("tutorialId").toString(), QStringLiteral("tutorial.hsd.hole.apply"));

    // The coupled radius limits start at the other box's value.
    EXPECT_DOUBLE_EQ(page->minRadiusBox()->minimum(), 0.1);
    // Each radius box is limited by the other's value: the minimum radius cannot go above 2.0 and
    // the maximum cannot go below 1.0.
    EXPECT_DOUBLE_EQ(page->minRadiusBox()->maximum(), 2.0);
    EXPECT_DOUBLE_EQ(page->maxRadiusBox()->minimum(), 1.0);
    EXPECT_DOUBLE_EQ(page->maxRadiusBox()->maximum(), 30.0);
    EXPECT_DOUBLE_EQ(page->falloffBox()->minimum(), 1.0);
    EXPECT_DOUBLE_EQ(page->falloffBox()->maximum(), 300.0);
    EXPECT_DOUBLE_EQ(page->borderOffsetBox()->metricStep(), 0.5);
    EXPECT_DOUBLE_EQ(page->falloffBox()->metricStep(), 1.0);
    EXPECT_EQ(page->shapeBox()->count(), 3);
    // The entry at index 2 carries 6 as its data, so index and data must not be confused.
    EXPECT_EQ(page->shapeBox()->itemData(2).toInt(), 6);
    EXPECT_EQ(page->patternBox()->itemText(1), QStringLiteral("Spiral (helmet)"));

    expectHoleRequest(generate(), {1.0, 2.0, 28.0, 2.0, 4.0, 1, 0});

    // Moves two controls off their starting values, so that the reset has something to undo. 1.9
    // still fits under the current limit of 2.0.
    page->shapeBox()->setCurrentIndex(2);
    page->minRadiusBox()->setValue(1.9);
    // Created after the two edits, so the count covers the reset alone.
    QSignalSpy anyRequest(page.get(), &ui::HsdHoleTool::generateRequested);
    page->resetDefaults();
    EXPECT_EQ(anyRequest.count(), 0) << "resetting sends nothing";
    // The reset values are not the construction values: the radii go from 1.0 and 2.0 to 0.7 and
    // 1.7, and the pattern from 0 to 1.
    expectHoleRequest(generate(), {0.7, 1.7, 25.0, 0.8, 7.5, 1, 1});
    // The coupled limits have to follow the reset values too.
    EXPECT_DOUBLE_EQ(page->minRadiusBox()->maximum(), 1.7);
    EXPECT_DOUBLE_EQ(page->maxRadiusBox()->minimum(), 0.7);
}

TEST_F(HsdHoleToolTest, ResetDefaultsIsNotClampedByAWideOldRadiusPair)
{
    // The maximum is raised first; otherwise the 15 below would be cut to the old limit of 2.
    page->maxRadiusBox()->setValue(25.0);
    page->minRadiusBox()->setValue(15.0);
    // The order inside the reset matters. Setting the maximum to 1.7 while the minimum is still 15
    // would stop at 15; once the minimum is 0.7, 1.7 is allowed.
    page->resetDefaults();
    EXPECT_DOUBLE_EQ(page->minRadiusBox()->value(), 0.7);
    EXPECT_DOUBLE_EQ(page->maxRadiusBox()->value(), 1.7);
}

TEST_F(HsdHoleToolTest, TheMinimumRadiusNeverExceedsTheMaximum)
{
    QTest::mouseClick(page->advancedToggle(), Qt::LeftButton);
    ASSERT_TRUE(shown(page->advancedPanel()));
    EXPECT_EQ(page->advancedToggle()->arrowType(), Qt::DownArrow);

    // 3 against a maximum of 2 ends at 2 (a typed 3 is refused outright, leaving 1).
    page->minRadiusBox()->setValue(3.0);
    EXPECT_DOUBLE_EQ(page->minRadiusBox()->value(), 2.0);
    typeInto(page->minRadiusBox(), QStringLiteral("3"));
    // Accepts either outcome, a refused key or a clamped value, as long as the limit holds.
    EXPECT_LE(page->minRadiusBox()->value(), 2.0);
    // Raising the maximum to 5 moves the other box's limit, so the same typed 3 is now accepted
    // and in turn becomes the new lower limit of the maximum.
    typeInto(page->maxRadiusBox(), QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(page->minRadiusBox()->maximum(), 5.0);
    typeInto(page->minRadiusBox(), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(page->minRadiusBox()->value(), 3.0);
    EXPECT_DOUBLE_EQ(page->maxRadiusBox()->minimum(), 3.0);
    // Lowering the maximum below the minimum stops at the minimum.
    page->maxRadiusBox()->setValue(1.0);
    EXPECT_DOUBLE_EQ(page->maxRadiusBox()->value(), 3.0);
    const HoleRequest sent = generate();
    // Both radii are 3 at this point, and equal values are permitted.
    EXPECT_LE(sent.minRadiusMm, sent.maxRadiusMm);

    QTest::mouseClick(page->advancedToggle(), Qt::LeftButton);
    EXPECT_FALSE(shown(page->advancedPanel()));
    EXPECT_EQ(page->advancedToggle()->arrowType(), Qt::RightArrow);
}

TEST_F(HsdHoleToolTest, RadiiTypedInInchesAreSentInMillimetres)
{
    test::setMeasurementUnit(QStringLiteral("in"));
    core::measure::notifyUnitChanged();
    QTest::mouseClick(page->advancedToggle(), Qt::LeftButton);
    // 0.1 in is 2.54 mm, which is above the lower limit of 1.0 mm set by the minimum radius, so
    // the input is not refused.
    typeInto(page->maxRadiusBox(), QStringLiteral("0.1"));
    const HoleRequest sent = generate();
    // The typed value is compared with a small tolerance because it has been converted from
    // inches. The untouched falloff must still be its 28 mm.
    EXPECT_NEAR(sent.maxRadiusMm, 2.54, 1e-6);
    EXPECT_NEAR(sent.falloffMm, 28.0, 1e-9);
}

TEST_F(HsdHoleToolTest, RegionListMarksTheEditedRegionAndKeepsTheSelection)
{
    // The first argument is the number of regions, the second the row being edited. Rows count
    // from 0 and labels from 1, so row 1 is marked as Region 2 and becomes current.
    page->setRegionList(3, 1);
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("Region 1"), QStringLiteral("Region 2 — editing"),
                                     QStringLiteral("Region 3")}));
    EXPECT_EQ(page->regionList()->currentRow(), 1);
    EXPECT_TRUE(page->editButton()->isEnabled());
    EXPECT_TRUE(page->deleteButton()->isEnabled());
    EXPECT_TRUE(shown(page->regionPanel())) << "regions exist, so the panel shows with region mode off";

    // No region edited: the row the user picked stays current while it exists.
    page->regionList()->setCurrentRow(2);
    page->setRegionList(3, -1);
    EXPECT_EQ(page->regionList()->currentRow(), 2);
    // Two regions leave rows 0 and 1. An edited index outside the list must select nothing, and
    // without a current row both buttons go off.
    page->setRegionList(2, 7);
    EXPECT_EQ(page->regionList()->currentRow(), -1) << "row 2 is gone and 7 is out of range";
    EXPECT_FALSE(page->editButton()->isEnabled());
    EXPECT_FALSE(page->deleteButton()->isEnabled());

    // Picking a row enables the buttons; edit and delete send it.
    QSignalSpy edits(page.get(), &ui::HsdHoleTool::regionEditRequested);
    QSignalSpy deletes(page.get(), &ui::HsdHoleTool::regionDeleteRequested);
    page->regionList()->setCurrentRow(0);
    EXPECT_TRUE(page->editButton()->isEnabled());
    QTest::mouseClick(page->editButton(), Qt::LeftButton);
    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.takeFirst().at(0).toInt(), 0);
    ASSERT_EQ(deletes.count(), 1);
    EXPECT_EQ(deletes.takeFirst().at(0).toInt(), 0);

    // An empty list also hides the panel, because region mode is off and no region is left to
    // show.
    page->setRegionList(0, -1);
    EXPECT_EQ(page->regionList()->count(), 0);
    EXPECT_FALSE(page->editButton()->isEnabled());
    EXPECT_FALSE(page->deleteButton()->isEnabled());
    EXPECT_FALSE(shown(page->regionPanel()));
}

TEST_F(HsdHoleToolTest, DoubleClickEditsTheCurrentRowOnly)
{
    page->setRegionList(2, -1);
    QSignalSpy edits(page.get(), &ui::HsdHoleTool::regionEditRequested);
    QListWidget* list = page->regionList();
    ASSERT_EQ(list->currentRow(), -1);
    // The signal is emitted directly because a real double click would first make the row current.
    // This way the page is told of item 1 while no row is selected.
    emit list->itemDoubleClicked(list->item(1));
    EXPECT_EQ(edits.count(), 0) << "no current row: nothing is sent";

    // Pending layout work is handled first, so that the item rectangle is valid. The rectangle is
    // in viewport coordinates, which is why the clicks go to the viewport and not to the list.
    QCoreApplication::processEvents();
    const QRect second = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    // Asks for at least one request and then checks the row of the last one, so the exact number
    // is left open.
    ASSERT_GE(edits.count(), 1);
    EXPECT_EQ(edits.last().at(0).toInt(), 1);
}

TEST_F(HsdHoleToolTest, RegionModeTogglesTextPanelAndFinish)
{
    QSignalSpy mode(page.get(), &ui::HsdHoleTool::regionModeToggled);
    QTest::mouseClick(page->regionToggle(), Qt::LeftButton);
    ASSERT_EQ(mode.count(), 1);
    // Taking the entry out empties the spy, so the second click is again expected to give a count
    // of 1.
    EXPECT_TRUE(mode.takeFirst().at(0).toBool());
    EXPECT_EQ(page->regionToggle()->text(), QStringLiteral("Region: Drawing…"));
    EXPECT_TRUE(shown(page->regionPanel()));

    // While region mode is on, finish follows the loop state: off for an open loop, on for a
    // closed one.
    page->setRegionLoopState(false);
    EXPECT_FALSE(page->finishRegionButton()->isEnabled());
    EXPECT_EQ(page->statusLabel()->text(), core::Lang::s("hsd_hole_status_region_draw"));
    page->setRegionLoopState(true);
    EXPECT_TRUE(page->finishRegionButton()->isEnabled());
    EXPECT_EQ(page->statusLabel()->text(), core::Lang::s("hsd_hole_status_region_closed"));
    QSignalSpy finish(page.get(), &ui::HsdHoleTool::regionFinishRequested);
    QTest::mouseClick(page->finishRegionButton(), Qt::LeftButton);
    EXPECT_EQ(finish.count(), 1);

    // The loop is still reported as closed here, so it is leaving the mode that must turn finish
    // off.
    QTest::mouseClick(page->regionToggle(), Qt::LeftButton);
    ASSERT_EQ(mode.count(), 1);
    EXPECT_FALSE(mode.takeFirst().at(0).toBool());
    EXPECT_EQ(page->regionToggle()->text(), QStringLiteral("Draw Region (Spline)"));
    EXPECT_FALSE(page->finishRegionButton()->isEnabled()) << "off even after a closed loop";
    EXPECT_FALSE(shown(page->regionPanel()));

    // A closed loop reported while the mode is off shows the text but leaves finish off.
    page->setRegionLoopState(true);
    EXPECT_FALSE(page->finishRegionButton()->isEnabled());
    EXPECT_EQ(page->statusLabel()->text(), core::Lang::s("hsd_hole_status_region_closed"));
}

TEST_F(HsdHoleToolTest, BusyDisablesTheCommandsAndButtonsSendTheirSignals)
{
    QSignalSpy apply(page.get(), &ui::HsdHoleTool::applyRequested);
    QSignalSpy clear(page.get(), &ui::HsdHoleTool::clearRequested);
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    QTest::mouseClick(page->clearButton(), Qt::LeftButton);
    EXPECT_EQ(apply.count(), 1);
    EXPECT_EQ(clear.count(), 1);

    page->setBusy(true);
    // The status of these three buttons changes together; the region toggle is outside the group
    // and stays usable.
    for (QPushButton* b : {page->generateButton(), page->applyButton(), page->clearButton()})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_TRUE(page->regionToggle()->isEnabled());
    // Apply is disabled now, so the click must not add to the earlier count of 1.
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_EQ(apply.count(), 1);
    page->setBusy(false);
    for (QPushButton* b : {page->generateButton(), page->applyButton(), page->clearButton()})
        EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();

    page->setStatusText(QStringLiteral("42 holes"));
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("42 holes"));
}
