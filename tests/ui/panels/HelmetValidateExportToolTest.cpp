/*
 * Feeds hand-built design states to the validation page and checks the texts, colours, visibility
 * and signals that result. The tests start from one good state and change a few fields, then pass
 * it to setDesignState, which redraws the page without emitting; the page also redraws the last
 * state when the unit changes. User actions travel the other way, as signals caught by spies. A
 * last test takes pictures of the real screen to check the banner's colours.
 */
#include "ui/panels/HelmetValidateExportTool.h"

#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace fendral;
using namespace fendral::ui;

namespace {

// Compared with whole style sheets, so a change in spacing or property order in the page's styles
// also fails these tests.
const QString kGood = QStringLiteral("color:#047857;font-weight:600;");
const QString kBad = QStringLiteral("color:#b91c1c;font-weight:600;");
const QString kNeutral = QStringLiteral("color:#0f172a;font-weight:600;");

// Stores the unit first and notifies second, since the redraw triggered by the notification has to
// find the new value.
void useValidateUnit(const char* unit)
{
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QLatin1String(unit));
    core::measure::notifyUnitChanged();
}

// A measured, closed two-part shell with a clean fit and nothing confirmed yet.
HelmetValidateState measuredState()
{
    HelmetValidateState s;
    s.railMeasured = true;
    s.shellBuilt = true;
    s.shellWatertight = true;
    s.mainPartCount = 2;
    // The verdict flags are set by hand and not worked out from the numbers beside them. A test
    // that changes a measurement must therefore also change the matching flag if the page is to
    // see a different verdict.
    s.shellMinWallMm = 3.6;
    s.minimumWallMm = 2.9;
    s.shellWallOk = true;
    s.fitReported = true;
    s.fitValid = true;
    s.minClearanceMm = 0.4;
    s.medianClearanceMm = 2.0;
    // The blockers are handed over as a callable that returns the list. exportReady is left at its
    // default, which the banner test below relies on as not ready.
    s.blockerTexts = []() { return QStringList{QStringLiteral("one"), QStringLiteral("two")}; };
    return s;
}

// The page is shown because isVisible() on a child is true only while its window is shown too, and
// several tests check the visibility of labels.
class ValidatePage : public ::testing::Test {
protected:
    ValidatePage()
    {
        useValidateUnit("mm");
        page = std::make_unique<HelmetValidateExportTool>();
        page->resize(420, 1000);
        page->show();
        // EXPECT is used because the ASSERT macros return from the function they are in, which a
        // constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    ~ValidatePage() override { useValidateUnit("mm"); }

    QCoreApplication* app = test::guiApp();
    std::unique_ptr<HelmetValidateExportTool> page;
};

} // namespace

TEST_F(ValidatePage, StartsEmptyAndAUnitChangeBeforeAnyStateChangesNothing)
{
    EXPECT_EQ(page->integrityValue()->text(), QStringLiteral("—"));
    EXPECT_EQ(page->integrityValue()->styleSheet(), kNeutral);
    EXPECT_EQ(page->measurementHint()->text(), core::Lang::s("hsd_validate_rail_idle"));
    EXPECT_EQ(page->statusLabel()->text(), core::Lang::s("hsd_validate_status_idle"));
    EXPECT_TRUE(page->readinessBanner()->text().isEmpty());
    // No state has been set yet, so the redraw on a unit change must leave the banner empty and
    // the dashes in place.
    useValidateUnit("in");
    EXPECT_TRUE(page->readinessBanner()->text().isEmpty());
    EXPECT_EQ(page->minClearanceValue()->text(), QStringLiteral("—"));
    EXPECT_FALSE(page->checklistBox(5)->isEnabled());
}

// One page receives all these states in turn, so each step also checks that texts, colours and
// hints of the previous state are replaced. Each state starts from a new measuredState(), so
// changed fields do not carry over.
TEST_F(ValidatePage, MeasurementRowsFollowTheShellAndTheFit)
{
    // Open shell: the open-edge count in red, no wall, the red hint.
    HelmetValidateState open = measuredState();
    // The wall figures and shellWallOk stay good in this state, yet the wall row must show a dash:
    // an open shell has no wall thickness to report.
    open.shellWatertight = false;
    open.openEdgeLoops = 3;
    page->setDesignState(open);
    EXPECT_EQ(page->integrityValue()->text(), core::Lang::s("hsd_validate_integrity_open").arg(3));
    EXPECT_EQ(page->integrityValue()->styleSheet(), kBad);
    EXPECT_EQ(page->wallValue()->text(), QStringLiteral("—"));
    EXPECT_EQ(page->wallValue()->styleSheet(), kNeutral);
    EXPECT_TRUE(page->measurementHint()->isVisible());
    EXPECT_EQ(page->measurementHint()->text(), core::Lang::s("hsd_validate_open_hint").arg(3));
    EXPECT_TRUE(page->measurementHint()->styleSheet().contains(QStringLiteral("#b91c1c")));

    // Two main parts and two locks.
    HelmetValidateState locks = measuredState();
    // The lock parts are added as a suffix and do not raise the main count, so the row reads two
    // parts plus two locks and stays green. The two excluded seats appear in the wall row's
    // tooltip.
    locks.lockPartCount = 2;
    locks.excludedLockSeats = 2;
    page->setDesignState(locks);
    EXPECT_EQ(page->partsValue()->text(), core::Lang::s("hsd_validate_parts_value").arg(2) +
                                              core::Lang::s("hsd_validate_parts_lock_suffix").arg(2));
    EXPECT_EQ(page->partsValue()->styleSheet(), kGood);
    EXPECT_EQ(page->integrityValue()->styleSheet(), kGood);
    EXPECT_FALSE(page->measurementHint()->isVisible());
    EXPECT_EQ(page->wallValue()->toolTip(), core::Lang::s("hsd_validate_wall_excluded_tip").arg(2));
    EXPECT_EQ(page->wallValue()->text(),
              core::Lang::s("hsd_validate_wall_value")
                  .arg(core::measure::formatLengthWithUnit(3.6), core::measure::formatLengthWithUnit(2.9)));

    // One piece is bad; nothing measured shows dashes even with a fit present.
    HelmetValidateState single = measuredState();
    single.mainPartCount = 1;
    page->setDesignState(single);
    EXPECT_EQ(page->partsValue()->text(), core::Lang::s("hsd_validate_parts_single"));
    EXPECT_EQ(page->partsValue()->styleSheet(), kBad);
    // A built shell whose parts were not counted yet claims no count, locks or not.
    HelmetValidateState uncounted = measuredState();
    uncounted.railMeasured = false;
    uncounted.mainPartCount = 0;
    uncounted.lockPartCount = 2;
    page->setDesignState(uncounted);
    EXPECT_EQ(page->partsValue()->text(), QStringLiteral("—"));
    EXPECT_EQ(page->partsValue()->styleSheet(), kNeutral);
    EXPECT_EQ(page->integrityValue()->text(), core::Lang::s("hsd_validate_integrity_closed"));
    // The state still holds two main parts and a 3.6 mm wall. With neither the rail measured nor
    // the shell built, those leftover numbers must not be shown.
    HelmetValidateState unmeasured = measuredState();
    unmeasured.railMeasured = false;
    unmeasured.shellBuilt = false;
    page->setDesignState(unmeasured);
    for (QLabel* value : {page->integrityValue(), page->partsValue(), page->wallValue()}) {
        EXPECT_EQ(value->text(), QStringLiteral("—"));
        EXPECT_EQ(value->styleSheet(), kNeutral);
    }
    EXPECT_TRUE(page->measurementHint()->isVisible());
    // The fit rows do not depend on the shell: the clearance of 0.4 mm is still judged, and stays
    // green.
    EXPECT_EQ(page->minClearanceValue()->styleSheet(), kGood);

    // Fit warnings leave the collision out and fall back to the message.
    HelmetValidateState warned = measuredState();
    // Each entry holds a number, a code and a message. POINT_CONTACT has a translated text that
    // replaces its message, while NO_SUCH_CODE has none, so its own message is shown.
    warned.fitWarnings = {{2, QStringLiteral("COLLISION"), QStringLiteral("çarpışma")},
                          {1, QStringLiteral("POINT_CONTACT"), QStringLiteral("temas")},
                          {1, QStringLiteral("NO_SUCH_CODE"), QStringLiteral("kendi metni")}};
    // A negative clearance means the surfaces overlap, so the value turns red along with the two
    // pressure rows.
    warned.minClearanceMm = -0.2;
    warned.penetrationCount = 4;
    warned.penetrationAreaMm2 = 250.0;
    warned.maxPenetrationMm = 0.3;
    page->setDesignState(warned);
    EXPECT_EQ(page->fitWarningsLabel()->text(),
              QStringLiteral("• ") + core::Lang::s("hsd_fitw_point_contact") + QStringLiteral("\n• kendi metni"));
    EXPECT_TRUE(page->fitWarningsLabel()->isVisible());
    EXPECT_EQ(page->minClearanceValue()->styleSheet(), kBad);
    // The state carries square millimetres and the row shows a larger unit: 250 mm² is 2.5 cm²,
    // which is the figure handed to formatArea with one decimal.
    EXPECT_EQ(page->pressureAreaValue()->text(),
              core::measure::formatArea(2.5, 1) + QLatin1Char(' ') + core::measure::areaUnit());
    EXPECT_EQ(page->pressureAreaValue()->styleSheet(), kBad);
    EXPECT_EQ(page->deepestPressureValue()->styleSheet(), kBad);

    // Donning: blocked with its undercut, in the unit shown; a unit change redraws it.
    HelmetValidateState donning = measuredState();
    donning.donningAssessed = true;
    donning.donningUndercutMm = 25.4;
    page->setDesignState(donning);
    EXPECT_EQ(page->donningValue()->styleSheet(), kBad);
    // No new state is set after the switch, so the page has to keep the last one and redraw from
    // it. 25.4 mm then reads 1.00 in.
    useValidateUnit("in");
    EXPECT_EQ(page->donningValue()->text(),
              core::Lang::s("hsd_validate_donning_blocked").arg(core::measure::formatLengthWithUnit(25.4)));
    EXPECT_TRUE(page->donningValue()->text().contains(QStringLiteral("1.00")));
}

// At the side panel's width a one-piece shell whose donning check fails has the page's two
// longest verdicts; each wraps within its row, so no text or button reaches past the panel's
// right edge (the page does not scroll sideways).
TEST_F(ValidatePage, LongVerdictsWrapWithinThePanelsWidth)
{
    HelmetValidateState s = measuredState();
    s.mainPartCount = 1;
    s.donningAssessed = true;
    s.donningUndercutMm = 9.4;
    s.donningOk = false;
    page->setDesignState(s);
    // Both widths are tried on the same page, so the labels must wrap again after a resize.
    for (const int width : {320, 360}) {
        page->resize(width, 1000);
        // Gives the posted layout work time to finish, because the geometry read below is only
        // meaningful once the new width has been applied.
        QTest::qWait(50);
        QApplication::processEvents();
        // Makes sure the two long verdicts are really on the page; with shorter texts the width
        // check would prove little.
        ASSERT_EQ(page->partsValue()->text(), core::Lang::s("hsd_validate_parts_single"));
        ASSERT_EQ(page->donningValue()->text(),
                  core::Lang::s("hsd_validate_donning_blocked").arg(core::measure::formatLengthWithUnit(9.4)));
        for (const QWidget* widget : page->findChildren<QWidget*>()) {
            // Hidden widgets are skipped, since they take no part in the current layout and may
            // hold an old geometry. Of the rest, only labels and buttons are measured.
            if (!widget->isVisible() ||
                (!qobject_cast<const QLabel*>(widget) && !qobject_cast<const QPushButton*>(widget)))
                continue;
            // A widget's own position is relative to its direct parent, so it is mapped to the
            // page before its right edge is compared with the page's width.
            const QRect inPage(widget->mapTo(page.get(), QPoint(0, 0)), widget->size());
            EXPECT_LE(inPage.right(), page->width())
                << width << " px: " << widget->objectName().toStdString() << " \""
                << (qobject_cast<const QLabel*>(widget)
                        ? qobject_cast<const QLabel*>(widget)->text().toStdString()
                        : qobject_cast<const QPushButton*>(widget)->text().toStdString())
                << "\"";
        }
    }
}

// One state is changed step by step and shown again after each change, so the order matters: later
// steps rely on the cleared blocker list and on the warnings added before them.
TEST_F(ValidatePage, BannerAndBlockersFollowTheVerdict)
{
    HelmetValidateState s = measuredState();
    page->setDesignState(s);
    // The number is the length of the blocker list. The same two texts appear with bullets in the
    // label and as plain lines in the export button's tooltip.
    EXPECT_EQ(page->readinessBanner()->text(), core::Lang::s("hsd_validate_blocked_count").arg(2));
    EXPECT_EQ(page->blockersLabel()->text(), QStringLiteral("• one\n• two"));
    EXPECT_TRUE(page->blockersLabel()->isVisible());
    EXPECT_EQ(page->exportHelmetButton()->toolTip(), QStringLiteral("one\ntwo"));

    // Clears the callable itself instead of returning an empty list. The page must treat that as
    // no blockers and not try to call it.
    s.blockerTexts = {};
    page->setDesignState(s); // not ready, yet nothing listed
    EXPECT_EQ(page->readinessBanner()->text(), core::Lang::s("hsd_validate_blocked_count").arg(0));
    EXPECT_FALSE(page->blockersLabel()->isVisible());
    EXPECT_TRUE(page->blockersLabel()->text().isEmpty());

    s.exportReady = true;
    page->setDesignState(s);
    EXPECT_EQ(page->readinessBanner()->text(), core::Lang::s("hsd_validate_ready"));
    EXPECT_TRUE(page->exportHelmetButton()->toolTip().isEmpty());
    EXPECT_TRUE(page->exportHelmetButton()->isEnabled());

    // Ready, but with warnings shown beside it: never "all checks passed". A penetration is
    // the pressure rows' finding, not a warning line.
    s.fitWarnings = {{1, QStringLiteral("POINT_CONTACT"), QStringLiteral("contact")},
                     {1, QStringLiteral("STEEP_CLEARANCE_GRADIENT"), QStringLiteral("gradient")},
                     {2, QStringLiteral("COLLISION"), QStringLiteral("collision")}};
    // Three warnings are set but COLLISION is not counted, so the banner speaks of two.
    page->setDesignState(s);
    EXPECT_EQ(page->readinessBanner()->text(), core::Lang::counted("hsd_validate_ready_warned", 2).arg(2));
    EXPECT_NE(page->readinessBanner()->text(), core::Lang::s("hsd_validate_ready"));
    EXPECT_TRUE(page->fitWarningsLabel()->isVisible());
    EXPECT_TRUE(page->exportHelmetButton()->toolTip().isEmpty());
    // Keeps the first entry, POINT_CONTACT, which takes the banner to a count of one.
    s.fitWarnings.resize(1);
    page->setDesignState(s);
    EXPECT_EQ(page->readinessBanner()->text(), core::Lang::counted("hsd_validate_ready_warned", 1).arg(1));
    // Not ready, the blocked banner holds whatever warns.
    s.exportReady = false;
    // The warning is still set, but the blocked text wins over the warned one. The blocker list is
    // still empty, hence the count of 0.
    page->setDesignState(s);
    EXPECT_EQ(page->readinessBanner()->text(), core::Lang::s("hsd_validate_blocked_count").arg(0));
}

// The first half shows a full state and expects silence; the second half clicks and expects
// signals. The spies are created before the state is set so that a signal sent while showing it
// would be counted.
TEST_F(ValidatePage, ShowingAStateEmitsNothingAndRowTextsActLikeTheirBoxes)
{
    QSignalSpy checklist(page.get(), &HelmetValidateExportTool::checklistChanged);
    QSignalSpy approval(page.get(), &HelmetValidateExportTool::approvalChanged);
    QSignalSpy suture(page.get(), &HelmetValidateExportTool::sutureConfirmChanged);
    HelmetValidateState s = measuredState();
    s.checkAlign = s.checkMetrics = s.checkTarget = s.checkZones = s.checkFit = s.checkParentInfo = true;
    s.sutureConfirmed = true;
    s.orthotistApproved = true;
    s.approvedBy = QStringLiteral("Dr. Aydın");
    s.approvedAt = QStringLiteral("2026-03-05T14:07:09");
    s.approvalNote = QStringLiteral("not");
    s.synostosisSuspected = true;
    s.sagittalSuspected = true;
    page->setDesignState(s);
    // Counts cannot be negative, so a sum of zero means that none of the three signals was sent.
    EXPECT_EQ(checklist.count() + approval.count() + suture.count(), 0);
    EXPECT_TRUE(page->approvedByLabel()->isVisible());
    EXPECT_EQ(page->approvedByLabel()->text(),
              core::Lang::s("hsd_validate_approved_by").arg(QStringLiteral("Dr. Aydın"), s.approvedAt));
    EXPECT_EQ(page->synostosisWarning()->text(),
              core::Lang::s("hsd_validate_synostosis_warn").arg(core::Lang::s("hsd_syn_sagittal")));

    // The disabled fit row's text swallows the click.
    QCheckBox* fit = page->checklistBox(5);
    QLabel* fitText = HelmetValidateExportTool::rowLabelOf(fit);
    ASSERT_NE(fitText, nullptr);
    QTest::mouseClick(fitText, Qt::LeftButton);
    EXPECT_TRUE(fit->isChecked());
    EXPECT_EQ(checklist.count(), 0);

    // The parent-information row's text toggles its box: all six states go out.
    QTest::mouseClick(HelmetValidateExportTool::rowLabelOf(page->checklistBox(4)), Qt::LeftButton);
    ASSERT_EQ(checklist.count(), 1);
    // The signal's arguments do not follow the box indices: clearing box 4 makes the sixth
    // argument false. The fit tick of box 5 is still sent as true although that box is disabled.
    const QList<QVariant> ticks = checklist.front();
    EXPECT_EQ(ticks, (QList<QVariant>{true, true, true, true, true, false}));
    QTest::mouseClick(HelmetValidateExportTool::rowLabelOf(page->approvalBox()), Qt::LeftButton);
    ASSERT_EQ(approval.count(), 1);
    // Withdrawing the approval sends the note along unchanged, so the receiver does not lose it.
    EXPECT_EQ(approval.front(), (QList<QVariant>{false, QStringLiteral("not")}));
    QTest::mouseClick(HelmetValidateExportTool::rowLabelOf(page->sutureBox()), Qt::LeftButton);
    ASSERT_EQ(suture.count(), 1);
    EXPECT_FALSE(suture.front().front().toBool());

    QSignalSpy fitRequested(page.get(), &HelmetValidateExportTool::fitRequested);
    QSignalSpy exportHelmet(page.get(), &HelmetValidateExportTool::exportHelmetRequested);
    QSignalSpy report(page.get(), &HelmetValidateExportTool::reportRequested);
    QSignalSpy locks(page.get(), &HelmetValidateExportTool::exportLocksRequested);
    QSignalSpy scan(page.get(), &HelmetValidateExportTool::exportScanRequested);
    // The state is still not ready for export, yet the helmet button's click is counted too:
    // blockers appear in its tooltip and do not disable it.
    for (QPushButton* button : {page->measureButton(), page->exportHelmetButton(), page->reportButton(),
                                page->exportLocksButton(), page->exportScanButton()})
        QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(fitRequested.count() + exportHelmet.count() + report.count() + locks.count() + scan.count(), 5);
    EXPECT_EQ(fitRequested.count(), 1);
    EXPECT_EQ(scan.count(), 1);
}

// Does not use the ValidatePage fixture, because that one calls guiApp() without the screen
// argument before the test body starts. The X server is chosen first, since an application
// connects to its display when it is created.
TEST(ValidatePageOnScreen, BlockedBannerIsRedAndReadyBannerGreen)
{
    test::usePrivateXServer(); // no window of a test running beside covers the picture
    test::guiApp(true); // the X screen, so the picture is what a person sees
    useValidateUnit("mm");
    HelmetValidateExportTool page;
    page.resize(420, 1000);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    HelmetValidateState s = measuredState();
    page.setDesignState(s);
    const QImage blocked = test::settledScreenPictureOf(&page, QStringLiteral("validate-page-blocked"));
    s.exportReady = true;
    s.blockerTexts = {};
    page.setDesignState(s);
    const QImage ready = test::settledScreenPictureOf(&page, QStringLiteral("validate-page-ready"));
    ASSERT_FALSE(blocked.isNull());
    ASSERT_FALSE(ready.isNull());
    // The banner's background just inside its border: #fef2f2 when blocked, #ecfdf5 when ready.
    const QRect area = test::deviceRectIn(blocked, page.readinessBanner());
    // Four pixels in from the left edge at half height, which lies past the border. The banner is
    // located separately in each picture, as its place or size may differ between the two states.
    const QPoint inside(area.left() + 4, area.center().y());
    const QColor blockedFill = blocked.pixelColor(inside);
    const QColor readyFill =
        ready.pixelColor(test::deviceRectIn(ready, page.readinessBanner()).left() + 4, area.center().y());
    // The blocked fill has red 254 against green 242, a lead of 12; the ready fill has green 253
    // against red 236, a lead of 17. Asking for more than 5 tells them apart while allowing for
    // small colour shifts on the screen.
    EXPECT_GT(blockedFill.red(), blockedFill.green() + 5);
    EXPECT_GT(readyFill.green(), readyFill.red() + 5);
}
