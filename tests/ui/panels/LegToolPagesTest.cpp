/*
 * Checks the limb lengthening and anchor extension pages through their controls and signals. On
 * the lengthening page a slider and a spin box share the cut height, so either may start a change
 * but only one signal may result; ranges set by the program fill both silently. The anchor page is
 * tested as a set of controls that each send their own request.
 */
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/AnchorExtensionTool.h"
#include "ui/panels/LimbLengtheningTool.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

using namespace fendral;
using namespace fendral::ui;

namespace {

// Enters a value as a user would: the old text is selected so that typing replaces it, and Return
// commits it. The assertion needs a function returning void, and on failure it leaves only this
// helper, not the calling test.
void typeInto(QDoubleSpinBox* box, const QString& text)
{
    QLineEdit* editor = box->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

class LimbLengtheningPage : public ::testing::Test {
protected:
    LimbLengtheningPage() { page.show(); }

    // Declared before the page because a widget cannot be built without the application.
    QCoreApplication* app = test::guiApp();
    LimbLengtheningTool page;
    QSignalSpy cuts{&page, &LimbLengtheningTool::cutHeightChanged};
    QSignalSpy gaps{&page, &LimbLengtheningTool::lengtheningChanged};
};

} // namespace

TEST_F(LimbLengtheningPage, SliderAndBoxAgreeAndEmitOnce)
{
    // The slider counts tenths, so 253 stands for 25.3. takeFirst also removes the emission, and
    // the next count starts from zero.
    page.cutHeightSlider()->setValue(253);
    ASSERT_EQ(cuts.count(), 1);
    EXPECT_DOUBLE_EQ(cuts.takeFirst().at(0).toDouble(), 25.3);
    EXPECT_DOUBLE_EQ(page.cutHeightBox()->value(), 25.3);

    typeInto(page.cutHeightBox(), QStringLiteral("40.7"));
    // Five characters and Return give one emission; the partial texts "4" and "40" must not be
    // sent as cut heights.
    ASSERT_EQ(cuts.count(), 1);
    EXPECT_DOUBLE_EQ(cuts.takeFirst().at(0).toDouble(), 40.7);
    EXPECT_EQ(page.cutHeightSlider()->value(), 407);
}

TEST_F(LimbLengtheningPage, RangeSetsTheControlsWithoutSignals)
{
    page.setStatus(QStringLiteral("applied"), false);
    // The arguments are the greatest height, the cut height and the amount. In tenths, 200.0
    // becomes a maximum of 2000 and 100.0 a position of 1000. The new range also hides the status
    // left from the previous step.
    page.setLengtheningRange(200.0, 100.0, 7.5);
    EXPECT_EQ(page.cutHeightSlider()->maximum(), 2000);
    EXPECT_EQ(page.cutHeightSlider()->value(), 1000);
    EXPECT_DOUBLE_EQ(page.cutHeightBox()->maximum(), 200.0);
    EXPECT_DOUBLE_EQ(page.lengtheningBox()->value(), 7.5);
    EXPECT_TRUE(page.displacementLabel()->text().contains(core::measure::formatLengthFixed(7.5)));
    EXPECT_TRUE(page.statusLabel()->isHidden());
    EXPECT_EQ(cuts.count(), 0);
    EXPECT_EQ(gaps.count(), 0);

    // A model without height still gives the slider a range.
    page.setLengtheningRange(0.0, 0.0, 5.0);
    // Zero height would give a slider with equal ends, so the maximum is held at 1.
    EXPECT_EQ(page.cutHeightSlider()->minimum(), 0);
    EXPECT_EQ(page.cutHeightSlider()->maximum(), 1);
}

TEST_F(LimbLengtheningPage, AmountEditsEmitEvenZeroAndHideTheStatus)
{
    page.setStatus(QStringLiteral("Lengthening applied"), false);
    EXPECT_TRUE(page.statusLabel()->isVisible());
    // Zero is an amount like others and has to be reported; a page that skipped it would leave its
    // listener with the old value. The edit also makes the "applied" message out of date, so it is
    // hidden.
    page.lengtheningBox()->setValue(0.0);
    ASSERT_EQ(gaps.count(), 1);
    EXPECT_DOUBLE_EQ(gaps.takeFirst().at(0).toDouble(), 0.0);
    EXPECT_TRUE(page.statusLabel()->isHidden());
    // Empty text keeps the label hidden even with the flag set.
    page.setStatus(QString(), true);
    EXPECT_TRUE(page.statusLabel()->isHidden());
}

TEST(AnchorExtensionPage, ControlsEmitTheirRequests)
{
    test::guiApp();
    AnchorExtensionTool page;
    page.show();
    QSignalSpy enable(&page, &AnchorExtensionTool::anchorExtensionActivateRequested);
    QSignalSpy position(&page, &AnchorExtensionTool::translateAnchorExtensionRequested);
    QSignalSpy offset(&page, &AnchorExtensionTool::offsetZChanged);
    QSignalSpy xSize(&page, &AnchorExtensionTool::xSizeChanged);
    // The starting size is checked before the edit to 40.0, which counts as a change only because
    // it differs from 20.0.
    EXPECT_DOUBLE_EQ(page.xSizeBox()->value(), 20.0);
    EXPECT_DOUBLE_EQ(page.offsetZBox()->minimum(), -200.0);
    page.enableButton()->click();
    page.positionButton()->click();
    page.positionButton()->click();
    page.offsetZBox()->setValue(10.0);
    page.xSizeBox()->setValue(40.0);
    EXPECT_EQ(enable.count(), 1);
    ASSERT_EQ(position.count(), 2);
    // The position button is a toggle, so its two clicks send true and then false.
    EXPECT_TRUE(position.at(0).at(0).toBool());
    EXPECT_FALSE(position.at(1).at(0).toBool());
    ASSERT_EQ(offset.count(), 1);
    EXPECT_DOUBLE_EQ(offset.at(0).at(0).toDouble(), 10.0);
    EXPECT_EQ(xSize.count(), 1);
    page.setStatus(core::Lang::s("anchor_status_placed"), false);
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("anchor_status_placed"));
}
