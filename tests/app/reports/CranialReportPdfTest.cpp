// The head-scan reports printed to PDF from a generated head with the real head measures: the
// page count the footers name is the one the PDF has, the figures read as the head-scan page
// shows them, long texts lose nothing, and a failed parents' report is reported as such.
// Every page is rendered to test-artifacts/cranial-report-*.png so a person can look at it.

#include "app/bootstrap/ReportHeadMeasures.h"
#include "core/i18n/Lang.h"
#include "reports/clinical/ReportPdf.h"
#include "reports/cranial/ClinicalReport.h"
#include "reports/cranial/CranialReportExport.h"
#include "reports/cranial/ReportSliceRows.h"
#include "support/PdfReading.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

using namespace fendral;
namespace cr = fendral::reports::cranialreport;
namespace cri = fendral::reports::cranialreport::internal;

namespace report_pdf_test {

void startWebEngineApp()
{
    test::reportPrintingApp();
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
}

QString run(const QString& program, const QStringList& arguments)
{
    return fendral::test::toolOutput(program, arguments);
}

int pdfPages(const QString& pdf)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pdfText(const QString& pdf)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// Renders every page to <dir>/<name>-N.png; returns how many were written.
int renderPages(const QString& pdf, const QString& name)
{
    const QString prefix = test::artifactDir() + QLatin1Char('/') + name;
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf, prefix});
    return QDir(test::artifactDir()).entryList({name + QStringLiteral("-*.png")}).size();
}

// The 60 x 70 x 65 mm head of the click test: CI 85.7, CVAI 0.0 at every level.
cr::ScanInput generatedHead(const QList<int>& levels)
{
    cr::ScanInput input;
    input.mesh = corpus::ellipsoid(60.0, 70.0, 65.0, 60, 120);
    input.label = QStringLiteral("head.ply");
    input.scanDate = QDate(2026, 2, 1);
    const cr::HeadMeasures measures = app::bootstrap::reportHeadMeasures();
    for (int level : levels)
        input.slices << cri::makeSliceRow(level, measures.sliceAt(input.mesh, level));
    return input;
}

cr::Demographics patient()
{
    cr::Demographics d;
    d.fullName = QStringLiteral("Ada Test");
    d.birthDate = QDate(2025, 9, 1);
    d.gender = QStringLiteral("Kadın");
    d.doctorName = QStringLiteral("Dr. Demir");
    d.evalDate = QDate(2026, 2, 1);
    d.clinicName = QStringLiteral("Clinic & Co");
    return d;
}

QString freshDir(const QString& name)
{
    const QString dir = test::artifactDir() + QLatin1Char('/') + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

TEST(CranialReportPdf, BothDocumentsPrintWithTheirPageCounts)
{
    startWebEngineApp();
    const QString dir = freshDir(QStringLiteral("cranial-report-pdfs"));
    const cr::ScanReportModel model = cr::prepareSingleScanReportModel(app::bootstrap::reportHeadMeasures(), patient(),
                                                                       generatedHead({20, 30, 40, 50}));
    const QList<cr::ReportOutput> outputs =
        cr::reportOutputPaths(dir + QStringLiteral("/Report.pdf"), cr::Lang::English);
    QString error;
    ASSERT_TRUE(cr::writeCranialReportPdfs(model, outputs, &error)) << error.toStdString();

    const QString clinical = pdfText(outputs[0].path);
    const int pages = pdfPages(outputs[0].path);
    EXPECT_TRUE(clinical.contains(QStringLiteral("Page %1 / %1").arg(pages))) << pages;
    EXPECT_FALSE(clinical.contains(QStringLiteral("Page %1 / %1").arg(pages + 1)));
    EXPECT_TRUE(clinical.contains(QStringLiteral("85.7"))) << clinical.left(2000).toStdString();
    EXPECT_TRUE(clinical.contains(QStringLiteral("0.0")));
    EXPECT_TRUE(clinical.contains(QStringLiteral("Ada Test")));
    EXPECT_EQ(renderPages(outputs[0].path, QStringLiteral("cranial-report-clinical")), pages);

    EXPECT_EQ(test::pageFooterMismatches(outputs[0].path).toStdString(), "");
    EXPECT_EQ(pdfPages(outputs[1].path), 2);
    EXPECT_EQ(test::pageFooterMismatches(outputs[1].path).toStdString(), "");
    const QString parents = pdfText(outputs[1].path);
    EXPECT_TRUE(parents.contains(QStringLiteral("Page 2 / 2")));
    EXPECT_TRUE(parents.contains(QStringLiteral("85.7%")));
    EXPECT_EQ(renderPages(outputs[1].path, QStringLiteral("cranial-report-parents")), 2);
}

TEST(CranialReportPdf, AFailedParentsReportNamesItselfAndWhatWasWritten)
{
    startWebEngineApp();
    const QString dir = freshDir(QStringLiteral("cranial-report-failed"));
    const cr::ScanReportModel model =
        cr::prepareSingleScanReportModel(app::bootstrap::reportHeadMeasures(), patient(), generatedHead({40}));
    const QString clinicalPath = dir + QStringLiteral("/Report.pdf");
    const QString parentsPath = dir + QStringLiteral("/missing-folder/Report_parent.pdf");
    const QList<cr::ReportOutput> outputs = {{cr::Lang::English, clinicalPath, cr::kClinicalReport},
                                             {cr::Lang::English, parentsPath, cr::kParentsReport}};
    QString error;
    EXPECT_FALSE(cr::writeCranialReportPdfs(model, outputs, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("EN — %1: ").arg(parentsPath))) << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral("\nWritten: %1").arg(clinicalPath))) << error.toStdString();
    EXPECT_TRUE(QFile::exists(clinicalPath));
    EXPECT_FALSE(QFile::exists(parentsPath));
}

// Italian texts, twenty levels and long notes: with the Arial-metric fonts the pages are laid
// out for, no page spills over its sheet (the footers' total is the PDF's page count); printed
// with the wider DejaVu instead, the last table row and the last note line still reach the PDF.
TEST(CranialReportPdf, LongestTextFixtureLosesNothing)
{
    startWebEngineApp();
    const QString dir = freshDir(QStringLiteral("cranial-report-longest"));
    QList<int> levels;
    for (int i = 0; i < 20; ++i)
        levels << 4 + 3 * i;
    cr::Demographics d = patient();
    QStringList lines;
    for (int i = 1; i <= 70; ++i)
        lines << QStringLiteral("Riga %1: il bambino dorme sempre sul lato destro; consigliato il riposizionamento "
                                "e la fisioterapia, controllo tra sei settimane con nuova scansione.")
                     .arg(i);
    lines << QStringLiteral("Ultima riga delle note.");
    d.notes = lines.join(QLatin1Char('\n'));
    d.diagnosis = QStringLiteral("Plagiocefalia posizionale con asimetria occipitale destra marcata");
    const cr::ScanReportModel model =
        cr::prepareSingleScanReportModel(app::bootstrap::reportHeadMeasures(), d, generatedHead(levels));
    ASSERT_EQ(model.sliceIds.size(), 20);
    const QString html = cr::renderClinicalReportHtml(model, cr::Lang::Italian);
    const int sections = html.count(QStringLiteral("<section class=\"page\">"));
    QString wide = html;
    wide.replace(QStringLiteral("font-family: Arial, Helvetica, sans-serif"),
                 QStringLiteral("font-family: 'DejaVu Sans'"));
    struct Print {
        QString name;
        QString html;
        bool exactPages;
    };
    for (const Print& print :
         {Print{QStringLiteral("arial"), html, true}, Print{QStringLiteral("dejavu"), wide, false}}) {
        SCOPED_TRACE(print.name.toStdString());
        const QString pdf = dir + QStringLiteral("/longest-%1.pdf").arg(print.name);
        QString error;
        ASSERT_TRUE(reports::report::renderHtmlToPdf(print.html, pdf, &error)) << error.toStdString();
        const int pages = pdfPages(pdf);
        if (print.exactPages) {
            EXPECT_EQ(pages, sections);
            EXPECT_EQ(test::pageFooterMismatches(pdf).toStdString(), "");
        }
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("Pagina %1 / %1").arg(sections)));
        EXPECT_TRUE(text.contains(QStringLiteral("Ultima riga delle note.")));
        EXPECT_TRUE(text.contains(QStringLiteral("Riga 70:")));
        // The last level, in the measurement table and on its contour card.
        EXPECT_GE(text.count(QStringLiteral("+%1 mm").arg(levels.last())), 2);
        EXPECT_EQ(renderPages(pdf, QStringLiteral("cranial-report-longest-%1").arg(print.name)), pages);
    }
}

// The number of pictures pdfimages lists in the PDF.
int pdfImageCount(const QString& pdf)
{
    const QStringList lines = test::toolOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return std::max(0, static_cast<int>(lines.size()) - 2); // two header lines
}

// The comparison of two visits with their views and photographs, in the three languages: every
// page's footer counts the PDF's own pages, and the photographs of the current visit are in
// the clinician's PDF.
TEST(CranialReportPdf, AComparisonInEveryLanguageCountsItsPagesAndCarriesItsPhotos)
{
    startWebEngineApp();
    const QString dir = freshDir(QStringLiteral("cranial-report-comparison"));
    cr::ScanInput previous = generatedHead({30, 40, 50, 60});
    previous.scanDate = QDate(2025, 12, 1);
    cr::ScanInput current = generatedHead({30, 40, 50, 60});
    QImage photo(320, 240, QImage::Format_RGB32);
    photo.fill(QColor(200, 120, 90));
    current.photos = {{QStringLiteral("front"), photo}, {QStringLiteral("top"), photo}};
    for (cr::ScanInput* visit : {&previous, &current})
        visit->views = {{QStringLiteral("top"), photo}, {QStringLiteral("front"), photo}};
    cr::Demographics d = patient();
    d.diagnosis = QStringLiteral("Positional plagiocephaly, right occipital flattening");
    const cr::ScanReportModel model =
        cr::prepareComparisonReportModel(app::bootstrap::reportHeadMeasures(), d, previous, current);
    ASSERT_EQ(model.current.photos.size(), 2);
    for (const cr::Lang lang : {cr::Lang::English, cr::Lang::Italian, cr::Lang::Turkish}) {
        const QList<cr::ReportOutput> outputs =
            cr::reportOutputPaths(dir + QStringLiteral("/Comparison-%1.pdf").arg(static_cast<int>(lang)), lang);
        QString error;
        ASSERT_TRUE(cr::writeCranialReportPdfs(model, outputs, &error)) << error.toStdString();
        for (const cr::ReportOutput& output : outputs) {
            SCOPED_TRACE(output.path.toStdString());
            const QString footers = test::pageFooterMismatches(output.path);
            EXPECT_TRUE(footers.isEmpty()) << footers.toStdString();
        }
        // Two views of each visit and the two photographs, at least.
        EXPECT_GE(pdfImageCount(outputs[0].path), 6);
    }
}

} // namespace report_pdf_test
