/*
 * Checks the zones page, where four band limits and a smoothing value are edited in spin boxes and
 * sent out together by the apply button. The bands must stay in order: each box's lower limit
 * follows the value below it, with a gap of 0.5 mm between the active maximum and the passive
 * minimum, so raising one value can push up those above. Values stay in millimetres whatever the
 * display unit, and the legend shows the lowest and highest band ends. Tests read the boxes
 * through fixture helpers that share one fixed order.
 */
#include "ui/panels/HelmetZonesTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"
#include "ui/components/LengthSpinBox.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using namespace fendral;
using namespace fendral::ui;

namespace {

const char* const kZonesUnitSetting = "app/measurementUnit";

void useZonesUnit(const char* unit)
{
    QSettings().setValue(QLatin1String(kZonesUnitSetting), QLatin1String(unit));
    core::measure::notifyUnitChanged();
}

// The page is not shown here, so a test that clicks must show it first. The spies are attached
// once the page is built, which leaves out signals from its construction. Declared after the page,
// they are destroyed before the boxes they watch.
class ZonesPage : public ::testing::Test {
protected:
    ZonesPage()
    {
        useZonesUnit("mm");
        page = std::make_unique<HelmetZonesTool>();
        for (LengthSpinBox* box : boxes())
            boxSignals.push_back(std::make_unique<QSignalSpy>(box, &QDoubleSpinBox::valueChanged));
    }
    ~ZonesPage() override { useZonesUnit("mm"); }

    // The order matters: values() and the expected lists in the tests rely on it, and it matches
    // the arguments of setZoneParameters.
    std::vector<LengthSpinBox*> boxes() const
    {
        return {page->activeMinBox(), page->activeMaxBox(), page->passiveMinBox(), page->passiveMaxBox(),
                page->smoothSigmaBox()};
    }
    std::vector<double> values() const
    {
        std::vector<double> shown;
        for (LengthSpinBox* box : boxes())
            shown.push_back(box->value());
        return shown;
    }
    // Adds up all five boxes since the start of the test. The spies are not cleared, so the count
    // keeps growing over several steps.
    int boxSignalCount() const
    {
        int count = 0;
        for (const auto& spy : boxSignals)
            count += static_cast<int>(spy->count());
        return count;
    }
    // Formats in the unit set at the moment of the call, so the same helper gives the expected
    // text before and after a unit switch.
    static QString legendLow(double mm)
    {
        return core::Lang::s("hsd_zones_legend_low").arg(core::measure::formatLength(mm, 1));
    }
    static QString legendHigh(double mm)
    {
        return core::Lang::s("hsd_zones_legend_high").arg(core::measure::formatLength(mm, 1));
    }

    QCoreApplication* app = test::guiApp();
    std::unique_ptr<HelmetZonesTool> page;
    std::vector<std::unique_ptr<QSignalSpy>> boxSignals;
};

} // namespace

TEST_F(ZonesPage, StartsWithTheDefaultBandsColoursOnAndTheLegendOfTheBandEnds)
{
    // Three of the minimums come from other boxes: 1.5 is the active minimum, 3.0 is the active
    // maximum 2.5 plus the gap of 0.5, and 6.0 is the passive minimum.
    struct Row {
        LengthSpinBox* box;
        double minimum, maximum, step, value;
    };
    // The lower limits of the band boxes already follow the bands below them.
    const Row rows[] = {
        {page->activeMinBox(), 0.5, 5.0, 0.1, 1.5},    {page->activeMaxBox(), 1.5, 6.0, 0.1, 2.5},
        {page->passiveMinBox(), 3.0, 15.0, 0.1, 6.0},  {page->passiveMaxBox(), 6.0, 20.0, 0.1, 8.0},
        {page->smoothSigmaBox(), 2.0, 20.0, 0.5, 8.0},
    };
    for (const Row& row : rows) {
        EXPECT_DOUBLE_EQ(row.box->minimum(), row.minimum);
        EXPECT_DOUBLE_EQ(row.box->maximum(), row.maximum);
        EXPECT_DOUBLE_EQ(row.box->metricStep(), row.step);
        EXPECT_EQ(row.box->metricDecimals(), 1);
        EXPECT_DOUBLE_EQ(row.box->value(), row.value);
    }
    EXPECT_TRUE(page->colorsCheck()->isChecked());
    EXPECT_EQ(page->statusLabel()->text(), core::Lang::s("hsd_zones_status_idle"));
    EXPECT_EQ(page->hintLabel()->text(), core::Lang::s("hsd_zones_hint"));
    // The "&" of "Apply Zone & Clearance" is shown, not taken as a shortcut mark.
    EXPECT_TRUE(core::Lang::s("hsd_zones_apply").contains(QLatin1Char('&')));
    // Qt reads a single "&" in a button text as a shortcut mark, so the page has to double it. An
    // empty mnemonic shows that it did, and the next check undoes the doubling to compare the
    // texts.
    EXPECT_TRUE(QKeySequence::mnemonic(page->applyButton()->text()).isEmpty());
    EXPECT_EQ(page->applyButton()->text().replace(QStringLiteral("&&"), QStringLiteral("&")),
              core::Lang::s("hsd_zones_apply"));
    EXPECT_EQ(page->legendLowLabel()->text(), legendLow(1.5));
    EXPECT_TRUE(page->legendLowLabel()->text().startsWith(QStringLiteral("1.5 mm")));
    EXPECT_TRUE(page->legendHighLabel()->text().startsWith(QStringLiteral("8.0 mm")));
    EXPECT_EQ(page->activeMaxBox()->toolTip(), core::Lang::s("hsd_zones_active_tip"));
    EXPECT_EQ(page->passiveMinBox()->toolTip(), core::Lang::s("hsd_zones_passive_tip"));
    EXPECT_EQ(page->smoothSigmaBox()->toolTip(), core::Lang::s("hsd_zones_sigma_tip"));
    EXPECT_EQ(page->legendBar()->height(), 12);
    EXPECT_EQ(HelmetZonesTool::legendBarStyle(),
              QStringLiteral("QFrame{border:1px solid #e2e8f0;border-radius:6px;"
                             "background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0.00 #b35806,stop:0.20 #e08214,"
                             "stop:0.40 #fdb863,stop:0.60 #92c5de,stop:0.80 #4393c3,stop:1.00 #2166ac);}"));
    EXPECT_EQ(page->legendBar()->styleSheet(), HelmetZonesTool::legendBarStyle());
}

TEST_F(ZonesPage, RaisingABandPushesTheBandsAboveItWithoutEmitting)
{
    QSignalSpy apply(page.get(), &HelmetZonesTool::zonesApplyRequested);
    // 3.0 is above the active maximum of 2.5, so that one is pushed to 3.0. The passive minimum's
    // limit becomes 3.5, but its value of 6.0 already satisfies it and stays.
    page->activeMinBox()->setValue(3.0);
    EXPECT_EQ(values(), (std::vector<double>{3.0, 3.0, 6.0, 8.0, 8.0}));
    EXPECT_DOUBLE_EQ(page->activeMaxBox()->minimum(), 3.0);
    EXPECT_DOUBLE_EQ(page->passiveMinBox()->minimum(), 3.5);
    EXPECT_EQ(boxSignalCount(), 1) << "only the edited box reports a change";
    EXPECT_EQ(apply.count(), 0);
    EXPECT_EQ(page->legendLowLabel()->text(), legendLow(3.0));

    // The active maximum at its top pushes the whole growth band up in one chain.
    page->activeMaxBox()->setValue(6.0);
    // The limit is now 6.0 + 0.5 = 6.5, and the passive minimum must end there. The passive
    // maximum of 8.0 is still above it and does not move.
    page->passiveMinBox()->setValue(page->passiveMinBox()->minimum());
    EXPECT_EQ(values(), (std::vector<double>{3.0, 6.0, 6.5, 8.0, 8.0}));
    // 12.0 passes the passive maximum of 8.0 and takes it along, so the legend's high end changes
    // although that box was not edited.
    page->passiveMinBox()->setValue(12.0);
    EXPECT_EQ(values(), (std::vector<double>{3.0, 6.0, 12.0, 12.0, 8.0}));
    EXPECT_EQ(page->legendHighLabel()->text(), legendHigh(12.0));
    EXPECT_EQ(apply.count(), 0);

    // Lowering a band lowers the limits above it again; the values stay.
    page->activeMinBox()->setValue(1.0);
    EXPECT_DOUBLE_EQ(page->activeMaxBox()->minimum(), 1.0);
    // 1.2 can be entered only because the limit has just dropped from 3.0 to 1.0. The next limit
    // follows at 1.2 + 0.5 = 1.7, while the passive values stay at 12.0.
    page->activeMaxBox()->setValue(1.2);
    EXPECT_DOUBLE_EQ(page->passiveMinBox()->minimum(), 1.7);
    EXPECT_EQ(values(), (std::vector<double>{1.0, 1.2, 12.0, 12.0, 8.0}));
}

TEST_F(ZonesPage, StoredParametersAreShownSilentlyAndOrderedAfterwards)
{
    QSignalSpy apply(page.get(), &HelmetZonesTool::zonesApplyRequested);
    QSignalSpy colours(page.get(), &HelmetZonesTool::zoneColorsToggled);
    struct Case {
        double stored[5];
        std::vector<double> shown;
    };
    // In the fourth case the bound is 4.0 + 0.5 = 4.5, which lifts both 3.0 and 3.2. In the last
    // one 2.0 rises to 3.0, so 2.2 rises to 3.5, and 30.0 and 40.0 stop at the top of their
    // ranges, 20.0.
    const Case cases[] = {
        {{4.0, 5.0, 10.0, 12.0, 3.0}, {4.0, 5.0, 10.0, 12.0, 3.0}},
        // Back to the defaults: the limits raised by the case above do not hold them up.
        {{1.5, 2.5, 6.0, 8.0, 8.0}, {1.5, 2.5, 6.0, 8.0, 8.0}},
        {{1.0, 1.2, 2.0, 3.0, 4.0}, {1.0, 1.2, 2.0, 3.0, 4.0}},
        // A growth band below the holding band + 0.5 is shown raised to that bound.
        {{2.0, 4.0, 3.0, 3.2, 5.0}, {2.0, 4.0, 4.5, 4.5, 5.0}},
        // An active maximum below the minimum is raised to it; out of range values are clamped.
        {{3.0, 2.0, 2.2, 30.0, 40.0}, {3.0, 3.0, 3.5, 20.0, 20.0}},
    };
    // All cases run on one page and in this order. The first leaves a passive maximum limit of
    // 10.0, which would turn the second case's 8.0 into 10.0 if the limits were not released
    // before the new values are set.
    for (const Case& c : cases) {
        page->setZoneParameters(c.stored[0], c.stored[1], c.stored[2], c.stored[3], c.stored[4]);
        EXPECT_EQ(values(), c.shown) << "stored " << c.stored[0] << " " << c.stored[1] << " " << c.stored[2];
        EXPECT_EQ(page->legendLowLabel()->text(), legendLow(c.shown[0]));
        EXPECT_EQ(page->legendHighLabel()->text(), legendHigh(c.shown[3]));
    }
    EXPECT_EQ(boxSignalCount(), 0);
    EXPECT_EQ(apply.count(), 0);
    EXPECT_EQ(colours.count(), 0);
    // Silence must not come from boxes that stay blocked, or later edits by the user would go
    // unnoticed.
    for (LengthSpinBox* box : boxes())
        EXPECT_FALSE(box->signalsBlocked());

    page->setStatusText(QStringLiteral("applied"));
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("applied"));
}

TEST_F(ZonesPage, ApplyAndTheColourSwitchEmitMillimetresWhateverTheUnit)
{
    QSignalSpy apply(page.get(), &HelmetZonesTool::zonesApplyRequested);
    QSignalSpy colours(page.get(), &HelmetZonesTool::zoneColorsToggled);
    page->show();
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    ASSERT_EQ(apply.count(), 1);
    // takeFirst() also removes the entry, so the count after the second click is 1 again.
    const QList<QVariant> defaults = apply.takeFirst();
    const double expectedDefaults[] = {1.5, 2.5, 6.0, 8.0, 8.0};
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(defaults.at(i).toDouble(), expectedDefaults[i]);

    useZonesUnit("in");
    // The user types 0.20 in into the active maximum: 5.08 mm.
    QLineEdit* editor = page->activeMaxBox()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("0.20"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    ASSERT_EQ(apply.count(), 1);
    const QList<QVariant> typed = apply.takeFirst();
    // 5.08 + 0.5 = 5.58 is below the passive minimum, so typing this value pushes nothing.
    EXPECT_NEAR(typed.at(1).toDouble(), 5.08, 1e-9);
    // The untouched values must keep their exact millimetres: one rebuilt from a rounded 0.24 in
    // would come out as 6.096 and fail the tolerance.
    EXPECT_NEAR(typed.at(2).toDouble(), 6.0, 1e-9);
    EXPECT_NEAR(typed.at(0).toDouble(), 1.5, 1e-9);

    // A check box reacts only to clicks on its indicator or text, and the centre of a wide one may
    // miss both, so the click is aimed near the left edge.
    QTest::mouseClick(page->colorsCheck(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseClick(page->colorsCheck(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_EQ(colours.count(), 2);
    EXPECT_FALSE(colours.at(0).at(0).toBool());
    EXPECT_TRUE(colours.at(1).at(0).toBool());
}

TEST_F(ZonesPage, AUnitSwitchRewritesTheLegendAndTheUnitBearingTexts)
{
    const QString mmLow = page->legendLowLabel()->text();
    const QString mmHigh = page->legendHighLabel()->text();
    const QString mmHint = page->hintLabel()->text();
    const QString mmActiveTip = page->activeMinBox()->toolTip();
    const QString mmSigmaTip = page->smoothSigmaBox()->toolTip();

    useZonesUnit("in");
    EXPECT_EQ(page->legendLowLabel()->text(), legendLow(1.5));
    // 1.5 mm is 0.059 in, shown as 0.06, and 8.0 mm is 0.315 in, just under the half, shown as
    // 0.31.
    EXPECT_TRUE(page->legendLowLabel()->text().startsWith(QStringLiteral("0.06 in")))
        << page->legendLowLabel()->text().toStdString();
    EXPECT_TRUE(page->legendHighLabel()->text().startsWith(QStringLiteral("0.31 in")));
    EXPECT_NE(page->legendHighLabel()->text(), mmHigh);
    EXPECT_NE(page->hintLabel()->text(), mmHint);
    EXPECT_EQ(page->hintLabel()->text(), core::Lang::s("hsd_zones_hint"));
    EXPECT_NE(page->activeMinBox()->toolTip(), mmActiveTip);
    EXPECT_EQ(page->activeMaxBox()->toolTip(), core::Lang::s("hsd_zones_active_tip"));
    EXPECT_NE(page->smoothSigmaBox()->toolTip(), mmSigmaTip);
    EXPECT_EQ(page->passiveMinBox()->toolTip(), core::Lang::s("hsd_zones_passive_tip"));
    // Compared exactly, so converting the values to inches and back with rounding would fail here.
    EXPECT_EQ(values(), (std::vector<double>{1.5, 2.5, 6.0, 8.0, 8.0})) << "a unit switch keeps the millimetres";

    useZonesUnit("mm");
    EXPECT_EQ(page->legendLowLabel()->text(), mmLow);
    EXPECT_EQ(page->hintLabel()->text(), mmHint);
    // Neither switch may look like an edit: the boxes redraw their text without reporting a
    // changed value.
    EXPECT_EQ(boxSignalCount(), 0);
}
