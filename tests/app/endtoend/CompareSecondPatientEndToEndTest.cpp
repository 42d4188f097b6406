// The compare screen belongs to its patient, by clicks. For a first patient two head scans
// aligned in the head-scan tools are loaded and compared; the screen's back button leads to the
// welcome screen, a second patient is created and chosen and "Compare Models" opened again: no
// panel, card or list row shows the first patient's scans, nothing can be reported from them,
// and a scan of the second patient with the file name of one of the first patient's scans is
// not given that scan's recorded alignment. Pictures come from the X screen.
#include "CompareScreen.h"
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "reports/ModelCompareWorkspace.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QTest>

namespace compare_second_patient_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

struct Outcome {
    std::vector<std::string> failures;
    QString firstPatient;
    QStringList firstPanels;
    QString firstSummary;
    bool backAtWelcome = false;
    bool firstScreenGone = false;
    QString secondPatient;
    int secondScans = -1;
    int secondSeries = -1;
    int secondListRows = -1;
    QStringList secondEmptyPanels;
    bool secondTimelineShown = true;
    bool secondFollowUpEnabled = true;
    QString secondReportAnswer;
    QString sameNamePanel;
    QString sameNameSummary;
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& first, const QString& second,
           const QString& secondPatientsScan)
{
    AppShellWindow* shell = app.shellWindow();
    const auto fail = [&out, shell](const std::string& why) {
        out.failures.push_back(why);
        shell->close();
    };
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why))
        return fail(why);
    if (!fendral::test::createAndChoosePatient(shell, QStringLiteral("Deniz Kaya (e2e)"), &why))
        return fail(why);
    reports::ModelCompareWorkspace* compare = fendral::test::openCompareScreen(shell, &why);
    if (!compare)
        return fail(why);
    out.firstPatient = compare->patientId();
    for (const QString& scan : {first, second})
        if (!fendral::test::recordHeadAlignment(app.bus(), scan, compare->patientId(), &why))
            return fail(why);
    if (!fendral::test::loadTwoScans(compare, second, first, &why))
        return fail(why);
    waitUntil([&] { return compare->panelInfoLabel(1)->text().contains("CVAI "); }, 60000);
    for (int i = 0; i < 2; ++i)
        out.firstPanels << compare->panelInfoLabel(i)->text();
    out.firstSummary = compare->summaryText();
    fendral::test::grabScreen(shell, QStringLiteral("compare_second_patient_e2e_1_first_patient"));

    QPushButton* back = fendral::test::compareBackButton(compare);
    if (!back)
        return fail("the compare screen has no back button");
    const QPointer<reports::ModelCompareWorkspace> firstScreen(compare);
    QTest::mouseClick(back, Qt::LeftButton);
    QQuickItem* root = shell->shellView()->rootObject();
    out.backAtWelcome =
        waitUntil([&] { return root && root->property("screen").toString() == QLatin1String("welcome"); }, 30000);
    if (!out.backAtWelcome)
        return fail("the back button did not lead to the welcome screen");

    if (!fendral::test::createAndChoosePatient(shell, QStringLiteral("Ali Demir (e2e)"), &why))
        return fail(why);
    compare = fendral::test::openCompareScreen(shell, &why);
    if (!compare)
        return fail(why);
    out.firstScreenGone = waitUntil([&] { return firstScreen.isNull(); }, 10000);
    settle(500);
    out.secondPatient = compare->patientId();
    out.secondScans = compare->loadedScanCount();
    out.secondSeries = static_cast<int>(compare->series().entries.size());
    out.secondListRows = compare->scanList()->count();
    for (int i = 0; i < compare->panelCount(); ++i)
        out.secondEmptyPanels << compare->panelInfoLabel(i)->text();
    out.secondTimelineShown = compare->timelineStrip()->isVisible();
    out.secondFollowUpEnabled = compare->followUpPdfButton()->isEnabled();
    fendral::test::grabScreen(shell, QStringLiteral("compare_second_patient_e2e_2_second_patient"));
    // The report button with nothing of this patient loaded reports nothing.
    fendral::test::answerNextAlert(&out.secondReportAnswer, 20000);
    QTest::mouseClick(compare->pdfReportButton(), Qt::LeftButton);
    waitUntil([&] { return !out.secondReportAnswer.isEmpty(); }, 25000);

    // The second patient's scan bears the name of the first patient's aligned one.
    if (!fendral::test::loadByClick(compare, 1, secondPatientsScan) ||
        !waitUntil([&] { return compare->loadedScanCount() == 1 && !compare->isMeasuring(); }, 60000))
        return fail("the second patient's scan did not load");
    if (!fendral::test::loadByClick(compare, 0, second) ||
        !waitUntil([&] { return compare->loadedScanCount() == 2 && !compare->isMeasuring(); }, 60000))
        return fail("the second patient's other scan did not load");
    settle(2000); // an alignment answer, had there been one, is replayed by now
    out.sameNamePanel = compare->panelInfoLabel(1)->text();
    out.sameNameSummary = compare->summaryText();
    fendral::test::grabScreen(shell, QStringLiteral("compare_second_patient_e2e_3_same_file_name"));
    shell->close();
}

TEST(CompareSecondPatientEndToEnd, NothingOfTheFirstPatientsScansIsShownUsedOrReportedForTheNext)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const fendral::test::TwoHeads heads = fendral::test::writeTwoHeads(files);
    ASSERT_FALSE(heads.first.isEmpty()) << "the heads could not be written";
    ASSERT_TRUE(QDir(files.path()).mkpath(QStringLiteral("other")));
    const QString sameName = files.filePath(QStringLiteral("other/head_t1.ply"));
    ASSERT_TRUE(fendral::test::writeScanFile(fendral::test::headOnItsBase(58.0, 72.0, 64.0), sameName));
    const std::string email = "compare-second-patient-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email, heads.first, heads.second, sameName); },
        out.failures));

    // The first patient's comparison was made: both scans measured and compared.
    ASSERT_EQ(out.firstPanels.size(), 2);
    EXPECT_TRUE(out.firstPanels[0].contains("head_t2.ply") && out.firstPanels[0].contains("CVAI"))
        << out.firstPanels[0].toStdString();
    EXPECT_TRUE(out.firstPanels[1].contains("head_t1.ply") && out.firstPanels[1].contains("CVAI"))
        << out.firstPanels[1].toStdString();
    EXPECT_TRUE(out.firstSummary.contains("T1") && out.firstSummary.contains("T2")) << out.firstSummary.toStdString();

    EXPECT_TRUE(out.backAtWelcome);
    EXPECT_TRUE(out.firstScreenGone) << "the first patient's screen is not kept behind the second's";
    EXPECT_FALSE(out.secondPatient.isEmpty());
    EXPECT_NE(out.secondPatient, out.firstPatient);
    EXPECT_EQ(out.secondScans, 0);
    EXPECT_EQ(out.secondSeries, 0);
    EXPECT_EQ(out.secondListRows, 0);
    for (const QString& panel : out.secondEmptyPanels) {
        EXPECT_EQ(panel, core::Lang::s("cmp_no_file_selected"));
        EXPECT_FALSE(panel.contains("head_t")) << panel.toStdString();
    }
    EXPECT_FALSE(out.secondTimelineShown);
    EXPECT_FALSE(out.secondFollowUpEnabled);
    EXPECT_EQ(out.secondReportAnswer, core::Lang::s("cmp_load_mesh1_first")) << out.secondReportAnswer.toStdString();

    // The first patient's recorded alignment of head_t1.ply is not the second patient's.
    EXPECT_TRUE(out.sameNamePanel.contains("head_t1.ply")) << out.sameNamePanel.toStdString();
    EXPECT_TRUE(out.sameNamePanel.contains(core::Lang::s("cmp_panel_not_aligned"))) << out.sameNamePanel.toStdString();
    EXPECT_FALSE(out.sameNamePanel.contains("CVAI")) << out.sameNamePanel.toStdString();
    EXPECT_TRUE(out.sameNameSummary.contains("not aligned")) << out.sameNameSummary.toStdString();
    EXPECT_FALSE(out.sameNameSummary.contains("stable") || out.sameNameSummary.contains("improv"))
        << out.sameNameSummary.toStdString();
}

} // namespace

} // namespace compare_second_patient_e2e
