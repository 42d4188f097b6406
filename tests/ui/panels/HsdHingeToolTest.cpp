/*
 * Exercises ui::HsdHingeTool through its widgets and setters and watches its signals with
 * QSignalSpy. A parameter change or a preview click sends one autoGenerateRequested holding the
 * full parameter set, which hingeRequestOf turns into named fields for comparison. The remaining
 * tests cover the link between dial and angle box, the advanced section, the busy and blocked
 * states, and the independence of the sent lengths from the shown unit. Each test gets a new page,
 * and the shared unit setting returns to millimetres afterwards.
 */
#include "ui/panels/HsdHingeTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"
#include "ui/UiTestSupport.h"
#include "ui/components/LengthSpinBox.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace fendral;

namespace {

// The tests compare these sheets with the page's style sheet as whole strings, so even a changed
// space or property order fails. Both bars have the same fixed height of 10 px and differ in their
// two colours.
const QString kHingeTestNormalBar =
    QStringLiteral("QProgressBar{background:#e2e8f0;border:none;border-radius:5px;min-height:10px;max-height:10px;}"
                   "QProgressBar::chunk{background:#3b82f6;border-radius:5px;}");
const QString kHingeTestBlockedBar =
    QStringLiteral("QProgressBar{background:#fee2e2;border:none;border-radius:5px;min-height:10px;max-height:10px;}"
                   "QProgressBar::chunk{background:#ef4444;border-radius:5px;}");

// The arguments of one autoGenerateRequested, by name.
struct HingeRequest {
    // The field order is the argument order of the signal, because hingeRequestOf fills the struct
    // by position. Swapping two of the double fields would still compile and would silently mix up
    // the values.
    bool rightSide = false;
    int cutCount = 0;
    double midCutLengthMm = 0.0;
    double offsetMm = 0.0;
    double holeRadiusMm = 0.0;
    double lengthMm = 0.0;
    double shiftMm = 0.0;
    double angleDeg = 0.0;
};

// Expects all eight arguments, since at() must not be called with an index past the end. The
// integers and the flag are converted by their own type, the rest as double.
HingeRequest hingeRequestOf(const QList<QVariant>& args)
{
    return {args.at(0).toBool(),   args.at(1).toInt(),    args.at(2).toDouble(), args.at(3).toDouble(),
            args.at(4).toDouble(), args.at(5).toDouble(), args.at(6).toDouble(), args.at(7).toDouble()};
}

class HsdHingeToolTest : public ::testing::Test {
protected:
    void SetUp() override { test::useFreshSettings(); }
    // The page still exists at this point, as fixture members are destroyed only after TearDown.
    void TearDown() override
    {
        test::setMeasurementUnit(QStringLiteral("mm"));
        core::measure::notifyUnitChanged();
    }

    // Asks whether the widget would appear if the page were shown, because this fixture never
    // shows the page.
    bool shown(QWidget* widget) const { return widget->isVisibleTo(&page); }
    bool commandsEnabled() const
    {
        return page.sideBox()->isEnabled() && page.previewButton()->isEnabled() && page.applyButton()->isEnabled() &&
               page.clearButton()->isEnabled();
    }
    // Not the plain opposite of commandsEnabled: this wants all four controls off. If just one of
    // them had the wrong state, both functions would return false, so a half-switched page fails
    // either check.
    bool commandsDisabled() const
    {
        return !page.sideBox()->isEnabled() && !page.previewButton()->isEnabled() && !page.applyButton()->isEnabled() &&
               !page.clearButton()->isEnabled();
    }
    // Covers the controls that stay usable during busy and blocked phases. The list needs the
    // explicit QWidget* type because the boxes, slider and dial have different classes.
    bool parametersEnabled() const
    {
        for (QWidget* w : std::initializer_list<QWidget*>{page.lengthBox(), page.shiftSlider(), page.angleBox(),
                                                          page.angleDial(), page.cutCountBox(), page.midLengthBox(),
                                                          page.bridgeGapBox(), page.holeRadiusBox()}) {
            if (!w->isEnabled())
                return false;
        }
        return true;
    }

    // Must stay declared before page, since the application object has to exist before any widget
    // is built.
    QCoreApplication* app = test::guiApp();
    ui::HsdHingeTool page;
};

} // namespace

TEST_F(HsdHingeToolTest, StartsIdleWithTheDocumentedParameters)
{
    EXPECT_EQ(page.sideBox()->count(), 2);
    EXPECT_EQ(page.sideBox()->itemText(0), core::Lang::s("hsd_hinge_side_left"));
    EXPECT_EQ(page.sideBox()->itemText(1), core::Lang::s("hsd_hinge_side_right"));
    EXPECT_EQ(page.sideBox()->currentIndex(), 0);
    EXPECT_EQ(page.previewButton()->text(), core::Lang::s("hsd_hinge_generate"));
    EXPECT_EQ(page.applyButton()->text(), core::Lang::s("common_apply"));
    EXPECT_EQ(page.clearButton()->text(), core::Lang::s("common_clear"));
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("hsd_hinge_status_draw"));
    EXPECT_TRUE(page.statusLabel()->wordWrap());

    // Everything is held as double so that the integer slider, dial and cut count can share one
    // loop with the length boxes. The actual values are read while the array is built, before any
    // comparison runs.
    struct Range {
        const char* name;
        double minimum, maximum, value;
        double actualMin, actualMax, actualValue;
    };
    const Range ranges[] = {
        {"length", 10, 120, 32, page.lengthBox()->minimum(), page.lengthBox()->maximum(), page.lengthBox()->value()},
        {"shift", -40, 40, 0, double(page.shiftSlider()->minimum()), double(page.shiftSlider()->maximum()),
         double(page.shiftSlider()->value())},
        {"angle", -45, 45, -6, page.angleBox()->minimum(), page.angleBox()->maximum(), page.angleBox()->value()},
        {"dial", -45, 45, -6, double(page.angleDial()->minimum()), double(page.angleDial()->maximum()),
         double(page.angleDial()->value())},
        {"cuts", 1, 60, 5, double(page.cutCountBox()->minimum()), double(page.cutCountBox()->maximum()),
         double(page.cutCountBox()->value())},
        {"mid", 1, 200, 30, page.midLengthBox()->minimum(), page.midLengthBox()->maximum(),
         page.midLengthBox()->value()},
        {"gap", 0, 50, 10, page.bridgeGapBox()->minimum(), page.bridgeGapBox()->maximum(),
         page.bridgeGapBox()->value()},
        {"hole", 0.1, 10, 2.5, page.holeRadiusBox()->minimum(), page.holeRadiusBox()->maximum(),
         page.holeRadiusBox()->value()},
    };
    for (const Range& r : ranges) {
        EXPECT_DOUBLE_EQ(r.actualMin, r.minimum) << r.name;
        EXPECT_DOUBLE_EQ(r.actualMax, r.maximum) << r.name;
        EXPECT_DOUBLE_EQ(r.actualValue, r.value) << r.name;
    }
    EXPECT_DOUBLE_EQ(page.bridgeGapBox()->metricStep(), 0.5);
    EXPECT_DOUBLE_EQ(page.holeRadiusBox()->metricStep(), 0.1);
    EXPECT_EQ(page.angleBox()->suffix(), QStringLiteral(" °"));
    EXPECT_EQ(page.angleDial()->size(), QSize(44, 44));
    EXPECT_TRUE(page.angleDial()->notchesVisible());
    EXPECT_FALSE(page.angleDial()->wrapping());
    EXPECT_EQ(page.shiftSlider()->tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(page.shiftSlider()->tickInterval(), 10);

    // The toggle's checked state, its arrow and the container are tested separately, because they
    // could disagree.
    EXPECT_FALSE(shown(page.advancedContainer()));
    EXPECT_FALSE(page.advancedToggle()->isChecked());
    EXPECT_EQ(page.advancedToggle()->arrowType(), Qt::RightArrow);
    EXPECT_EQ(page.advancedToggle()->text(), core::Lang::s("common_advanced_toggle"));
    EXPECT_FALSE(shown(page.progressBar()));
    EXPECT_FALSE(page.progressBar()->isTextVisible());
    EXPECT_EQ(page.progressBar()->styleSheet(), kHingeTestNormalBar);
    EXPECT_TRUE(commandsEnabled());
}

TEST_F(HsdHingeToolTest, EveryParameterChangeRequestsALineWithAllParametersInOrder)
{
    // The spy exists before the side changes, so the zero below proves that the change itself sent
    // nothing.
    QSignalSpy requests(&page, &ui::HsdHingeTool::autoGenerateRequested);
    // The side alone asks for nothing; the next request carries it.
    page.sideBox()->setCurrentIndex(1);
    EXPECT_EQ(requests.count(), 0);

    // Starts from the page's defaults, with the side already set to right. The values follow the
    // field order: 5 cuts, 30 mid length, 10 offset, 2.5 radius, 32 length, 0 shift and -6
    // degrees.
    HingeRequest expected{true, 5, 30.0, 10.0, 2.5, 32.0, 0.0, -6.0};
    // Each step changes one control and the matching field of the shared expectation. The changes
    // add up, so the angle step also checks that the six earlier values are still sent. The
    // preview step changes no field and must repeat the full set.
    const struct {
        const char* name;
        std::function<void()> change;
        std::function<void()> expect;
    } steps[] = {
        {"cut count", [&] { page.cutCountBox()->setValue(9); }, [&] { expected.cutCount = 9; }},
        {"mid length", [&] { page.midLengthBox()->setValue(41.0); }, [&] { expected.midCutLengthMm = 41.0; }},
        {"bridge gap", [&] { page.bridgeGapBox()->setValue(7.5); }, [&] { expected.offsetMm = 7.5; }},
        {"hole radius", [&] { page.holeRadiusBox()->setValue(1.7); }, [&] { expected.holeRadiusMm = 1.7; }},
        {"length", [&] { page.lengthBox()->setValue(55.0); }, [&] { expected.lengthMm = 55.0; }},
        {"shift", [&] { page.shiftSlider()->setValue(-13); }, [&] { expected.shiftMm = -13.0; }},
        {"angle", [&] { page.angleBox()->setValue(12.0); }, [&] { expected.angleDeg = 12.0; }},
        {"preview", [&] { QTest::mouseClick(page.previewButton(), Qt::LeftButton); }, [] {}},
    };
    for (const auto& step : steps) {
        // Each new value must differ from the current one, because Qt sends no change signal when
        // a value is set again and the count would then be 0.
        requests.clear();
        step.change();
        step.expect();
        // An ASSERT is needed here, since takeFirst() on an empty list is not allowed.
        ASSERT_EQ(requests.count(), 1) << step.name;
        const HingeRequest got = hingeRequestOf(requests.takeFirst());
        EXPECT_EQ(got.rightSide, expected.rightSide) << step.name;
        EXPECT_EQ(got.cutCount, expected.cutCount) << step.name;
        EXPECT_DOUBLE_EQ(got.midCutLengthMm, expected.midCutLengthMm) << step.name;
        EXPECT_DOUBLE_EQ(got.offsetMm, expected.offsetMm) << step.name;
        EXPECT_DOUBLE_EQ(got.holeRadiusMm, expected.holeRadiusMm) << step.name;
        EXPECT_DOUBLE_EQ(got.lengthMm, expected.lengthMm) << step.name;
        EXPECT_DOUBLE_EQ(got.shiftMm, expected.shiftMm) << step.name;
        EXPECT_DOUBLE_EQ(got.angleDeg, expected.angleDeg) << step.name;
    }
    // The loop has taken every request out of the spy and this change adds none, so the last entry
    // comes from the click on the next line.
    page.sideBox()->setCurrentIndex(0);
    page.previewButton()->click();
    EXPECT_FALSE(hingeRequestOf(requests.takeLast()).rightSide);
}

TEST_F(HsdHingeToolTest, DialAndAngleBoxFollowEachOtherWithOneRequestPerChange)
{
    QSignalSpy requests(&page, &ui::HsdHingeTool::autoGenerateRequested);
    QSignalSpy dialMoves(page.angleDial(), &QDial::valueChanged);
    // Moving the dial from -6 to 10 also changes the angle box. If both widgets reported their
    // change, two requests would arrive instead of one.
    page.angleDial()->setValue(10);
    EXPECT_DOUBLE_EQ(page.angleBox()->value(), 10.0);
    ASSERT_EQ(requests.count(), 1);
    EXPECT_DOUBLE_EQ(hingeRequestOf(requests.takeFirst()).angleDeg, 10.0);

    // A typed angle moves the dial silently: still one request, with the typed value.
    dialMoves.clear();
    // 10.4 rounds to 10, which the dial already shows. The box has to keep its fraction, so the
    // dial must not write 10 back into it.
    page.angleBox()->setValue(10.4);
    EXPECT_EQ(page.angleDial()->value(), 10);
    EXPECT_EQ(dialMoves.count(), 0);
    ASSERT_EQ(requests.count(), 1);
    EXPECT_DOUBLE_EQ(hingeRequestOf(requests.takeFirst()).angleDeg, 10.4);

    // Halves round away from zero on both sides.
    const struct {
        double typed;
        int dial;
    } rounding[] = {{2.5, 3}, {-2.5, -3}, {-0.4, 0}, {44.6, 45}, {-44.5, -45}};
    // Here the dial does move at every row, from 10 to 3, -3, 0, 45 and -45. A dial that answered
    // each move would replace a typed 2.5 with 3 and send a second request.
    for (const auto& r : rounding) {
        requests.clear();
        page.angleBox()->setValue(r.typed);
        EXPECT_EQ(page.angleDial()->value(), r.dial) << r.typed;
        EXPECT_EQ(requests.count(), 1) << r.typed;
    }
}

TEST_F(HsdHingeToolTest, AdvancedToggleFoldsWithoutRequestsAndButtonsSendTheirSignals)
{
    QSignalSpy requests(&page, &ui::HsdHingeTool::autoGenerateRequested);
    QSignalSpy apply(&page, &ui::HsdHingeTool::applyRequested);
    QSignalSpy clear(&page, &ui::HsdHingeTool::clearRequested);
    QTest::mouseClick(page.advancedToggle(), Qt::LeftButton);
    EXPECT_TRUE(shown(page.advancedContainer()));
    EXPECT_EQ(page.advancedToggle()->arrowType(), Qt::DownArrow);
    QTest::mouseClick(page.advancedToggle(), Qt::LeftButton);
    EXPECT_FALSE(shown(page.advancedContainer()));
    EXPECT_EQ(page.advancedToggle()->arrowType(), Qt::RightArrow);
    // Folding and unfolding is display only and must not start a new calculation.
    EXPECT_EQ(requests.count(), 0);

    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    EXPECT_EQ(apply.count(), 1);
    // Both counters are checked after each click, so crossed connections between apply and clear
    // would show up.
    EXPECT_EQ(clear.count(), 0);
    QTest::mouseClick(page.clearButton(), Qt::LeftButton);
    EXPECT_EQ(clear.count(), 1);
    EXPECT_EQ(apply.count(), 1);
    EXPECT_EQ(requests.count(), 0);
}

TEST_F(HsdHingeToolTest, BusyProgressAndBlockedStatesShowOnTheBarAndButtons)
{
    page.setBusy(true);
    EXPECT_TRUE(commandsDisabled());
    // Busy locks the commands but leaves the parameters open for editing.
    EXPECT_TRUE(parametersEnabled());
    EXPECT_TRUE(shown(page.progressBar()));
    EXPECT_EQ(page.progressBar()->value(), 0);
    EXPECT_EQ(page.progressBar()->styleSheet(), kHingeTestNormalBar);

    // The page has to clamp before it reaches the bar, because QProgressBar ignores values outside
    // its range. Passing 150 straight on would leave 42 from the row before, not 100.
    const struct {
        int given;
        int shownValue;
    } progress[] = {{42, 42}, {150, 100}, {-5, 0}, {100, 100}, {0, 0}};
    for (const auto& p : progress) {
        page.setProgress(p.given);
        EXPECT_EQ(page.progressBar()->value(), p.shownValue) << p.given;
    }

    page.setBusy(false);
    EXPECT_TRUE(commandsEnabled());
    EXPECT_FALSE(shown(page.progressBar()));

    const QString queued = QStringLiteral("Lid in progress — queued");
    // Blocked locks the same commands as busy but shows a full bar in the other colours, along
    // with the given text as status.
    page.setBlocked(queued);
    EXPECT_TRUE(commandsDisabled());
    EXPECT_TRUE(parametersEnabled());
    EXPECT_EQ(page.statusLabel()->text(), queued);
    EXPECT_TRUE(shown(page.progressBar()));
    EXPECT_EQ(page.progressBar()->value(), 100);
    EXPECT_EQ(page.progressBar()->styleSheet(), kHingeTestBlockedBar);
    // Status and progress leave the blocked controls alone; only setBusy ends it.
    page.setStatusText(QStringLiteral("still waiting"));
    // The progress value is deliberately away from 0, so that the reset checked after the next
    // setBusy(true) has something to undo.
    page.setProgress(30);
    EXPECT_TRUE(commandsDisabled());
    EXPECT_EQ(page.statusLabel()->text(), QStringLiteral("still waiting"));

    // The queued apply starts: blue bar from 0; then it ends.
    page.setBusy(true);
    EXPECT_EQ(page.progressBar()->styleSheet(), kHingeTestNormalBar);
    EXPECT_EQ(page.progressBar()->value(), 0);
    EXPECT_TRUE(commandsDisabled());
    page.setBusy(false);
    EXPECT_TRUE(commandsEnabled());
    EXPECT_FALSE(shown(page.progressBar()));
}

TEST_F(HsdHingeToolTest, LengthsAreSentInMillimetresWhateverTheShownUnit)
{
    test::setMeasurementUnit(QStringLiteral("in"));
    core::measure::notifyUnitChanged();
    EXPECT_TRUE(page.lengthBox()->inchesApplied());
    // 32 mm divided by 25.4 is about 1.2598, shown as 1.26. The decimal sign depends on the
    // locale, so a comma is accepted too.
    const QString shownLength = page.lengthBox()->text();
    EXPECT_TRUE(shownLength.contains(QStringLiteral("1.26")) || shownLength.contains(QStringLiteral("1,26")))
        << shownLength.toStdString();
    // Created after the unit switch, so the count covers the slider move alone.
    QSignalSpy requests(&page, &ui::HsdHingeTool::autoGenerateRequested);
    page.shiftSlider()->setValue(5);
    ASSERT_EQ(requests.count(), 1);
    const HingeRequest got = hingeRequestOf(requests.takeFirst());
    // The lengths must be exact, not converted back from the shown text: 1.26 in would give 32.004
    // mm and fail here.
    EXPECT_DOUBLE_EQ(got.lengthMm, 32.0);
    EXPECT_DOUBLE_EQ(got.midCutLengthMm, 30.0);
    EXPECT_DOUBLE_EQ(got.offsetMm, 10.0);
    EXPECT_DOUBLE_EQ(got.holeRadiusMm, 2.5);
}
