// The export drivers' file names and the copy of the model an output prints.

#include "reports/cranial/CranialReportExport.h"

#include "reports/cranial/CranialReportRunner.h"

#include <gtest/gtest.h>

namespace cr = fendral::reports::cranialreport;

namespace report_export_test {

// The chosen path is used unchanged for the clinical report, and the parents' path is derived from
// it with a suffix in the report's language.
TEST(CranialReportExport, ParentsFileNameTakesTheSuffixBeforeTheExtension)
{
    struct Case {
        QString path;
        cr::Lang lang;
        QString parents;
    };
    // Only a dot after the last separator, forward or backward slash, can start an extension, and
    // not when it is the first character of the name. An existing extension keeps its case; a name
    // without one gets .pdf in the parents' path alone.
    const QList<Case> cases = {
        {QStringLiteral("C:/r/Report.pdf"), cr::Lang::English, QStringLiteral("C:/r/Report_parent.pdf")},
        {QStringLiteral("C:/r/Report.pdf"), cr::Lang::Turkish, QStringLiteral("C:/r/Report_ebeveyn.pdf")},
        {QStringLiteral("C:/r/Report.pdf"), cr::Lang::Italian, QStringLiteral("C:/r/Report_genitore.pdf")},
        {QStringLiteral("/tmp/report"), cr::Lang::English, QStringLiteral("/tmp/report_parent.pdf")},
        // A dot in a folder name is no extension.
        {QStringLiteral("/a.b/report"), cr::Lang::English, QStringLiteral("/a.b/report_parent.pdf")},
        {QStringLiteral("C:\\x.y\\report"), cr::Lang::English, QStringLiteral("C:\\x.y\\report_parent.pdf")},
        {QStringLiteral("/a/.hidden"), cr::Lang::English, QStringLiteral("/a/.hidden_parent.pdf")},
        {QStringLiteral("/a/v1.2.report.PDF"), cr::Lang::English, QStringLiteral("/a/v1.2.report_parent.PDF")},
    };
    for (const Case& c : cases) {
        const QList<cr::ReportOutput> outputs = cr::reportOutputPaths(c.path, c.lang);
        // Has to stop the test on failure, because the lines below index both entries.
        ASSERT_EQ(outputs.size(), 2);
        EXPECT_EQ(outputs[0].path, c.path);
        EXPECT_EQ(outputs[0].kind, cr::kClinicalReport);
        EXPECT_EQ(outputs[1].path, c.parents) << c.path.toStdString();
        EXPECT_EQ(outputs[1].kind, cr::kParentsReport);
        EXPECT_EQ(outputs[1].lang, c.lang);
    }
}

TEST(CranialReportExport, ChosenNamesEndInPdf)
{
    // The extension is recognised in any case, so an existing .PDF does not get a second one.
    EXPECT_EQ(cr::CranialReportRunner::withPdfExtension(QStringLiteral("/r/report.PDF")),
              QStringLiteral("/r/report.PDF"));
    EXPECT_EQ(cr::CranialReportRunner::withPdfExtension(QStringLiteral("/r/report_final")),
              QStringLiteral("/r/report_final.pdf"));
    EXPECT_EQ(cr::CranialReportRunner::proposedFileName(QStringLiteral("cranial_comparison.pdf"), QString(), true),
              QStringLiteral("TRAINING_cranial_comparison.pdf"));
    // The training prefix goes in front of the file name, not in front of the folder.
    EXPECT_EQ(cr::CranialReportRunner::proposedFileName(QStringLiteral("/d/cranial_comparison.pdf"), QString(), true),
              QStringLiteral("/d/TRAINING_cranial_comparison.pdf"));
}

// An anonymised report shows who the patient is by a code only: no photos, captions, notes
// or physician go into its documents.
TEST(CranialReportExport, AnonymisedCopyCarriesNoPhotosNotesOrPhysician)
{
    cr::ScanReportModel model;
    model.demographics.fullName = QStringLiteral("Ada Lovelace");
    model.demographics.doctorName = QStringLiteral("Dr. Who");
    model.demographics.notes = QStringLiteral("lives at 1 Main Street");
    model.current.photos.insert(QStringLiteral("front"), QImage(4, 4, QImage::Format_RGB32));
    model.previous.photos.insert(QStringLiteral("left"), QImage(4, 4, QImage::Format_RGB32));
    model.current.views.insert(QStringLiteral("top"), QImage(4, 4, QImage::Format_RGB32));

    // Without the anonymised flag the copy keeps names and photos, so the flag alone decides what
    // is removed.
    const cr::ScanReportModel plain = cr::anonymiseReportModel(model, cr::Lang::English);
    EXPECT_EQ(plain.demographics.fullName, model.demographics.fullName);
    EXPECT_EQ(plain.current.photos.size(), 1);

    model.demographics.anonymised = true;
    model.demographics.pseudonymId = QStringLiteral("AB12CD34");
    const cr::ScanReportModel anonymous = cr::anonymiseReportModel(model, cr::Lang::English);
    // The name is replaced by a label built from the pseudonym, so headings that print a name
    // still have something to show.
    EXPECT_EQ(anonymous.demographics.fullName, QStringLiteral("Patient #AB12CD34"));
    EXPECT_TRUE(anonymous.demographics.doctorName.isEmpty());
    EXPECT_TRUE(anonymous.demographics.notes.isEmpty());
    EXPECT_TRUE(anonymous.current.photos.isEmpty());
    EXPECT_TRUE(anonymous.previous.photos.isEmpty());
    // Views are kept: of the images, the photos alone are dropped.
    EXPECT_EQ(anonymous.current.views.size(), 1);
}

// Both failures return false and fill the error text. Keeping the first text makes it possible to
// check that the second failure has a different cause.
TEST(CranialReportExport, EmptyOutputListAndEmptyScanFailWithTheirTexts)
{
    QString error;
    EXPECT_FALSE(cr::writeCranialReportPdfs(cr::ScanReportModel{}, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    const QString noOutput = error;
    // The output list is filled this time, so the refusal comes from the empty scan and not from
    // absent paths.
    EXPECT_FALSE(cr::exportSingleScanReport(cr::HeadMeasures{}, cr::Demographics{}, cr::ScanInput{},
                                            cr::reportOutputPaths(QStringLiteral("/tmp/x.pdf"), cr::Lang::English),
                                            &error));
    EXPECT_NE(error, noOutput);
    EXPECT_FALSE(error.isEmpty());
}

} // namespace report_export_test
