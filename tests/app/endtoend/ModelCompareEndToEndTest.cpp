// A clinician opens "Compare Models" on the welcome screen, loads two head scans a month
// apart through the panels' file buttons, reads each scan's measures and the change on the
// timeline, and adds and removes a panel. A scan whose head alignment the head-scan tools
// never stored is shown as not comparable and no report compares it. Pictures come from the
// X screen.
#include "CompareScreen.h"
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "mesh/HeadAnalysisEvents.h"
#include "reports/ModelCompareWorkspace.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace model_compare_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::headOnItsBase;
using fendral::test::settle;
using fendral::test::shownIndex;
using fendral::test::waitUntil;

// Filled by drive while the program runs and checked by the test once it has ended, so it holds
// plain copies and no widget pointers. Some defaults are values the test rejects: removeShownAtTwo
// starts true and the two dark readings start at 255, so a step that was not reached fails its
// check.
struct Outcome {
    std::vector<std::string> failures;
    QStringList panelTexts;
    QStringList panelTitles;
    QString summary;
    bool timelineShown = false;
    // Indexed by panel, not by T number: panel 0 holds the later scan, T2.
    int viewColours[2] = {0, 0};
    int panelsAfterAdd = 0;
    bool removeShownAtThree = false;
    bool removeShownAtTwo = true;
    int panelsAfterRemove = 0;
    int scansAfterRemove = 0;
    int panelsAtMost = 0;
    int darkViewCorner = 255;
    int darkPage = 255;
    QDate firstDate;
    QString firstLabel;
    QString unalignedPanelText;
    QString unalignedSummary;
    // Stays empty until the alert has been answered, which is also what drive waits for.
    QString reportRefusal;
    // The answers to the follow-up report's requests for each scan's stored analyses.
    std::vector<double> answeredCi;
    std::vector<double> answeredCvai;
    // Counts failures of both kinds of answer, anthropometry and asymmetry.
    int failedAnswers = 0;
};

// Here first is the earlier scan and second the later one. The steps build on each other, so a
// step that reports a failure ends the run there and the later fields of out keep their defaults.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& first, const QString& second)
{
    AppShellWindow* shell = app.shellWindow();
    const auto fail = [&out, shell](const std::string& why) {
        out.failures.push_back(why);
        shell->close();
    };
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why))
        return fail(why);
    reports::ModelCompareWorkspace* compare = fendral::test::openCompareScreen(shell, &why);
    if (!compare)
        return fail(why);
    core::EventBus* bus = app.bus();
    // Subscribed before any scan is loaded, so that answers to the first load are counted too.
    const auto anthropometry = bus->subscribe<mesh::BasicAnthropometryCalculatedEvent>(
        [&out](mesh::BasicAnthropometryCalculatedEvent& answer) {
            if (answer.success)
                out.answeredCi.push_back(answer.cephalicIndex[0]);
            else
                ++out.failedAnswers;
        },
        core::SubscriptionLifetime::Application);
    const auto asymmetry = bus->subscribe<mesh::AsymmetryCalculatedEvent>(
        [&out](mesh::AsymmetryCalculatedEvent& answer) {
            // Element 3 is the value the test checks as the CVAI.
            if (answer.success)
                out.answeredCvai.push_back(answer.firstAsymmetry[3]);
            else
                ++out.failedAnswers;
        },
        core::SubscriptionLifetime::Application);
    // Only the current scan was aligned in the head-scan tools so far.
    if (!fendral::test::recordHeadAlignment(app.bus(), second, compare->patientId(), &why))
        return fail(why);
    // Panel 0 holds the current scan, panel 1 the previous one; undated scans of one day
    // are ordered by panel, so the previous scan becomes T1.
    if (!fendral::test::loadTwoScans(compare, second, first, &why))
        return fail(why);
    // Panel 0 is the aligned scan, so it is the one expected to show a CI. The trailing space
    // matters little for CVAI, which does not contain "CI" anyway. The result is not checked here:
    // after a timeout the texts are taken as they stand and the test judges them.
    waitUntil([&] { return compare->panelInfoLabel(0)->text().contains("CI "); }, 30000);
    out.unalignedPanelText = compare->panelInfoLabel(1)->text();
    out.unalignedSummary = compare->summaryText();
    fendral::test::grabScreen(shell, QStringLiteral("model_compare_e2e_not_aligned"));
    // Set up before the click, because an alert running its own event loop would hold the click
    // until something answers it. The wait below lasts 25 s, longer than the 20 s given here.
    fendral::test::answerNextAlert(&out.reportRefusal, 20000);
    QTest::mouseClick(compare->pdfReportButton(), Qt::LeftButton);
    waitUntil([&] { return !out.reportRefusal.isEmpty(); }, 25000);
    // Once aligned there, the scan loaded again is compared.
    if (!fendral::test::recordHeadAlignment(app.bus(), first, compare->patientId(), &why))
        return fail(why);
    // The wait starts only if the load by click succeeded, and its result counts. Recording the
    // alignment comes first, since the scan is loaded again to pick it up.
    if (!fendral::test::loadByClick(compare, 1, first) ||
        !waitUntil([&] { return compare->panelInfoLabel(1)->text().contains("CI "); }, 60000))
        return fail("the previous scan loaded again was not compared");
    settle(300);
    // T1 was taken a month before T2: its card's date button sets that.
    if (!fendral::test::dateFirstScanByClicks(compare, QDate::currentDate().addMonths(-1)))
        return fail("the T1 card has no date button");
    // Series entries run in time order, unlike the panels: entry 0 is T1, the scan in panel 1.
    out.firstDate = compare->series().entries.value(0).scanDate;
    out.firstLabel = compare->series().entries.value(0).label;
    settle(400);
    // One picture serves both panels' colour counts, so it is taken before the third panel changes
    // the layout.
    const QImage screen = fendral::test::grabScreen(shell, QStringLiteral("model_compare_e2e_two_scans"));
    for (int i = 0; i < 2; ++i) {
        out.panelTexts << compare->panelInfoLabel(i)->text();
        out.panelTitles << compare->panelTitleLabel(i)->text();
        const auto views = compare->panelFrame(i)->findChildren<QWidget*>();
        for (QWidget* view : views) {
            // Matches by class name through Qt's meta-object system, which also accepts
            // subclasses. A panel without such a view keeps a count of 0 and fails the test's
            // check for more than 20.
            if (view->inherits("QOpenGLWidget"))
                out.viewColours[i] = fendral::test::coloursOnScreen(screen, shell, view);
        }
    }
    out.timelineShown = compare->timelineStrip()->isVisible();
    out.summary = compare->summaryText();

    QTest::mouseClick(compare->addPanelButton(), Qt::LeftButton);
    settle(200);
    out.panelsAfterAdd = compare->panelCount();
    out.removeShownAtThree = compare->panelRemoveButton(2) && compare->panelRemoveButton(2)->isVisible();
    fendral::test::grabScreen(shell, QStringLiteral("model_compare_e2e_three_panels"));
    QTest::mouseClick(compare->panelRemoveButton(2), Qt::LeftButton);
    settle(200);
    out.panelsAfterRemove = compare->panelCount();
    out.scansAfterRemove = compare->loadedScanCount();
    out.removeShownAtTwo = compare->panelRemoveButton(0)->isVisible();

    // The loop relies on the button becoming disabled at the panel limit; nothing else ends it.
    while (compare->addPanelButton()->isEnabled())
        QTest::mouseClick(compare->addPanelButton(), Qt::LeftButton);
    out.panelsAtMost = compare->panelCount();
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("model_compare_e2e_five_panels_light"));
    compare->setDarkMode(true); // what the shell does when the dark setting is on
    settle(400);
    const QImage dark = fendral::test::grabScreen(shell, QStringLiteral("model_compare_e2e_five_panels_dark"));
    for (QWidget* view : compare->panelFrame(0)->findChildren<QWidget*>()) {
        if (view->inherits("QOpenGLWidget") && view->isVisible()) {
            // The view's position is in logical pixels but the picture is in device pixels, hence
            // the ratio. With a ratio of 2, a view at (100, 50) in the shell is read at (208,
            // 108). The picture must start at the shell's top left corner. Four pixels in from the
            // corner, the reading should meet background and not the head.
            const QPoint corner = view->mapTo(shell, QPoint(4, 4)) * dark.devicePixelRatio();
            out.darkViewCorner = qGray(dark.pixel(corner));
        }
    }
    QWidget* strip = compare->timelineStrip();
    // Read 12 pixels in from the strip's right edge at half its height: for a strip of 800 by 60
    // that is (788, 30) within it. A card covering that spot would be read in place of the page.
    const QPoint page = strip->mapTo(shell, QPoint(strip->width() - 12, strip->height() / 2)) * dark.devicePixelRatio();
    out.darkPage = qGray(dark.pixel(page));
    // Both handlers write into out by reference; from here on, late answers no longer change it.
    bus->unsubscribe(anthropometry);
    bus->unsubscribe(asymmetry);
    shell->close();
}

TEST(ModelCompareEndToEnd, TwoHeadsLoadedByClicksAreMeasuredAndComparedSideBySide)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    // Deletes the scan files when it goes out of scope, so it has to outlive the program's run.
    QTemporaryDir files;
    const fendral::test::TwoHeads heads = fendral::test::writeTwoHeads(files);
    ASSERT_FALSE(heads.first.isEmpty()) << "the heads could not be written";
    const std::string email = "model-compare-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email, heads.first, heads.second); }, out.failures));
    EXPECT_TRUE(out.unalignedPanelText.contains("head_t1.ply")) << out.unalignedPanelText.toStdString();
    EXPECT_TRUE(out.unalignedPanelText.contains("Not aligned")) << out.unalignedPanelText.toStdString();
    EXPECT_FALSE(out.unalignedPanelText.contains("CVAI")) << out.unalignedPanelText.toStdString();
    EXPECT_TRUE(out.unalignedSummary.contains("T1 is not aligned")) << out.unalignedSummary.toStdString();
    // "improv" is a stem that catches improved, improving and improvement alike: with T1
    // unaligned, the summary may give no verdict on change.
    EXPECT_FALSE(out.unalignedSummary.contains("stable") || out.unalignedSummary.contains("improv"))
        << out.unalignedSummary.toStdString();
    EXPECT_TRUE(out.reportRefusal.startsWith("No comparison report: T1 · head_t1.ply is not aligned"))
        << out.reportRefusal.toStdString();
    // Stops here if drive ended early, because the lines below index both entries.
    ASSERT_EQ(out.panelTexts.size(), 2);
    EXPECT_TRUE(out.panelTexts[0].contains("head_t2.ply")) << out.panelTexts[0].toStdString();
    EXPECT_TRUE(out.panelTexts[1].contains("head_t1.ply")) << out.panelTexts[1].toStdString();
    EXPECT_TRUE(out.panelTitles[0].endsWith("T2")) << out.panelTitles[0].toStdString();
    EXPECT_TRUE(out.panelTitles[1].endsWith("T1")) << out.panelTitles[1].toStdString();
    // Semi-axes 63/70 and 60/70: CI 90.0 and 85.7, within the faceting and the scan noise.
    EXPECT_NEAR(shownIndex(out.panelTexts[0], "CI"), 90.0, 0.3) << out.panelTexts[0].toStdString();
    EXPECT_NEAR(shownIndex(out.panelTexts[1], "CI"), 85.7, 0.3) << out.panelTexts[1].toStdString();
    EXPECT_NEAR(shownIndex(out.panelTexts[0], "CVAI"), 0.0, 0.5) << "a symmetric head";
    EXPECT_GT(out.viewColours[0], 20) << "the first panel shows the head on the X screen";
    EXPECT_GT(out.viewColours[1], 20) << "the second panel shows the head on the X screen";
    EXPECT_TRUE(out.timelineShown);
    // addMonths falls back to the month's last day, so 31 March gives 28 or 29 February. The date
    // set by clicks came from the same expression.
    EXPECT_EQ(out.firstDate, QDate::currentDate().addMonths(-1)) << "the date set by clicks";
    EXPECT_EQ(out.firstLabel, "head_t1.ply") << "the earlier scan stays T1";
    EXPECT_TRUE(out.summary.contains("T1") && out.summary.contains("T2")) << out.summary.toStdString();
    EXPECT_TRUE(out.summary.contains("stable")) << "two symmetric heads: " << out.summary.toStdString();
    EXPECT_EQ(out.panelsAfterAdd, 3);
    EXPECT_TRUE(out.removeShownAtThree);
    EXPECT_EQ(out.panelsAfterRemove, 2);
    EXPECT_EQ(out.scansAfterRemove, 2) << "removing the empty third panel keeps both scans";
    EXPECT_FALSE(out.removeShownAtTwo) << "two panels cannot be removed";
    EXPECT_EQ(out.panelsAtMost, reports::ModelCompareWorkspace::maxPanels);
    // The follow-up report's requests for the stored analyses of both scans are answered on
    // this screen too: each head's cephalic index, a symmetric head's CVAI.
    EXPECT_EQ(out.failedAnswers, 0);
    // Searches the answers instead of counting them, so repeated answers for one scan do no harm.
    // The indices lie 4.3 apart, so with a tolerance of 0.5 one head's answer cannot pass for the
    // other's.
    const auto answered = [&out](double ci) {
        return std::any_of(out.answeredCi.begin(), out.answeredCi.end(),
                           [ci](double value) { return std::abs(value - ci) < 0.5; });
    };
    EXPECT_TRUE(answered(90.0) && answered(85.7)) << out.answeredCi.size() << " answers";
    // Without this, the loop below would pass on an empty list without checking anything.
    ASSERT_FALSE(out.answeredCvai.empty());
    for (double cvai : out.answeredCvai)
        EXPECT_NEAR(cvai, 0.0, 0.5);
    // Grey levels run from 0 for black to 255 for white.
    EXPECT_LT(out.darkViewCorner, 80) << "the view's background follows the dark style on the X screen";
    EXPECT_LT(out.darkPage, 80) << "the page under the timeline follows the dark style on the X screen";
}

} // namespace

} // namespace model_compare_e2e
