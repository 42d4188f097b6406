// One plagiocephalic head scanned twice, a month apart, printed through every report the
// program makes of it with the real head measures: the single-scan clinician's and parents'
// reports, the comparison (clinician's and parents'), the follow-up and the helmet report.
// Each PDF is read back with pdftotext; the later scan's CVAI that each prints is the one its
// helmet step measures (the scan's widest slice), to one decimal.

#include "app/bootstrap/ReportHeadMeasures.h"
#include "geometry/head/CranialIndices.h"
#include "reports/cranial/CranialReportExport.h"
#include "reports/cranial/ReportSliceRows.h"
#include "reports/helmet/HelmetReport.h"
#include "reports/longitudinal/LongitudinalReport.h"
#include "support/PdfReading.h"
#include "support/PlagiocephalicHead.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

using namespace fendral;
namespace cr = fendral::reports::cranialreport;
namespace cri = fendral::reports::cranialreport::internal;
namespace hr = fendral::reports::helmetreport;
namespace lg = fendral::reports::longitudinal;

namespace one_cvai_test {

// Runs of spaces and line breaks become one space, so the patterns in the test can span a wrapped
// line or several table cells with single spaces.
QString pdfText(const QString& path)
{
    return test::toolOutput(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).simplified();
}

// One scan as every report here receives it. The mesh is a counted reference, so the reports built
// from a visit read the same points.
struct Visit {
    vtkSmartPointer<vtkPolyData> mesh;
    QDate date;
    QString label;
};

// Gives the report the mesh and rows at five fixed levels, but not the helmet step's result. The
// CVAI a report prints therefore reaches the comparison by another way than the expected figure
// does.
cr::ScanInput scanInput(const Visit& visit, const cr::HeadMeasures& measures)
{
    cr::ScanInput input;
    input.mesh = visit.mesh;
    input.label = visit.label;
    input.scanDate = visit.date;
    for (int level : {30, 40, 50, 60, 70})
        input.slices << cri::makeSliceRow(level, measures.sliceAt(visit.mesh, level));
    return input;
}

cr::Demographics patient()
{
    cr::Demographics d;
    d.fullName = QStringLiteral("Ada Test");
    d.birthDate = QDate(2025, 9, 1);
    d.gender = QStringLiteral("Kadın");
    // The same day as the later scan.
    d.evalDate = QDate(2026, 3, 2);
    return d;
}

// Copies the assessment field by field into the design's current state. No mesh goes in, so for
// this report the test checks that the handed figure is printed unchanged. The target's own
// figures are not set here; the test reads the scan column.
hr::ReportInput helmetReport(const geometry::head::CranialDeformityAssessment& scan)
{
    hr::ReportInput in;
    in.lang = cr::Lang::English;
    hr::HelmetDesign& d = in.design;
    d.hasTarget = true;
    d.targetConfidence = 0.9;
    d.targetCommitted = true;
    d.current.valid = scan.valid;
    d.current.cvai = scan.cvai;
    d.current.cva = scan.cva;
    d.current.cephalicIndex = scan.cephalicIndex;
    d.current.ciClass = scan.ciClass;
    d.current.headLength = scan.headLength;
    d.current.headWidth = scan.headWidth;
    d.current.circumference = scan.circumference;
    d.current.diagonal1 = scan.diagonal1;
    d.current.diagonal2 = scan.diagonal2;
    in.patient = patient();
    in.operatorName = QStringLiteral("Orthotist One");
    in.versionText = QStringLiteral("1.0");
    return in;
}

// The figure the pattern's first group captures, as printed ("4.6"); empty when absent.
QString printed(const QString& text, const QString& pattern)
{
    // Takes the first match in the text, so a pattern needs enough surrounding words to land on
    // the wanted figure. An absent phrase gives an empty string, which differs from a formatted
    // number and so fails the comparison.
    return QRegularExpression(pattern).match(text).captured(1);
}

TEST(OneCvaiPerScan, EveryReportPrintsTheLaterScansWidestSliceCvai)
{
    test::reportPrintingApp();
    const cr::HeadMeasures measures = app::bootstrap::reportHeadMeasures();
    // The two heads differ in flattening, 0.14 against 0.10, and lie 29 days apart.
    const Visit earlier{test::plagiocephalicHead(60, 120, 0.14, 7, true), QDate(2026, 2, 1), QStringLiteral("T1")};
    const Visit later{test::plagiocephalicHead(60, 120, 0.10, 8, true), QDate(2026, 3, 2), QStringLiteral("T2")};
    // The reference figure, measured straight from the mesh with default-constructed ear
    // landmarks.
    const geometry::head::CranialDeformityAssessment helmetMeasure =
        geometry::head::assessCranialDeformity(later.mesh, geometry::head::EarLandmarks{});
    ASSERT_TRUE(helmetMeasure.valid);
    // Compared as text, so rounding counts: 4.56 becomes "4.6". QString::number writes a point
    // whatever the locale, which fits the English reports.
    const QString expected = QString::number(helmetMeasure.cvai, 'f', 1);
    const QString dir = test::artifactDir() + QStringLiteral("/one-cvai");
    // Clears the output of an earlier run, so a PDF that was not written this time cannot be read
    // back as if it had been.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    QString error;

    // The single-scan reports.
    const cr::ScanReportModel single =
        cr::prepareSingleScanReportModel(measures, patient(), scanInput(later, measures));
    // Entry 0 is read below as the clinician's report and entry 1 as the parents'.
    const QList<cr::ReportOutput> singleOut = cr::reportOutputPaths(dir + "/single.pdf", cr::Lang::English);
    ASSERT_TRUE(cr::writeCranialReportPdfs(single, singleOut, &error)) << error.toStdString();
    // The comparison.
    const cr::ScanReportModel pair = cr::prepareComparisonReportModel(
        measures, patient(), scanInput(earlier, measures), scanInput(later, measures));
    const QList<cr::ReportOutput> pairOut = cr::reportOutputPaths(dir + "/comparison.pdf", cr::Lang::English);
    ASSERT_TRUE(cr::writeCranialReportPdfs(pair, pairOut, &error)) << error.toStdString();
    // The follow-up.
    lg::CranialLongitudinalReportSnapshot snapshot;
    // Earlier first: the patterns for the follow-up expect T1 on the left of the arrow and T2 on
    // the right.
    for (const Visit* visit : {&earlier, &later}) {
        lg::CranialLongitudinalScanSnapshot scan;
        scan.uuid = QStringLiteral("local:") + visit->label;
        scan.fileName = visit->label + QStringLiteral(".ply");
        scan.label = visit->label;
        scan.scanDate = visit->date;
        scan.dateSource = lg::DateOwn;
        // Days since birth over the mean month: 153 days give about 5.03 for the earlier scan, 182
        // give about 5.98 for the later.
        scan.ageMonths = patient().birthDate.daysTo(visit->date) / 30.4375;
        scan.mesh = visit->mesh;
        scan.frankfurtAligned = true;
        scan.vertexCount = static_cast<int>(visit->mesh->GetNumberOfPoints());
        // The same rows function as for the other reports, so the follow-up starts from the same
        // levels.
        scan.sliceRows = scanInput(*visit, measures).slices;
        scan.sliceRowsLocal = true;
        snapshot.scans << scan;
    }
    const QString followUp = dir + "/follow-up.pdf";
    ASSERT_TRUE(lg::writeLongitudinalReportPdf(measures, patient(), snapshot, followUp, &error, lg::Lang::English, true))
        << error.toStdString();
    // The helmet report.
    const QString helmet = dir + "/helmet.pdf";
    ASSERT_TRUE(hr::exportReportPdf(helmetReport(helmetMeasure), helmet, &error)) << error.toStdString();

    const QString singleText = pdfText(singleOut[0].path);
    const QString parentsText = pdfText(singleOut[1].path);
    const QString pairText = pdfText(pairOut[0].path);
    const QString pairParentsText = pdfText(pairOut[1].path);
    const QString followUpText = pdfText(followUp);
    const QString helmetText = pdfText(helmet);
    // Prints the earlier scan in a report of its own, to learn what it reads there. A failed write
    // leaves the text empty, which the assertion on earlierOwn further down reports.
    const QString earlierSingle = [&] {
        const cr::ScanReportModel model =
            cr::prepareSingleScanReportModel(measures, patient(), scanInput(earlier, measures));
        const QList<cr::ReportOutput> out = cr::reportOutputPaths(dir + "/single-earlier.pdf", cr::Lang::English);
        return cr::writeCranialReportPdfs(model, out, &error) ? pdfText(out[0].path) : QString();
    }();

    // The one capturing group. Where a pattern also spans the earlier scan's figure, that one is
    // written without brackets, so group 1 is the later scan's.
    const QString n = QStringLiteral("(\\d+\\.\\d)");
    // Each report's headline of the later scan, where a clinician or a parent reads it.
    EXPECT_EQ(printed(singleText, QStringLiteral("CVAI ") + n + QStringLiteral("% — ")), expected);
    // The extracted text has the three headings in a row before their values, so the first figure
    // after them belongs to the first heading.
    EXPECT_EQ(printed(parentsText, QStringLiteral("ASYMMETRY \\(CVAI\\) HEAD RATIO \\(CI\\) HEAD CIRCUMFERENCE ") + n +
                                       QStringLiteral("%")),
              expected);
    EXPECT_EQ(printed(pairText, QStringLiteral("CVAI \\d+\\.\\d% → ") + n + QStringLiteral("%")), expected);
    EXPECT_EQ(printed(pairParentsText, QStringLiteral("Asymmetry measure \\(CVAI\\): \\d+\\.\\d% → ") + n), expected);
    EXPECT_EQ(printed(followUpText, QStringLiteral("CVAI \\d+\\.\\d→") + n), expected);
    // A second place in the same report: the card. \S* ? lets an optional mark stand between the
    // percent sign and the arrow.
    EXPECT_EQ(printed(followUpText, QStringLiteral("CVAI — ASYMMETRY INDEX · T1 → T2 \\d+\\.\\d % \\S* ?→ ") + n),
              expected);
    EXPECT_EQ(printed(helmetText, n + QStringLiteral("% CVAI scan")), expected);
    // The column heads come first in the extracted text, so the first figure after them is the
    // scan column's.
    EXPECT_EQ(printed(helmetText, QStringLiteral("\\(CVAI\\) SCAN TARGET CHANGE ASSESSMENT ") + n + QStringLiteral(" %")),
              expected);

    // The earlier scan reads in the comparisons as in its own report, or they say why not.
    const QString earlierOwn = printed(earlierSingle, QStringLiteral("CVAI ") + n + QStringLiteral("% — "));
    ASSERT_FALSE(earlierOwn.isEmpty()) << earlierSingle.left(2000).toStdString();
    // Here the group sits before the arrow and captures the earlier scan's figure.
    const QString earlierCompared = printed(pairText, QStringLiteral("CVAI ") + n + QStringLiteral("% → "));
    if (earlierCompared != earlierOwn)
        EXPECT_TRUE(pairText.contains(QStringLiteral("at its own widest level"))) << earlierCompared.toStdString();
    // The follow-up has to agree with the comparison, not with the earlier scan's own report. The
    // arrow directly after the figure picks out its summary line.
    EXPECT_EQ(printed(followUpText, QStringLiteral("CVAI ") + n + QStringLiteral("→")), earlierCompared);
}

} // namespace one_cvai_test
