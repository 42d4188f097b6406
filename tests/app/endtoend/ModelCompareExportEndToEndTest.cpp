// A clinician compares two head scans a month apart on the compare screen and prints the
// compare report from its PDF button: the patient form and the save dialog are answered, the
// report pre-check lists the undated later scan and is passed with "Create anyway", and the
// progress dialog ends listing the clinician's and the parents' PDF. The clinician's PDF holds
// both visits' cephalic indices (85.7 and 90.0); the pages are rendered for a person to look at.
// The scans stand centred, in the frame the head-scan screens measure them in.
// Pictures come from the X screen.
#include "CompareScreen.h"
#include "CranialReportDialogs.h"
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "reports/ModelCompareWorkspace.h"
#include "support/PdfReading.h"
#include "support/TestEnvironment.h"
#include "ui/dialogs/CranialReportProgressDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace model_compare_export_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

struct Printed {
    QString file;
    QString text;
    int pages = -1;
    int renderedPages = 0;
    QString footerMismatches; // pages whose footer does not count the PDF's pages
};

struct Outcome {
    std::vector<std::string> failures;
    double offCentre = 1e9; // largest bounding-box centre coordinate of the loaded scans
    QStringList preflightRows;
    QString preflightPrimary;
    bool success = false;
    QStringList dialogFiles;
    Printed clinical;
    Printed parents;
};

Printed readPdf(const QString& pdf, const QString& artefact)
{
    Printed out;
    out.file = pdf;
    if (!QFile::exists(pdf))
        return out;
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                              .match(fendral::test::commandOutput(QStringLiteral("pdfinfo"), {pdf}));
    out.pages = pages.hasMatch() ? pages.captured(1).toInt() : -1;
    out.footerMismatches = fendral::test::pageFooterMismatches(pdf);
    out.text = fendral::test::commandOutput(QStringLiteral("pdftotext"),
                                            {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    const QString prefix = fendral::test::artifactDir() + QLatin1Char('/') + artefact + QStringLiteral("_page");
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf, prefix});
    out.renderedPages = QDir(fendral::test::artifactDir()).entryList({artefact + QStringLiteral("_page-*.png")}).size();
    return out;
}

// True when the text prints a number within 0.3 of value (decimal point or comma).
bool printsNear(const QString& text, double value)
{
    QRegularExpressionMatchIterator numbers =
        QRegularExpression(QStringLiteral("\\b(\\d{2,3})[.,](\\d)\\b")).globalMatch(text);
    while (numbers.hasNext()) {
        const QRegularExpressionMatch m = numbers.next();
        if (std::abs((m.captured(1) + "." + m.captured(2)).toDouble() - value) <= 0.3)
            return true;
    }
    return false;
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& first, const QString& second,
           const QString& pdf)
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
    // Both scans were aligned in the head-scan tools.
    for (const QString& scan : {first, second})
        if (!fendral::test::recordHeadAlignment(app.bus(), scan, compare->patientId(), &why))
            return fail(why);
    if (!fendral::test::loadTwoScans(compare, second, first, &why))
        return fail(why);
    waitUntil([&] { return compare->panelInfoLabel(1)->text().contains("CI "); }, 30000);
    out.offCentre = 0.0;
    for (const reports::ModelCompareWorkspace::LoadedScan& scan : compare->loadedScans()) {
        double box[6];
        scan.mesh->GetBounds(box);
        for (int k = 0; k < 3; ++k)
            out.offCentre = std::max(out.offCentre, std::abs((box[2 * k] + box[2 * k + 1]) / 2.0));
    }
    // T1 was taken a month earlier; T2 keeps no date, which the pre-check reports.
    if (!fendral::test::dateFirstScanByClicks(compare, QDate::currentDate().addMonths(-1)))
        return fail("the T1 card has no date button");
    fendral::test::grabScreen(shell, QStringLiteral("model_compare_export_e2e_0_screen"));

    // The pre-check, once the patient and the file are answered: polled, so that the dialogs
    // before it keep their own event loops.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &out, shell]() {
        QWidget* check = fendral::test::shownTopLevel("cranialReportPreflightDialog", 0);
        if (!check)
            return;
        poll->stop();
        poll->deleteLater();
        settle(300);
        fendral::test::grabScreen(shell, QStringLiteral("model_compare_export_e2e_2_precheck"));
        for (QLabel* row : check->findChildren<QLabel*>("pfText"))
            out.preflightRows << row->text();
        auto* primary = check->findChild<QPushButton*>("pfPrimary");
        out.preflightPrimary = primary->text();
        QTest::mouseClick(primary, Qt::LeftButton);
    });
    poll->start(100);
    fendral::test::answerPatientAndFile(shell, QStringLiteral("Ada Kaya"), pdf,
                                        QStringLiteral("model_compare_export_e2e"));
    QTest::mouseClick(compare->pdfReportButton(), Qt::LeftButton);
    ui::CranialReportProgressDialog* progress = fendral::test::finishedReportProgress(shell, 180000);
    if (!progress || !progress->isFinalState()) {
        fendral::test::grabScreen(shell, QStringLiteral("model_compare_export_e2e_3_stuck"));
        return fail("the progress dialog did not reach its end");
    }
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("model_compare_export_e2e_3_written"));
    out.success = progress->openFileButton()->isVisible();
    out.dialogFiles = progress->stateText().split(QLatin1Char('\n')).mid(1);
    progress->closeButton()->click();
    settle(200);
    out.clinical = readPdf(pdf, QStringLiteral("model_compare_export_e2e_clinical"));
    for (const char* suffix : {"_ebeveyn", "_parent", "_genitore"}) {
        QString parents = pdf;
        parents.insert(parents.size() - 4, QLatin1String(suffix));
        if (QFile::exists(parents))
            out.parents = readPdf(parents, QStringLiteral("model_compare_export_e2e_parents"));
    }
    shell->close();
}

TEST(ModelCompareExportEndToEnd, TheComparePdfOfTwoHeadsPassesThePreCheckAndPrintsBothVisits)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const fendral::test::TwoHeads heads = fendral::test::writeTwoHeads(files);
    ASSERT_FALSE(heads.first.isEmpty()) << "the heads could not be written";
    const QString pdf = files.filePath(QStringLiteral("comparison.pdf"));
    const std::string email = "model-compare-export-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email, heads.first, heads.second, pdf); }, out.failures));
    for (const std::string& failure : out.failures)
        ADD_FAILURE() << failure;
    // The files stand on z = 0; the screen centres them as the head-scan screens do, and
    // the recorded alignment raises them into the frame the tools measured them in.
    EXPECT_NEAR(out.offCentre, fendral::test::kRecordedAlignmentLiftMm, 1e-6);
    // The later scan has no date: one warning with its date fix, so the button reads "anyway".
    ASSERT_FALSE(out.preflightRows.isEmpty()) << "the pre-check was not shown";
    EXPECT_TRUE(out.preflightRows.join("\n").contains("T2")) << out.preflightRows.join("\n").toStdString();
    EXPECT_EQ(out.preflightPrimary, core::Lang::s("cmp_preflight_continue"));
    EXPECT_TRUE(out.success);
    EXPECT_EQ(out.dialogFiles.size(), 2) << out.dialogFiles.join(", ").toStdString();
    // Semi-axes 60/70 and 63/70: CI 85.7 and 90.0 within the faceting and the scan noise. The
    // clinician's report prints both visits; the parents' report the current ratio and the
    // previous scan's date.
    for (const Printed* printed : {&out.clinical, &out.parents}) {
        EXPECT_GT(printed->pages, 0) << printed->file.toStdString();
        EXPECT_EQ(printed->renderedPages, printed->pages) << printed->file.toStdString();
        EXPECT_EQ(printed->footerMismatches.toStdString(), "") << printed->file.toStdString();
        EXPECT_TRUE(printsNear(printed->text, 90.0)) << printed->file.toStdString();
    }
    EXPECT_TRUE(printsNear(out.clinical.text, 85.7)) << out.clinical.text.left(2500).toStdString();
    EXPECT_TRUE(out.parents.text.contains(QDate::currentDate().addMonths(-1).toString("dd/MM/yyyy")) ||
                out.parents.text.contains(QDate::currentDate().addMonths(-1).toString("dd.MM.yyyy")))
        << out.parents.text.left(1500).toStdString();
    EXPECT_TRUE(out.clinical.text.contains("Ada Kaya"));
}

} // namespace

} // namespace model_compare_export_e2e
