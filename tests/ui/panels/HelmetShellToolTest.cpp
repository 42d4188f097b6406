/*
 * Drives the shell page through its buttons and spin boxes and watches its signals with spies. Its
 * two thicknesses are held and emitted in millimetres, while the display unit comes from a stored
 * setting that the tests switch. Because that setting outlives a page, the fixture puts it back to
 * millimetres before and after each test.
 */
#include "ui/panels/HelmetShellTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"
#include "ui/components/LengthSpinBox.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace fendral;
using namespace fendral::ui;

namespace {

// The setting is written before the notification, so a listener that reads it when notified
// already finds the new unit.
void useShellUnit(const char* unit)
{
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QLatin1String(unit));
    core::measure::notifyUnitChanged();
}

// The application pointer is initialised before the constructor body runs, so the application
// exists when the widget is created. The destructor body runs before the members go, so the page
// is still alive when the unit returns to millimetres.
class ShellPage : public ::testing::Test {
protected:
    ShellPage()
    {
        useShellUnit("mm");
        page = std::make_unique<HelmetShellTool>();
        page->show();
    }
    ~ShellPage() override { useShellUnit("mm"); }

    // Selecting everything first makes the typed text replace the old value, and Return commits
    // it. The ASSERT leaves just this helper when it fails; the calling test goes on.
    void typeInto(LengthSpinBox* box, const QString& text)
    {
        QLineEdit* editor = box->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }

    QCoreApplication* app = test::guiApp();
    std::unique_ptr<HelmetShellTool> page;
};

} // namespace

TEST_F(ShellPage, ButtonsEmitTheDefaultThicknessesAndTheTrimRequest)
{
    EXPECT_DOUBLE_EQ(page->linerBox()->minimum(), 6.0);
    EXPECT_DOUBLE_EQ(page->linerBox()->maximum(), 13.0);
    EXPECT_DOUBLE_EQ(page->linerBox()->metricStep(), 0.5);
    EXPECT_DOUBLE_EQ(page->wallBox()->minimum(), 3.0);
    EXPECT_DOUBLE_EQ(page->wallBox()->maximum(), 6.0);
    EXPECT_DOUBLE_EQ(page->wallBox()->metricStep(), 0.5);
    EXPECT_EQ(page->linerBox()->metricDecimals(), 1);
    EXPECT_EQ(page->statusLabel()->text(), core::Lang::s("hsd_shell_status_idle"));
    EXPECT_EQ(page->tipLabel()->text(), core::Lang::s("hsd_shell_tip"));
    EXPECT_EQ(page->trimButton()->toolTip(), core::Lang::s("hsd_shell_trim_generate_tip"));
    EXPECT_EQ(page->offsetButton()->iconSize(), QSize(18, 18));

    QSignalSpy offset(page.get(), &HelmetShellTool::offsetRequested);
    QSignalSpy build(page.get(), &HelmetShellTool::shellBuildRequested);
    QSignalSpy trim(page.get(), &HelmetShellTool::trimGenerateRequested);
    QTest::mouseClick(page->offsetButton(), Qt::LeftButton);
    QTest::mouseClick(page->buildButton(), Qt::LeftButton);
    QTest::mouseClick(page->trimButton(), Qt::LeftButton);
    // The count is asserted first because front() on an empty spy would be invalid.
    ASSERT_EQ(offset.count(), 1);
    EXPECT_DOUBLE_EQ(offset.front().front().toDouble(), 10.0);
    ASSERT_EQ(build.count(), 1);
    EXPECT_DOUBLE_EQ(build.front().front().toDouble(), 4.0);
    EXPECT_EQ(trim.count(), 1);
}

TEST_F(ShellPage, StoredThicknessesAreClampedToTheRangesAndShownSilently)
{
    QSignalSpy linerChanged(page->linerBox(), &QDoubleSpinBox::valueChanged);
    QSignalSpy wallChanged(page->wallBox(), &QDoubleSpinBox::valueChanged);
    QSignalSpy offset(page.get(), &HelmetShellTool::offsetRequested);
    QSignalSpy build(page.get(), &HelmetShellTool::shellBuildRequested);
    // Values outside a range land on its nearer end: a liner of 20.0 shows 13.0 and one of 2.0
    // shows 6.0, while 8.5 and 3.5 lie inside and stay as they are.
    const struct {
        double liner, wall, shownLiner, shownWall;
    } cases[] = {{20.0, 1.0, 13.0, 3.0}, {2.0, 9.0, 6.0, 6.0}, {8.5, 3.5, 8.5, 3.5}};
    for (const auto& c : cases) {
        page->setShellParameters(c.liner, c.wall);
        EXPECT_DOUBLE_EQ(page->linerBox()->value(), c.shownLiner);
        EXPECT_DOUBLE_EQ(page->wallBox()->value(), c.shownWall);
    }
    EXPECT_EQ(linerChanged.count(), 0);
    EXPECT_EQ(wallChanged.count(), 0);
    EXPECT_EQ(offset.count(), 0);
    EXPECT_EQ(build.count(), 0);
    // Boxes left with their signals blocked would also give the zero counts above, so this checks
    // that they can emit again.
    EXPECT_FALSE(page->linerBox()->signalsBlocked());
    EXPECT_FALSE(page->wallBox()->signalsBlocked());

    // The click must send the thickness set last, 8.5, and not the default 10.0.
    QTest::mouseClick(page->offsetButton(), Qt::LeftButton);
    ASSERT_EQ(offset.count(), 1);
    EXPECT_DOUBLE_EQ(offset.front().front().toDouble(), 8.5);
    page->setStatusText(QStringLiteral("built"));
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("built"));
}

TEST_F(ShellPage, ThicknessesTypedInInchesAreEmittedInMillimetres)
{
    useShellUnit("in");
    QSignalSpy offset(page.get(), &HelmetShellTool::offsetRequested);
    QSignalSpy build(page.get(), &HelmetShellTool::shellBuildRequested);
    // 0.45 in is 0.45 x 25.4 = 11.43 mm and 0.2 in is 5.08 mm. Both lie inside their ranges, so no
    // clamping hides the conversion.
    typeInto(page->linerBox(), QStringLiteral("0.45"));
    typeInto(page->wallBox(), QStringLiteral("0.2"));
    QTest::mouseClick(page->offsetButton(), Qt::LeftButton);
    QTest::mouseClick(page->buildButton(), Qt::LeftButton);
    ASSERT_EQ(offset.count(), 1);
    EXPECT_NEAR(offset.front().front().toDouble(), 11.43, 1e-9);
    ASSERT_EQ(build.count(), 1);
    EXPECT_NEAR(build.front().front().toDouble(), 5.08, 1e-9);
}

TEST_F(ShellPage, AUnitSwitchRewritesTheThicknessTooltips)
{
    const QString mmLinerTip = page->linerBox()->toolTip();
    const QString mmWallTip = page->wallBox()->toolTip();
    // 13 is the liner's upper limit in millimetres, so the tooltip has to carry the range in the
    // current unit.
    EXPECT_TRUE(mmLinerTip.contains(QStringLiteral("13"))) << mmLinerTip.toStdString();
    useShellUnit("in");
    EXPECT_EQ(page->linerBox()->toolTip(), core::Lang::s("hsd_shell_liner_thickness_tip"));
    EXPECT_EQ(page->wallBox()->toolTip(), core::Lang::s("hsd_shell_wall_thickness_tip"));
    EXPECT_NE(page->linerBox()->toolTip(), mmLinerTip);
    EXPECT_NE(page->wallBox()->toolTip(), mmWallTip);
    EXPECT_TRUE(page->wallBox()->toolTip().contains(QStringLiteral(" in"))) << page->wallBox()->toolTip().toStdString();
    // Going back must restore the very same text, which shows that the tooltip is rebuilt for each
    // unit.
    useShellUnit("mm");
    EXPECT_EQ(page->linerBox()->toolTip(), mmLinerTip);
}
