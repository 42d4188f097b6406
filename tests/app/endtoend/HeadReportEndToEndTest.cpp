// A clinician prints the head-scan reports in the running program: a tilted 60 x 70 x 65 mm
// head is aligned with its three landmarks and sliced; then, back on the alignment step, the
// single-scan PDF report button asks for the patient and the file by keys, and the progress dialog ends listing the
// clinician's and the parents' PDF. The clinical PDF reads the slicer's CI 85.7 and CVAI 0.0; every page is rendered
// for a person to look at. The same run with anonymisation on prints a code, never the typed name. Pictures of the
// dialogs come from the X screen.

#include "CranialReportDialogs.h"
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "support/PdfReading.h"
#include "support/TestEnvironment.h"
#include "tools/head/HeadTestMeshes.h"
#include "ui/dialogs/CranialPatientRecordDialog.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "ui/panels/HeadAlignmentTool.h"
#include "ui/panels/HeadSlicerTool.h"
#include "workspace/GlobalContext.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace head_report_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::answerPatientAndFile;
using fendral::test::findItem;
using fendral::test::settle;
using fendral::test::waitUntil;
using Vec = std::array<double, 3>;

const QString kHeadProduct = QStringLiteral("Zazo Duroda Zezezozi");
// One rotation serves both the scan and the clicks: the test body tilts the ellipsoid with this
// matrix before the program opens it, and the landmark points go through the same matrix, so they
// land on the tilted surface. Change it in one place only, here.
const std::array<double, 16> kTilt = test::rigidMotion(20.0, 8.0, -6.0, 0.0, 0.0, 0.0);

// Multiplies by the 3x3 rotation block of the row-major 4x4 matrix and leaves out the translation
// column. That makes it fit for directions as well as points; a point needs its offset added
// afterwards.
Vec turned(const Vec& p)
{
    const auto& m = kTilt;
    return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2], m[4] * p[0] + m[5] * p[1] + m[6] * p[2],
            m[8] * p[0] + m[9] * p[1] + m[10] * p[2]};
}

// What one print run left behind, read from the dialog and from the PDF files on disk. A run that
// gives up early leaves the defaults, so a page count of -1 means no count was obtained.
struct Printed {
    QStringList dialogFiles; // file names the success state lists
    bool success = false;
    QString clinicalText;
    int clinicalPages = -1;
    int parentsPages = -1;
    QString footerMismatches; // of both PDFs: pages whose footer does not count the PDF's pages
    int renderedPages = 0;
};

// Filled while the program runs and checked only after it has ended. The start values lie outside
// the expected results, so a step that was never reached fails its expectation instead of passing
// by chance.
struct Outcome {
    std::vector<std::string> failures;
    int markersPlaced = 0;
    double ci = 0.0; // the widest slice, at the ear plane
    double lowestCi = 0.0; // the lowest slice above the ear plane: the report's summary level
    double lowestCvai = -1.0;
    bool pdfButtonShown = false;
    Printed named;
    Printed anonymised;
};

// Prints once from the alignment step and reads the results back with the poppler command line
// tools. A failure is only recorded and the function returns, so the caller goes on with its next
// step.
void printByClicks(app::WorkspaceState& state, AppShellWindow* shell, const QString& pdf, const QString& artefact,
                   Printed& out, std::vector<std::string>& failures)
{
    std::string why;
    auto* align = fendral::test::clickStepPage<ui::HeadAlignmentTool>(shell, state, QStringLiteral("head_align"), &why);
    if (!align)
        return failures.push_back(why);
    settle(300);
    fendral::test::grabScreen(shell, artefact + QStringLiteral("_0_alignment_step"));
    // The answers are prepared before the click, because the dialogs that need them appear only as
    // a result of that click.
    answerPatientAndFile(shell, QStringLiteral("Ada Kaya"), pdf, artefact);
    QTest::mouseClick(align->singlePdfButton(), Qt::LeftButton);
    ui::CranialReportProgressDialog* progress = fendral::test::finishedReportProgress(shell, 120000);
    if (!progress)
        return failures.push_back("no progress dialog was shown");
    settle(300);
    fendral::test::grabScreen(shell, artefact + QStringLiteral("_2_written"));
    out.success = progress->openFileButton()->isVisible();
    // The first line of the state text is the message and the rest are file names, so a message
    // followed by two names gives a list of two.
    out.dialogFiles = progress->stateText().split(QLatin1Char('\n')).mid(1);
    // Everything wanted from the dialog has been read by now. The deferred deletes are flushed
    // just below, so the progress pointer must not be used after this point.
    progress->closeButton()->click();
    settle(200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QString parents = pdf;
    // The suffix goes in front of the four characters of ".pdf": Head_Report.pdf becomes
    // Head_Report_ebeveyn.pdf. The suffix follows the report language, so the other two spellings
    // are tried when this file does not exist. If none exists, the first guess stays and its page
    // count comes out as -1.
    parents.insert(parents.size() - 4, QStringLiteral("_ebeveyn"));
    if (!QFile::exists(parents)) {
        for (const char* suffix : {"_parent", "_genitore"}) {
            QString other = pdf;
            other.insert(other.size() - 4, QLatin1String(suffix));
            if (QFile::exists(other))
                parents = other;
        }
    }
    const QRegularExpression pagesLine(QStringLiteral("Pages:\\s+(\\d+)"));
    const auto pagesOf = [&](const QString& file) {
        const QRegularExpressionMatch m =
            pagesLine.match(fendral::test::commandOutput(QStringLiteral("pdfinfo"), {file}));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    out.clinicalPages = pagesOf(pdf);
    out.parentsPages = pagesOf(parents);
    out.footerMismatches = fendral::test::pageFooterMismatches(pdf) + fendral::test::pageFooterMismatches(parents);
    // The lone dash sends the text to standard output, where it is captured; -layout keeps words
    // that share a line on the page together, which the searches for a label with its value rely
    // on.
    out.clinicalText = fendral::test::commandOutput(QStringLiteral("pdftotext"),
                                                    {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    const QString prefix = fendral::test::artifactDir() + QLatin1Char('/') + artefact + QStringLiteral("_page");
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf, prefix});
    // pdftoppm writes one numbered PNG per page after the prefix, so counting the matching files
    // gives the number of pages rendered.
    out.renderedPages = QDir(fendral::test::artifactDir()).entryList({artefact + QStringLiteral("_page-*.png")}).size();
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath,
           const QString& folder)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    auto* align = fendral::test::openScanAtStep<ui::HeadAlignmentTool>(
        app, shell, email, kHeadProduct, scanPath, QStringLiteral("head_align"), fendral::test::StepEntry::Moved, &why);
    WorkspaceState& state = app.workspaceState();
    if (!align)
        return fail(why);
    // The loaded head need not sit at the origin. An ellipsoid is symmetric about its centre even
    // when tilted, so the middle of its bounding box is that centre and carries the landmarks into
    // scene coordinates.
    double box[6];
    fendral::test::workingMesh(state)->polyData->GetBounds(box);
    const Vec offset{(box[0] + box[1]) / 2, (box[2] + box[3]) / 2, (box[4] + box[5]) / 2};
    // Both ends of the 60 mm half axis and one end of the 70 mm half axis, given in the untilted
    // head's own frame.
    const struct {
        int type;
        Vec point;
    } landmarks[] = {{3, {-60.0, 0.0, 0.0}}, {4, {60.0, 0.0, 0.0}}, {5, {0.0, 70.0, 0.0}}};
    for (const auto& landmark : landmarks) {
        QTest::mouseClick(align->landmarkButton(landmark.type), Qt::LeftButton);
        settle(100);
        // At the end of an axis the surface normal runs along that axis, so dividing by the half
        // axis gives a unit vector: 70 / 70 yields (0, 1, 0). The normal is turned but not
        // shifted, unlike the point.
        const Vec normal = turned({landmark.point[0] / 60.0, landmark.point[1] / 70.0, 0.0});
        Vec at = turned(landmark.point);
        for (int k = 0; k < 3; ++k)
            at[k] += offset[k];
        const Vec up = turned({0.0, 0.0, 1.0});
        if (!fendral::test::clickHeadLandmark(state, at.data(), normal.data(), up.data()))
            return fail("landmark " + std::to_string(landmark.type) + " was not placed");
        settle(200);
    }
    out.markersPlaced = static_cast<int>(state.meshModule->headMarkerHandler()->markers.size());
    // Taken before the toggle is clicked, so that any change in the coordinates shows that the
    // alignment has been applied.
    const std::vector<double> scan = fendral::test::workingCoordinates(state);
    QTest::mouseClick(align->alignToggle(), Qt::LeftButton);
    if (!waitUntil([&] { return fendral::test::workingCoordinates(state) != scan; }, 30000))
        return fail("Align did not move the head");
    settle(500);

    auto* slicer = fendral::test::showStepPage<ui::HeadSlicerTool>(shell, state, QStringLiteral("head_slicer"), &why);
    if (!slicer)
        return fail(why);
    QStandardItemModel* rows = slicer->sliceModel();
    int widest = -1;
    if (!waitUntil(
            [&] {
                // Reset on each poll, since the table may still be filling and an earlier row
                // number could be stale. A row counts only once its measured value is valid, and
                // the page must also have stopped being busy.
                widest = -1;
                for (int row = 0; row < rows->rowCount(); ++row) {
                    const double z = rows->item(row, 0)->data(ui::HeadSlicerTool::kHeightRole).toDouble();
                    if (std::abs(z) < 0.5 && rows->item(row, 1)->data(ui::HeadSlicerTool::kValueRole).isValid())
                        widest = row;
                }
                return widest >= 0 && slicer->busyLabel()->isHidden();
            },
            60000))
        return fail("the slicing page shows no measured slice at height 0");
    const double ap = rows->item(widest, 1)->data(ui::HeadSlicerTool::kValueRole).toDouble();
    const double ml = rows->item(widest, 2)->data(ui::HeadSlicerTool::kValueRole).toDouble();
    // At height 0 the head is 120 mm wide and 140 mm long, so the index is 120 / 140 = 85.7 %.
    out.ci = ml / ap * 100.0;
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (std::abs(rows->item(row, 0)->data(ui::HeadSlicerTool::kHeightRole).toDouble() - 10.0) > 0.5)
            continue;
        const auto value = [&](int column) {
            return rows->item(row, column)->data(ui::HeadSlicerTool::kValueRole).toDouble();
        };
        // Ten millimetres up, both axes shrink by the same factor, sqrt(1 - (10 / 65)^2) = 0.988,
        // so the ratio stays near 85.7 %.
        out.lowestCi = value(2) / value(1) * 100.0;
        // The difference of the two diagonals relative to the shorter one: 130 and 131.3 mm would
        // give 1.0 %. This head is symmetric, so the result is close to zero.
        out.lowestCvai = std::abs(value(3) - value(4)) / std::min(value(3), value(4)) * 100.0;
    }
    settle(500);
    fendral::test::grabScreen(shell, QStringLiteral("head_report_e2e_0_sliced"));

    // isHidden tells whether the button itself was hidden. isVisible would also depend on its
    // parents, and the slicing step is the one showing now.
    out.pdfButtonShown = !align->singlePdfButton()->isHidden();
    printByClicks(state, shell, folder + QStringLiteral("/Head_Report.pdf"), QStringLiteral("head_report_e2e_named"),
                  out.named, out.failures);
    // Stored settings outlive the run, so the flag is put back after the second print. That
    // happens even when the print fails, because printByClicks only records its failures.
    QSettings(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"))
        .setValue(QStringLiteral("report/anonymise"), true);
    printByClicks(state, shell, folder + QStringLiteral("/Anonymous.pdf"), QStringLiteral("head_report_e2e_anonymous"),
                  out.anonymised, out.failures);
    QSettings(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"))
        .setValue(QStringLiteral("report/anonymise"), false);
    shell->close();
}

} // namespace

TEST(HeadReportEndToEnd, ExportPdfAsksForPatientAndFileAndWritesBothReports)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    test::EllipsoidShape shape;
    shape.a = 60.0;
    shape.b = 70.0;
    shape.c = 65.0;
    shape.noiseMm = 0.15;
    const QString folder = files.filePath(QStringLiteral("reports"));
    QDir().mkpath(folder);
    const std::string email = "head-report-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("head_scan.ply"), test::transformedCopy(test::makeEllipsoid(shape), kTilt), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath, folder); },
        out.failures));

    EXPECT_EQ(out.markersPlaced, 3);
    EXPECT_NEAR(out.ci, 85.7, 0.3);
    EXPECT_TRUE(out.pdfButtonShown) << "the head-scan alignment step offers the single-scan PDF report";

    const Printed& n = out.named;
    EXPECT_TRUE(n.success) << "the success state shows once both files exist";
    // Stops the test here on a wrong count, because the next lines index both entries.
    ASSERT_EQ(n.dialogFiles.size(), 2) << n.dialogFiles.join("|").toStdString();
    EXPECT_EQ(n.dialogFiles[0], QStringLiteral("Head_Report.pdf"));
    // Only the start is checked, as the rest of the name depends on the report language.
    EXPECT_TRUE(n.dialogFiles[1].startsWith(QStringLiteral("Head_Report_"))) << n.dialogFiles[1].toStdString();
    EXPECT_GE(n.clinicalPages, 3);
    EXPECT_EQ(n.parentsPages, 2);
    EXPECT_EQ(n.renderedPages, n.clinicalPages);
    EXPECT_EQ(n.footerMismatches.toStdString(), "");
    // The report's levels lie above the ear plane: its summary is the widest of them, +10 mm
    // here, read as the slicer page shows that row.
    EXPECT_TRUE(n.clinicalText.contains(QStringLiteral("%1 %").arg(out.lowestCi, 0, 'f', 1)))
        << out.lowestCi << "\n"
        << n.clinicalText.left(1500).toStdString();
    EXPECT_TRUE(n.clinicalText.contains(QStringLiteral("CVAI %1%").arg(out.lowestCvai, 0, 'f', 1))) << out.lowestCvai;
    EXPECT_TRUE(n.clinicalText.contains(QStringLiteral("Ada Kaya")));
    // The word boundary keeps a total of 4 from matching the start of 42.
    EXPECT_TRUE(n.clinicalText.contains(QRegularExpression(QStringLiteral("/ %1\\b").arg(n.clinicalPages))));

    const Printed& a = out.anonymised;
    EXPECT_TRUE(a.success);
    // Empty text would pass this check too; the pattern below, which demands a patient label with
    // a code, rules that out.
    EXPECT_FALSE(a.clinicalText.contains(QStringLiteral("Ada Kaya")));
    EXPECT_TRUE(a.clinicalText.contains(QRegularExpression(QStringLiteral("(Hasta|Patient|Paziente) #[0-9A-Za-z]+"))))
        << a.clinicalText.left(1500).toStdString();
}

} // namespace head_report_e2e
