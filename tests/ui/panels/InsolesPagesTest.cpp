/*
 * Drives the insole pages as bare widgets: a test builds a page, attaches signal spies, calls
 * setters or works the controls, then checks both what the page shows and how often it signalled.
 * The contract under test is that values written by the program stay silent, while a user's edit
 * or click comes out as a signal. QSignalSpy counts only from its construction, so spies are
 * attached before the action they measure. A page keeps its state through a test, so later checks
 * build on earlier steps. test::guiApp() runs before the first widget is made.
 */
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"
#include "ui/panels/InsolesAlignTool.h"
#include "ui/panels/InsolesArchFillTool.h"
#include "ui/panels/InsolesMeasureTool.h"
#include "ui/panels/InsolesRegionTools.h"
#include "ui/tutorial/SelectorResolver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <vector>

using namespace fendral;
using namespace fendral::ui;

namespace {

// Every signal of the alignment page, counted.
struct AlignSpies {
    // Each spy connects here, so signals sent while the page was being built or set up earlier are
    // not counted. The tests declare the page before the spies, which means the spies are
    // destroyed first.
    explicit AlignSpies(InsolesAlignTool* page)
        : side(page, &InsolesAlignTool::footSideChanged)
        , pick(page, &InsolesAlignTool::pickLandmarkRequested)
        , optional(page, &InsolesAlignTool::optionalLandmarksToggled)
        , align(page, &InsolesAlignTool::alignRequested)
        , clear(page, &InsolesAlignTool::clearRequested)
        , angle(page, &InsolesAlignTool::rearfootAngleChanged)
        , apply(page, &InsolesAlignTool::rearfootAngleApplyRequested)
        , flip(page, &InsolesAlignTool::flipRequested)
        , gizmoOn(page, &InsolesAlignTool::gizmoActivateRequested)
        , gizmoOff(page, &InsolesAlignTool::gizmoApplyRequested)
    { }
    // One sum over the ten spies lets a single comparison with zero cover the whole page. A new
    // signal has to be added here as well as to the constructor and the members, or a setter that
    // emits it would go unnoticed.
    int total() const
    {
        return side.count() + pick.count() + optional.count() + align.count() + clear.count() + angle.count() +
               apply.count() + flip.count() + gizmoOn.count() + gizmoOff.count();
    }
    // Members are initialised in this declaration order, so the constructor's list keeps the same
    // order.
    QSignalSpy side, pick, optional, align, clear, angle, apply, flip, gizmoOn, gizmoOff;
};

} // namespace

// Runs the setters one after another on a single page, then checks the state they leave behind.
TEST(InsolesAlignPage, SettersEmitNothing)
{
    test::guiApp();
    InsolesAlignTool page;
    AlignSpies spies(&page);
    // The order carries state: the fine-tune section is shown, given a value and hidden again. The
    // id 42 lies outside the chips 0 to 8 read below; the row asks only that such an id emits
    // nothing.
    const std::vector<std::pair<const char*, std::function<void()>>> setters = {
        {"progress", [&] { page.setLandmarkProgress(3, 3, true, QStringLiteral("ok")); }},
        {"placed", [&] { page.setLandmarkPlaced(1, true); }},
        {"unknown placed", [&] { page.setLandmarkPlaced(42, true); }},
        {"active", [&] { page.setActiveLandmark(2); }},
        {"clear active", [&] { page.clearActiveLandmark(); }},
        {"fine-tune shown", [&] { page.setFineTuneVisible(true); }},
        {"fine-tune value", [&] { page.setFineTuneValue(2.26); }},
        {"fine-tune hidden", [&] { page.setFineTuneVisible(false); }},
    };
    for (const auto& [name, set] : setters) {
        set();
        // The counts are not cleared between rows, so one stray emission fails the later rows too.
        // The first name reported is the setter that caused it.
        EXPECT_EQ(spies.total(), 0) << name;
    }
    page.setFineTuneVisible(true);
    page.setFineTuneValue(2.26);
    // The slider counts tenths and the box keeps one decimal, so both round the same input: 2.26
    // becomes 2.3 in the box and 23 on the slider.
    EXPECT_EQ(page.rearfootSlider()->value(), 23);
    EXPECT_DOUBLE_EQ(page.rearfootSpinBox()->value(), 2.3);
    // -1 matches no chip, so it leaves none of the nine checked.
    page.setActiveLandmark(-1);
    for (int id = 0; id < 9; ++id) {
        EXPECT_FALSE(page.chip(id)->isChecked()) << id;
    }
    // Whether aligning is allowed comes from the third argument, and the count text from the first
    // two. The empty status hides the label that "ok" had filled earlier.
    page.setLandmarkProgress(2, 3, false, QString());
    EXPECT_EQ(page.countLabel()->text(), QStringLiteral("2/3"));
    EXPECT_FALSE(page.alignButton()->isEnabled());
    EXPECT_TRUE(page.statusLabel()->isHidden());
    // Hiding the section also drops its value: the slider goes from 23 back to 0 and the label
    // reads neutral, still without a signal.
    page.setFineTuneVisible(false);
    EXPECT_EQ(page.rearfootSlider()->value(), 0);
    EXPECT_EQ(page.angleLabel()->text(), core::Lang::s("ins_align_neutral"));
}

// Slider and spin box write into each other. Counting emissions catches an echo, where one edit
// travels to the other control and is reported a second time.
TEST(InsolesAlignPage, RearfootControlsShowAndEmitEachChangeOnce)
{
    test::guiApp();
    InsolesAlignTool page;
    page.setFineTuneVisible(true);
    AlignSpies spies(&page);
    // One edit and what must follow from it: the value in the box, the label text and the number
    // sent.
    struct Case {
        const char* name;
        std::function<void()> act;
        double shownSpin;
        QString label;
        double emitted;
    };
    // The sign picks the wording and the label shows the magnitude: 3.7 uses the varus text, -0.6
    // the valgus text with "0.6". QString::replace changes the string in place, so the cases below
    // work on copies.
    const QString varus = core::Lang::s("ins_align_varus");
    const QString valgus = core::Lang::s("ins_align_valgus");
    // The order of the cases matters. The box stands at 3.7 when -0.04 arrives, so rounding to 0.0
    // is a real change; had it already held 0.0, the spin box would have had no change to report.
    const Case cases[] = {
        {"slider to 37", [&] { page.rearfootSlider()->setValue(37); }, 3.7, QString(varus).replace("%1", "3.7"), 3.7},
        // The box holds one decimal, so -0.04 becomes 0.0 there: shown and sent as neutral.
        {"spin box to -0.04", [&] { page.rearfootSpinBox()->setValue(-0.04); }, 0.0, core::Lang::s("ins_align_neutral"),
         0.0},
        {"slider to -6", [&] { page.rearfootSlider()->setValue(-6); }, -0.6, QString(valgus).replace("%1", "0.6"),
         -0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so that the count belongs to this edit alone.
        spies.angle.clear();
        c.act();
        // An assertion that stops the test, because the next line reads the first emission and
        // would run past the end of an empty spy.
        ASSERT_EQ(spies.angle.count(), 1);
        // Tenths such as 3.7 have no exact binary form, so the comparison allows a tiny
        // difference.
        EXPECT_NEAR(spies.angle.at(0).at(0).toDouble(), c.emitted, 1e-9);
        EXPECT_NEAR(page.rearfootSpinBox()->value(), c.shownSpin, 1e-9);
        EXPECT_EQ(page.angleLabel()->text(), c.label);
    }
    // The last case left -0.6, so the first reset is a change and emits. The second finds 0
    // already there.
    spies.angle.clear();
    QTest::mouseClick(page.resetButton(), Qt::LeftButton);
    EXPECT_EQ(spies.angle.count(), 1);
    QTest::mouseClick(page.resetButton(), Qt::LeftButton);
    EXPECT_EQ(spies.angle.count(), 1) << "reset at 0 emits nothing";
    page.rearfootSpinBox()->setValue(2.5);
    // Apply has its own signal, separate from the angle signal that the edit to 2.5 has just sent,
    // and carries the value standing in the box.
    spies.apply.clear();
    QTest::mouseClick(page.applyAngleButton(), Qt::LeftButton);
    ASSERT_EQ(spies.apply.count(), 1);
    EXPECT_DOUBLE_EQ(spies.apply.at(0).at(0).toDouble(), 2.5);
}

// Checks that clicks come out as requests with the right argument, and that the page updates its
// own checked and visible states along the way.
TEST(InsolesAlignPage, ClicksBecomeIntents)
{
    test::guiApp();
    InsolesAlignTool page;
    // isVisible() is true only when the ancestors are shown too, so the check on the optional box
    // needs the page on screen.
    page.show();
    AlignSpies spies(&page);
    // The selected side emits nothing; the other one emits once.
    page.sideGroup()->button(0)->click();
    EXPECT_EQ(spies.side.count(), 0);
    page.sideGroup()->button(1)->click();
    ASSERT_EQ(spies.side.count(), 1);
    EXPECT_EQ(spies.side.at(0).at(0).toInt(), 1);
    // A chip is made the only checked one, then asked for.
    QTest::mouseClick(page.chip(0), Qt::LeftButton);
    QTest::mouseClick(page.chip(2), Qt::LeftButton);
    ASSERT_EQ(spies.pick.count(), 2);
    // The argument is the id of the clicked chip, here 2 from the second click.
    EXPECT_EQ(spies.pick.at(1).at(0).toInt(), 2);
    EXPECT_FALSE(page.chip(0)->isChecked());
    EXPECT_TRUE(page.chip(2)->isChecked());
    page.optionalToggle()->click();
    EXPECT_TRUE(page.optionalBox()->isVisible());
    EXPECT_EQ(spies.optional.count(), 1);
    // The third argument enables the align button. Qt ignores clicks on a disabled button, so this
    // has to come before the click.
    page.setLandmarkProgress(3, 3, true, QString());
    QTest::mouseClick(page.alignButton(), Qt::LeftButton);
    EXPECT_EQ(spies.align.count(), 1);
    EXPECT_FALSE(page.chip(2)->isChecked()) << "align unchecks the chips";
    // The same button starts and ends fine-tuning: the first click asks for the gizmo, the second
    // applies it.
    page.fineTuneButton()->click();
    page.fineTuneButton()->click();
    EXPECT_EQ(spies.gizmoOn.count(), 1);
    EXPECT_EQ(spies.gizmoOff.count(), 1);
}

// Feeds the page two versions of the same measurements to show how the estimate flag and the ankle
// height change the text and tooltips.
TEST(InsolesMeasurePage, ValuesEstimatesAndStatus)
{
    test::guiApp();
    InsolesMeasureTool page;
    QSignalSpy recompute(&page, &InsolesMeasureTool::recomputeRequested);
    QSignalSpy overlay(&page, &InsolesMeasureTool::overlayToggled);
    // The heel width is left unset on purpose; it has to show a dash and not a zero.
    geometry::insoles::FootMeasurements rows;
    rows.footLength = 241.5;
    rows.footLengthEstimated = true;
    rows.metatarsalWidth = 61.0;
    rows.ankleGirth = 173.1;
    page.setMeasurements(rows);
    // The pointer is kept across the second setMeasurements call, so the page must refill this
    // label and not replace it.
    QLabel* length = page.valueLabel(InsolesMeasureTool::FootLength);
    // Expected texts go through the same formatter as the page, so the check does not depend on
    // the measurement unit in force. An estimate differs by its prefix and by its tooltip.
    EXPECT_EQ(length->text(), QStringLiteral("≈ ") + core::measure::formatLengthWithUnit(241.5));
    EXPECT_EQ(length->toolTip(), core::Lang::s("ins_meas_foot_length_estimated_tip"));
    EXPECT_EQ(page.valueLabel(InsolesMeasureTool::HeelWidth)->text(), QStringLiteral("—"));
    EXPECT_EQ(page.valueLabel(InsolesMeasureTool::AnkleGirth)->toolTip(), core::Lang::s("ins_meas_ankle_girth_tip"))
        << "no height, plain tooltip";
    // With the flag cleared, the same 241.5 loses its prefix and gets the plain tooltip. The ankle
    // height now present is written into the girth tooltip.
    rows.footLengthEstimated = false;
    rows.ankleGirthHeight = 100.0;
    page.setMeasurements(rows);
    EXPECT_EQ(length->text(), core::measure::formatLengthWithUnit(241.5));
    EXPECT_EQ(length->toolTip(), core::Lang::s("ins_meas_foot_length_tip"));
    EXPECT_TRUE(page.valueLabel(InsolesMeasureTool::AnkleGirth)
                    ->toolTip()
                    .contains(core::measure::formatLengthWithUnit(100.0)));
    // The first dimension is empty; the second, 66.0, is the one that lands in the heel cup row.
    page.setSuggestedValues(geometry::insoles::InsoleDimensions{std::nullopt, 66.0, 246.5});
    EXPECT_EQ(page.valueLabel(InsolesMeasureTool::HeelCup)->text(), core::measure::formatLengthWithUnit(66.0));
    page.setStatusText(QStringLiteral("x"));
    EXPECT_FALSE(page.statusLabel()->isHidden());
    // Empty text hides the label, so no blank line stays on the page.
    page.setStatusText(QString());
    EXPECT_TRUE(page.statusLabel()->isHidden());
    EXPECT_EQ(recompute.count() + overlay.count(), 0) << "setters emit nothing";
    // Switching the overlay on sends true and turns the button's text into the offer to hide it
    // again.
    page.overlayToggle()->click();
    ASSERT_EQ(overlay.count(), 1);
    EXPECT_TRUE(overlay.at(0).at(0).toBool());
    EXPECT_EQ(page.overlayToggle()->text(), core::Lang::s("ins_meas_overlay_hide"));
    page.recomputeButton()->click();
    EXPECT_EQ(recompute.count(), 1);
}

// Percentages are taken of the arch height. At 20 mm, 3 mm is 15 %, and 60 % is 12 mm. The test
// goes through both directions and then removes the height while percent is in use.
TEST(InsolesArchFillPage, UnitsConvertWithTheArchHeightAndSettersStayQuiet)
{
    test::guiApp();
    InsolesArchFillTool page;
    QSignalSpy params(&page, &InsolesArchFillTool::fillParamsChanged);
    QSignalSpy edits(&page, &InsolesArchFillTool::splineEditToggled);
    QSignalSpy applies(&page, &InsolesArchFillTool::applyRequested);
    EXPECT_FALSE(page.unitButton(1)->isEnabled()) << "no arch height, no percent";

    // These steps also set the stage: a height makes percent available, and the medial region with
    // its boundary makes apply available.
    page.setArchMetrics(20.0);
    page.setRegionValue(ArchMedial, 1);
    page.setBoundaryEditing(true);
    page.setPreviewShown(true);
    page.setStatusText(QStringLiteral("s"));
    page.setHintText(QStringLiteral("h"));
    EXPECT_EQ(params.count() + edits.count() + applies.count(), 0) << "setters emit nothing";
    EXPECT_TRUE(page.applyButton()->isEnabled());

    page.amountSpinBox(ArchMedial)->setValue(3.0);
    // In millimetres the slider counts tenths, so 3.0 is 30. In percent it counts whole percents,
    // so 15 % is 15 further down.
    EXPECT_EQ(page.amountSlider(ArchMedial)->value(), 30);
    ASSERT_EQ(params.count(), 1);
    page.unitButton(1)->click();
    EXPECT_EQ(page.unitMode(), 1);
    EXPECT_DOUBLE_EQ(page.amountSpinBox(ArchMedial)->value(), 15.0);
    EXPECT_EQ(page.amountSlider(ArchMedial)->value(), 15);
    ASSERT_EQ(params.count(), 2) << "one emission for the checked medial region";
    // The fill parameters are the second argument; the unit in them has to match the mode just
    // chosen, or the amount would be read on the wrong scale.
    EXPECT_EQ(params.at(1).at(1).value<InsolesArchFillParams>().unit, 1);
    // Converting back gives 15 % of 20 mm, which is 3.0 again, so switching units does not drift.
    page.unitButton(0)->click();
    EXPECT_DOUBLE_EQ(page.amountSpinBox(ArchMedial)->value(), 3.0);

    // 60 % with the arch height gone: millimetres of the last height (20 mm), sent at once, so
    // the handler does not keep a percentage it can no longer convert.
    page.unitButton(1)->click();
    page.amountSpinBox(ArchMedial)->setValue(60.0);
    // The unit click and the edit have emitted already, so the next count is taken relative to
    // this one.
    const int before = params.count();
    page.setArchMetrics(std::nullopt);
    EXPECT_EQ(page.unitMode(), 0);
    EXPECT_DOUBLE_EQ(page.amountSpinBox(ArchMedial)->value(), 12.0);
    ASSERT_EQ(params.count(), before + 1);
    const auto sent = params.last().at(1).value<InsolesArchFillParams>();
    EXPECT_EQ(sent.unit, 0);
    EXPECT_DOUBLE_EQ(sent.amount, 12.0);
    EXPECT_EQ(page.archHeightLabel()->text(), core::Lang::s("ins_arch_height_none"));

    // The caption follows the sign of the amount, and a single step of -0.1 is enough to leave the
    // zero text.
    page.amountSpinBox(ArchMedial)->setValue(0.0);
    EXPECT_EQ(page.amountCaption(ArchMedial)->text(), core::Lang::s("ins_arch_caption_zero"));
    page.amountSpinBox(ArchMedial)->setValue(-0.1);
    EXPECT_EQ(page.amountCaption(ArchMedial)->text(), core::Lang::s("ins_arch_caption_press"));

    // Apply while editing: editing ends first, then apply.
    QStringList order;
    // Spies count each signal separately and cannot show which came first, so both handlers append
    // to one list.
    QObject::connect(&page, &InsolesArchFillTool::splineEditToggled,
                     [&](bool on) { order << (on ? "edit on" : "edit off"); });
    QObject::connect(&page, &InsolesArchFillTool::applyRequested, [&] { order << "apply"; });
    // Editing was left on by the setters above. Turning it off here is silent, so the list starts
    // with the click that turns it on.
    page.setBoundaryEditing(false);
    page.editToggle()->click();
    page.applyButton()->click();
    EXPECT_EQ(order, (QStringList{"edit on", "edit off", "apply"}));

    // Unchecking the only region with a boundary disables apply; the blend then emits nothing.
    page.chip(ArchMedial)->click();
    EXPECT_FALSE(page.applyButton()->isEnabled());
    // Unchecking the chip may have emitted, so the count is taken after it.
    const int quiet = params.count();
    page.blendSlider()->setValue(100);
    EXPECT_EQ(params.count(), quiet);
}

// The tour finds each control of the arch fill page by its anchor, and a click where the tour
// points does what the control does.
TEST(InsolesArchFillPage, TourAnchorsPointAtTheirControls)
{
    test::guiApp();
    InsolesArchFillTool page;
    // Prepared before the spies exist: a medial boundary and an arch height, with which the apply
    // button can be clicked.
    page.setRegionValue(ArchMedial, 1);
    page.setArchMetrics(20.0);
    page.resize(320, 720);
    page.show();
    // The anchors are resolved to positions, so the page needs its final layout before any of them
    // is looked up.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const tutorial::SelectorResolver resolver(&page);
    QSignalSpy regions(&page, &InsolesArchFillTool::regionEnabledChanged);
    QSignalSpy suggest(&page, &InsolesArchFillTool::suggestRegionRequested);
    QSignalSpy edits(&page, &InsolesArchFillTool::splineEditToggled);
    QSignalSpy previews(&page, &InsolesArchFillTool::previewToggled);
    QSignalSpy applies(&page, &InsolesArchFillTool::applyRequested);
    QSignalSpy params(&page, &InsolesArchFillTool::fillParamsChanged);

    // Each anchor has a check that is run right after its click, and the counts run on, so the
    // order is fixed. Editing is checked before apply can end it, and the medial chip comes last
    // because unchecking it disables apply.
    const std::vector<std::pair<const char*, std::function<bool()>>> anchors = {
        {"tutorial.insoles.archfill.chipLateral", [&] { return regions.count() == 1 && page.isRegionEnabled(1); }},
        {"tutorial.insoles.archfill.suggestButton", [&] { return suggest.count() == 1; }},
        {"tutorial.insoles.archfill.editBoundaryButton",
         [&] { return edits.count() == 1 && edits.last().at(0).toBool(); }},
        {"tutorial.insoles.archfill.amountLateral", [] { return true; }},
        {"tutorial.insoles.archfill.amountMedial", [] { return true; }},
        {"tutorial.insoles.archfill.unitSegment", [] { return true; }},
        {"tutorial.insoles.archfill.blendSlider", [&] { return params.count() > 0; }},
        {"tutorial.insoles.archfill.previewButton",
         [&] { return previews.count() == 1 && previews.last().at(0).toBool(); }},
        {"tutorial.insoles.archfill.applyButton", [&] { return applies.count() == 1; }},
        {"tutorial.insoles.archfill.chipMedial", [&] { return regions.count() == 2 && !page.isRegionEnabled(0); }},
    };
    for (const auto& [selector, done] : anchors) {
        const QRectF where = resolver.resolve(QString::fromLatin1(selector));
        ASSERT_FALSE(where.isEmpty()) << selector << " is not on the page";
        // The amount rows and the unit segment hold several controls: the tour only shows them.
        QWidget* target = page.childAt(where.center().toPoint());
        // childAt returns null when no visible child lies under the point, which would mean the
        // anchor points at empty space.
        ASSERT_TRUE(target) << selector;
        // Off the slider's handle, so the click moves it a page.
        const QPoint at = target->mapFrom(&page, (where.center() + QPointF(where.width() / 4, 0)).toPoint());
        // The anchor's name decides whether it is clicked. Names without one of these words, such
        // as amountLateral, are only located, and their check returns true. A new anchor that
        // should be clicked needs one of the words in its name.
        if (QString::fromLatin1(selector).contains(QLatin1String("Button")) ||
            QString::fromLatin1(selector).contains(QLatin1String("chip")) ||
            QString::fromLatin1(selector).contains(QLatin1String("Slider")))
            QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(done()) << "a click where " << selector << " points did not reach its control";
    }
}

// Covers two small pages: the region page's buttons as signals, and the shell page's result line.
TEST(InsolesRegionAndShellPages, RegionChoiceAndShellResult)
{
    test::guiApp();
    InsolesRegionSelectionTool region;
    QSignalSpy chosen(&region, &InsolesRegionSelectionTool::regionSelected);
    QSignalSpy apply(&region, &InsolesRegionSelectionTool::applySelectionRequested);
    QSignalSpy invert(&region, &InsolesRegionSelectionTool::reverseSelectionRequested);
    region.regionButton(0)->click();
    region.regionButton(2)->click();
    ASSERT_EQ(chosen.count(), 2);
    // The region travels as a string key, not as the button's number.
    EXPECT_EQ(chosen.at(1).at(0).value<std::string>(), "heel");
    region.applyButton()->click();
    region.invertButton()->click();
    EXPECT_EQ(apply.count(), 1);
    EXPECT_EQ(invert.count(), 1);

    InsolesShellTool shell;
    // The flag tells success from failure and selects the colour; the text decides whether the
    // label is shown, so an empty failure text hides it.
    shell.setResultText(false, QStringLiteral("failed"));
    EXPECT_FALSE(shell.resultLabel()->isHidden());
    EXPECT_TRUE(shell.resultLabel()->styleSheet().contains(QStringLiteral("#b91c1c")));
    shell.setResultText(true, QStringLiteral("done"));
    EXPECT_FALSE(shell.resultLabel()->styleSheet().contains(QStringLiteral("#b91c1c")));
    shell.setResultText(false, QString());
    EXPECT_TRUE(shell.resultLabel()->isHidden());
}
