// The follow-up report of three generated heads printed to PDF with the real head measures:
// numbers in the report language's separator, the scaled third scan judged "not comparable"
// in millimetres while its ratios are still judged, and every page rendered to
// test-artifacts/longitudinal-report-*.png so a person can look at it.
#include "app/bootstrap/ReportHeadMeasures.h"
#include "core/i18n/Lang.h"
#include "reports/cranial/ReportSliceRows.h"
#include "reports/longitudinal/LongitudinalReport.h"
#include "support/PdfReading.h"
#include "support/PlagiocephalicHead.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

using namespace fendral;
namespace lg = fendral::reports::longitudinal;

namespace longitudinal_pdf_test {

QString output(const QString& program, const QStringList& arguments)
{
    return fendral::test::toolOutput(program, arguments);
}

// Heads flattened less at each visit; the third is scanned 1.2 times too large.
lg::CranialLongitudinalReportSnapshot threeVisits(const reports::cranialreport::HeadMeasures& measures)
{
    // Builds the snapshot by hand, without the program's import or alignment steps, so its flags
    // are simply set. Both language passes of the test print this one object, which keeps the
    // figures the same and leaves the language as the difference.
    lg::CranialLongitudinalReportSnapshot snapshot;
    // The three arrays run in parallel, indexed by visit: entry 2 is flattening 0.07, scale 1.2,
    // age 8. A further visit needs an entry in each array and a higher loop bound.
    const double flattening[] = {0.14, 0.10, 0.07};
    const double scale[] = {1.0, 1.0, 1.2};
    const double ages[] = {4.0, 6.0, 8.0};
    for (int i = 0; i < 3; ++i) {
        vtkSmartPointer<vtkPolyData> head = test::plagiocephalicHead(60, 120, flattening[i], 7 + i, true);
        // One factor on x, y and z stretches lengths but leaves ratios alone: on the third head
        // 150 mm becomes 180 mm, while 120/150 and 144/180 are both 0.8. The later card checks
        // rest on this. The slices are measured after this loop, so they see the scaled points.
        for (vtkIdType p = 0; p < head->GetNumberOfPoints(); ++p) {
            double x[3];
            head->GetPoint(p, x);
            head->GetPoints()->SetPoint(p, x[0] * scale[i], x[1] * scale[i], x[2] * scale[i]);
        }
        lg::CranialLongitudinalScanSnapshot scan;
        scan.uuid = QStringLiteral("local:%1").arg(i + 1);
        scan.fileName = QStringLiteral("visit%1.ply").arg(i + 1);
        scan.label = QStringLiteral("T%1").arg(i + 1);
        // 30.4375 is 365.25 / 12 days per month, counted from the birth date in patient(), so date
        // and age agree to within a day. The cast drops the fraction: 4.0 months is 121.75, thus
        // 121 days, giving 31 December 2025.
        scan.scanDate = QDate(2025, 9, 1).addDays(static_cast<int>(ages[i] * 30.4375));
        scan.dateSource = lg::DateOwn;
        scan.ageMonths = ages[i];
        scan.mesh = head;
        scan.frankfurtAligned = true;
        scan.vertexCount = static_cast<int>(head->GetNumberOfPoints());
        for (int level : {30, 40, 50, 60, 70})
            scan.sliceRows << reports::cranialreport::internal::makeSliceRow(level, measures.sliceAt(head, level));
        scan.sliceRowsLocal = true;
        snapshot.scans << scan;
    }
    // Holds markup characters on purpose. A report that took the label as rich text would swallow
    // the tags, and the literal search in the test would fail.
    snapshot.treatment.treatmentLabel = QStringLiteral("<b>Helmet</b> & band");
    return snapshot;
}

ui::CranialPatientDemographics patient()
{
    ui::CranialPatientDemographics d;
    d.fullName = QStringLiteral("Ada Test");
    // Must stay equal to the base date in threeVisits(), or the scan dates and the ages in months
    // contradict each other.
    d.birthDate = QDate(2025, 9, 1);
    d.gender = QStringLiteral("Kadın");
    d.doctorName = QStringLiteral("Dr. Demir");
    return d;
}

TEST(LongitudinalReportPdf, ThreeVisitsPrintInTheirLanguageAndTheScaledScanIsNotComparable)
{
    test::reportPrintingApp();
    // Stays English for both passes, so the Turkish report has to follow the language handed to
    // the writer and not the program's own.
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    const auto measures = app::bootstrap::reportHeadMeasures();
    const lg::CranialLongitudinalReportSnapshot snapshot = threeVisits(measures);
    const QString dir = test::artifactDir();
    for (const auto lang : {lg::Lang::English, lg::Lang::Turkish}) {
        const QString name = lang == lg::Lang::English ? QStringLiteral("longitudinal-report-en")
                                                       : QStringLiteral("longitudinal-report-tr");
        const QString pdf = dir + QLatin1Char('/') + name + QStringLiteral(".pdf");
        QString error;
        ASSERT_TRUE(lg::writeLongitudinalReportPdf(measures, patient(), snapshot, pdf, &error, lang, true))
            << error.toStdString();
        // Reading order, not layout: a card's words stay together when they wrap.
        const QString text = output(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).simplified();
        // One digit on either side of the separator, straight after the label: "CVAI 4.6" matches
        // in English, "CVAI 4,6" in Turkish. The forbidden pattern below takes \d+ instead, so a
        // wrongly separated "12,3" is caught too.
        const QString decimal = lang == lg::Lang::English ? QStringLiteral("\\d\\.\\d") : QStringLiteral("\\d,\\d");
        const QString other =
            lang == lg::Lang::English ? QStringLiteral("CVAI \\d+,\\d") : QStringLiteral("CVAI \\d+\\.\\d");
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("CVAI ") + decimal))) << name.toStdString();
        EXPECT_FALSE(text.contains(QRegularExpression(other))) << name.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("<b>Helmet</b> & band"))) << name.toStdString();
        // The recorded sex in the report's own language.
        EXPECT_TRUE(
            text.contains(lang == lg::Lang::English ? QStringLiteral(" Female ") : QString::fromUtf8(" Kadın ")))
            << text.left(1500).toStdString();
        if (lang == lg::Lang::English) {
            // The demographics store the sex in Turkish, so this fails if the stored word is
            // passed through untranslated anywhere in the English report.
            EXPECT_FALSE(text.contains(QString::fromUtf8("Kadın"))) << name.toStdString();
            // CVA and circumference: "not comparable"; CVAI and CI still carry a verdict.
            EXPECT_GE(text.count(QStringLiteral("not comparable (scale / date mismatch)")), 2);
            // Cuts out the text from one card's title up to the next card's. The verdict words
            // occur in more than one place, so a search of the whole text could be satisfied by
            // the wrong card. A missing title gives an empty string, which fails the checks below.
            auto card = [&text](const QString& title, const QString& next) {
                const int from = text.indexOf(title);
                return from < 0 ? QString() : text.mid(from, text.indexOf(next, from) - from);
            };
            const QString cvai = card(QStringLiteral("CVAI — ASYMMETRY INDEX"), QStringLiteral("DIAGONAL DIFFERENCE"));
            const QString cva = card(QStringLiteral("DIAGONAL DIFFERENCE (CVA)"), QStringLiteral("CEPHALIC INDEX"));
            const QString ci = card(QStringLiteral("CEPHALIC INDEX (CI)"), QStringLiteral("HEAD CIRCUMFERENCE"));
            // Flattening falls from 0.14 to 0.07 over the visits, and the index is a ratio, so the
            // enlarged third scan does not stop this verdict. The diagonal difference is a length
            // and gets none.
            EXPECT_TRUE(cvai.contains(QStringLiteral("· improving"))) << cvai.toStdString();
            EXPECT_TRUE(cva.contains(QStringLiteral("not comparable"))) << cva.toStdString();
            EXPECT_TRUE(ci.contains(QStringLiteral("· stable (noise band)"))) << ci.toStdString();
        }
        // pdftoppm appends a page number to the given prefix, one PNG per page, at 60 dpi. Its
        // exit code is not looked at; the count of files below decides.
        QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"),
                                                       QStringLiteral("60"), pdf, dir + QLatin1Char('/') + name});
        EXPECT_GE(QDir(dir).entryList({name + QStringLiteral("-*.png")}).size(), 5);
    }
}

} // namespace longitudinal_pdf_test
