// The helmet design report: shared fragments and number formats, the helmet helpers, the page
// built from a design, and the printed PDF (its text read back with pdftotext, its pages
// counted with pdfinfo and rendered to test-artifacts/helmet-report-*.png).

#include "reports/helmet/HelmetReport.h"

#include "core/i18n/Lang.h"
#include "reports/clinical/ReportFragments.h"
#include "support/PdfReading.h"
#include "support/ReportPageChecks.h"
#include "support/TestEnvironment.h"
#include "tutorial/TrainingCaseRegistry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <stdexcept>

using namespace fendral::reports;
namespace hr = fendral::reports::helmetreport;
using cranialreport::Lang;

namespace {

// Sets the stored measurement unit for the length of a scope. The destructor writes "mm" rather
// than the value found before, so scopes with different units can't be nested: the end of the
// inner one would leave the outer one in millimetres.
struct UnitSetting {
    explicit UnitSetting(const char* unit)
    {
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QLatin1String(unit));
    }
    ~UnitSetting() { QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm")); }
};

// Builds a valid assessment in which the width follows from length and index: 142 at 92 gives
// 130.64. The class is 0 below 75, 1 below 90 and 2 from there on, so 92 gives 2 and 85 gives 1.
// The remaining figures are the same for every head, and cva matches the diagonals, 150 - 144 = 6.
hr::HeadAssessment head(double cvai, double ci, double length)
{
    hr::HeadAssessment a;
    a.valid = true;
    a.cvai = cvai;
    a.cephalicIndex = ci;
    a.ciClass = ci < 75 ? 0 : ci < 90 ? 1 : 2;
    a.headLength = length;
    a.headWidth = length * ci / 100.0;
    a.cva = 6.0;
    a.circumference = 420.0;
    a.diagonal1 = 150.0;
    a.diagonal2 = 144.0;
    return a;
}

// A measured, fitted design that still waits for the orthotist's approval.
hr::ReportInput designedHelmet()
{
    // The common starting point of the document and export tests, each of which changes its own
    // copy. Many expected texts below quote these figures, so a change here has to be followed
    // there.
    hr::ReportInput in;
    in.lang = Lang::English;
    hr::HelmetDesign& d = in.design;
    d.hasTarget = true;
    d.targetConfidence = 0.87;
    d.targetCommitted = true;
    d.railMeasured = true;
    d.shellBuilt = true;
    d.shellWatertight = true;
    d.shellNoCompression = true;
    d.shellWallOk = true;
    // The measured wall and the least accepted wall differ on purpose, so a test can tell which of
    // the two a text shows.
    d.shellMinWallMm = 3.42;
    d.minimumWallMm = 2.9;
    d.donningChecked = true;
    d.mainParts = 2;
    d.lockParts = 2;
    d.materialVolumeCc = 182.4;
    d.triangleCount = 1234567;
    d.outerSizeXMm = 171.2;
    d.outerSizeYMm = 153.0;
    d.outerSizeZMm = 110.5;
    d.fit.run = true;
    d.fit.valid = true;
    d.fit.minClearanceMm = 0.42;
    d.fit.medianClearanceMm = 3.1;
    d.fitClean = true;
    d.current = head(8.4, 92.0, 142.0);
    d.target = head(3.1, 85.0, 145.0);
    d.strategyName = "GrowthShell";
    d.revision = 4;
    d.exportedRevision = 3;
    d.sutureConfirmed = true;
    d.sutureNote = "Dr. Kaya";
    d.synostosisScreened = true;
    // One blocker, and `ready` left at its default: the report built from this is a draft with a
    // single item.
    d.blockers = {"Orthotist approval missing"};
    in.patient.fullName = QStringLiteral("Deniz Test");
    in.patient.gender = QStringLiteral("Erkek");
    in.patient.birthDate = QDate(2026, 3, 1);
    in.patient.evalDate = QDate(2026, 9, 1);
    in.operatorName = QStringLiteral("Orthotist One");
    in.versionText = QStringLiteral("1.4.0");
    return in;
}

} // namespace

// The number format belongs to the innermost living scope. Leaving that scope brings back the
// format of the one around it, not the C format, which is why the comma returns after the English
// block.
TEST(ReportFragments, NumberLocaleFollowsTheScopeAndComesBackAfterAThrow)
{
    EXPECT_EQ(report::formatNumber1(1234.5), "1234.5");
    {
        const report::ReportLocaleScope turkish(Lang::Turkish);
        EXPECT_EQ(report::formatNumber1(1234.5), "1234,5");
        {
            const report::ReportLocaleScope english(Lang::English);
            EXPECT_EQ(report::formatNumber1(1234.5), "1234.5");
        }
        EXPECT_EQ(report::formatNumber(-2.0, 1), "-2,0");
        // -0.04 rounds to zero at one decimal and would print as "-0,0" if the sign were kept.
        EXPECT_EQ(report::formatLength1WithUnit(-0.04), "0,0 mm") << "rounded to zero, unsigned";
        // -0.06 rounds to -0.1, which is not zero, so here the sign has to stay.
        EXPECT_EQ(report::formatNumber(-0.06, 1), "-0,1");
        EXPECT_EQ(report::formatLength1WithUnit(3.0), "3,0 mm");
    }
    // The exception leaves the block before its normal end, so it is the scope's destructor that
    // has to restore the format. Otherwise one failed report would leave decimal commas for
    // whatever is formatted next.
    try {
        const report::ReportLocaleScope italian(Lang::Italian);
        throw std::runtime_error("build failed");
    } catch (const std::runtime_error&) { }
    EXPECT_EQ(report::formatNumber1(1234.5), "1234.5");
    EXPECT_EQ(report::formatLength1WithUnit(3.0), "3.0 mm");
}

TEST(ReportFragments, TextsDatesAndTemplates)
{
    // Text of blanks counts as empty and becomes a dash; other text loses its outer blanks.
    EXPECT_EQ(report::textOrDash(QStringLiteral("   ")), QStringLiteral("\u2014"));
    EXPECT_EQ(report::textOrDash(QStringLiteral("  Ada ")), "Ada");
    // An invalid date gives an empty text, not a dash.
    EXPECT_TRUE(report::dateText(QDate(), Lang::English).isEmpty());
    EXPECT_EQ(report::dateText(QDate(2026, 2, 3), Lang::Turkish), "03.02.2026");
    EXPECT_EQ(report::dateText(QDate(2026, 2, 3), Lang::Italian), "03/02/2026");
    // The chip's text holds a "%2" of its own. Filling the template with chained arg() calls would
    // put the colour into that text, so the marker has to come out untouched.
    EXPECT_EQ(report::chip(QStringLiteral("%2 x"), QStringLiteral("#fff")),
              "<span class=\"chip\" style=\"background:#fff\">%2 x</span>");
    EXPECT_EQ(report::metricCard("T", "1", "%", "warn", "n"),
              "<div class=\"mcard warn\"><div class=\"mcard-title\">T</div><div class=\"mcard-body\"><span "
              "class=\"mv\">1</span><span class=\"munit\">%</span><span class=\"mnote\">n</span></div></div>");
    EXPECT_EQ(report::escapeStdText("<script>"), "&lt;script&gt;");
    EXPECT_TRUE(cranialreport::reportText(Lang::English, "hcr_method_body").contains("\u00b10.15 mm"));
    // From here to the end of the test lengths are in inches, so checks that expect millimetres
    // have to come before this line. The tolerance in the text is converted too: 0.15 / 25.4 =
    // 0.0059, shown as 0.006.
    const UnitSetting inches("in");
    EXPECT_TRUE(cranialreport::reportText(Lang::English, "hcr_method_body").contains("\u00b10.006 in"))
        << cranialreport::reportText(Lang::English, "hcr_method_body").toStdString();
    const report::ReportLocaleScope english(Lang::English);
    // In inches this formatter gives two decimals rather than one: 3 / 25.4 = 0.118, shown as
    // 0.12. One decimal would be too coarse for lengths of a few millimetres.
    EXPECT_EQ(report::formatLength1(3.0), "0.12");
    EXPECT_EQ(report::formatLength2WithUnit(0.15), "0.01 in");
}

TEST(HelmetReportHelpers, SeverityClassesAndVerdicts)
{
    // A negative value means there is no measurement, while 0 is a real one and reads Normal. The
    // other values are expected in the named class itself: 6.25 must read Moderate, not Mild.
    const struct {
        double cvai;
        const char* text;
    } severities[] = {{-1, "No data"},    {0, "Normal"},    {3.5, "Mild"},
                      {6.25, "Moderate"}, {8.75, "Severe"}, {11, "Very severe"}};
    for (const auto& s : severities)
        EXPECT_EQ(hr::cvaiSeverityText(s.cvai, Lang::English), s.text) << s.cvai;
    EXPECT_EQ(hr::ciClassText(0, Lang::English), "Dolichocephaly");
    EXPECT_EQ(hr::ciClassText(2, Lang::English), "Brachycephaly");
    // A class outside the known range gives a dash rather than a wrong name.
    EXPECT_EQ(hr::ciClassText(3, Lang::English), hr::dash());
    // The sex may be recorded in another language than the report's and is translated on the way
    // out. An unknown word is passed through as it stands, and "x<y" shows that it is not escaped
    // here: whoever puts it into HTML has to do that.
    const struct {
        const char* recorded;
        Lang lang;
        const char* shown;
    } sexes[] = {{"Erkek", Lang::English, "Male"},  {"Kadın", Lang::English, "Female"},
                 {"Diğer", Lang::Italian, "Altro"}, {"female", Lang::Turkish, "Kadın"},
                 {"", Lang::English, "\u2014"},     {"x<y", Lang::English, "x<y"}};
    for (const auto& sex : sexes)
        EXPECT_EQ(hr::sexText(QString::fromUtf8(sex.recorded), sex.lang), QString::fromUtf8(sex.shown)) << sex.recorded;
    EXPECT_EQ(hr::statusClass(0), "ok");
    EXPECT_EQ(hr::statusClass(1), "bad");
    EXPECT_EQ(hr::statusClass(2), "neu");
    // Status 0 is a pass and 1 a failure. Any other tested code is neutral, so an unexpected one
    // can't look like a pass; the row for code 5 below likewise reads "Not measured".
    EXPECT_EQ(hr::statusClass(7), "neu");
    const QString row = hr::checkRowHtml("L", "R", "C", 5, Lang::English);
    EXPECT_TRUE(row.contains("background:#94a3b8\">Not measured")) << row.toStdString();
    EXPECT_TRUE(hr::checkRowHtml("L", "R", "C", 1, Lang::English).contains("#dc2626\">Fail"));

    // Donning passes in two ways once it has been checked: without an undercut, or with one whose
    // lid opening was verified. The steps below go through unchecked, checked, a 2.5 mm undercut,
    // and the same undercut with the lid verified.
    hr::HelmetDesign d;
    EXPECT_FALSE(d.isDonningOk());
    d.donningChecked = true;
    EXPECT_TRUE(d.isDonningOk());
    d.donningUndercutMm = 2.5;
    EXPECT_FALSE(d.isDonningOk());
    d.lidOpeningVerified = true;
    EXPECT_TRUE(d.isDonningOk());
}

TEST(HelmetReportHelpers, MeasurementRowsAndViewGrid)
{
    // The rows format their numbers with the current locale, so this scope has to last as long as
    // they are used.
    const report::ReportLocaleScope english(Lang::English);
    hr::HeadAssessment current = head(8.4, 92.0, 142.0);
    hr::HeadAssessment target;
    QString html;
    // The row writer keeps references to the output text and to the assessments. That is why
    // clearing `html` and assigning a new `target` below take effect without building it again,
    // and why all of them have to outlive it.
    const hr::MetricRows rows(html, current, target, current);
    // The target assessment is still invalid, so its column and the change show dashes although
    // 145.0 is passed in. The values after the label are the scan, the target and the scan on the
    // target's slice.
    rows("Length", 142.0, 145.0, 142.0, 1, QString(), true, "ref");
    EXPECT_EQ(html,
              "<tr><td class=\"metric-name\">Length</td><td class=\"num\">142.0 mm</td><td class=\"num\">\u2014</td>"
              "<td class=\"num\">\u2014</td><td class=\"ref\">ref</td></tr>");
    target = head(8.4, 92.0, 142.0);
    html.clear();
    // With a valid target an unchanged value prints as 0.0, without a sign.
    rows("Length", 142.0, 142.0, 142.0, 1, QString(), true, QString());
    EXPECT_TRUE(html.contains("<td class=\"num\">0.0 mm</td><td class=\"ref\">")) << html.toStdString();
    html.clear();
    // The change is target minus scan: 3.1 - 8.4 = -5.3.
    rows("CVAI", 8.4, 3.1, 8.4, 1, "%", false, QString());
    EXPECT_TRUE(html.contains(">8.4 %<") && html.contains(">3.1 %<") && html.contains(">-5.3 %<"))
        << html.toStdString();
    {
        const UnitSetting inches("in");
        html.clear();
        rows("Length", 142.0, 145.0, 142.0, 1, QString(), true, QString());
        // 142 / 25.4 = 5.59 and 3 / 25.4 = 0.12. The change is converted from millimetres, not
        // taken from the rounded columns, and an increase carries a plus sign.
        EXPECT_TRUE(html.contains(">5.59 in<") && html.contains(">+0.12 in<")) << html.toStdString();
        html.clear();
        // The flag before the reference text marks a length. It is false for an index, so a
        // percentage stays as it is while the unit is inches.
        rows("CI", 92.0, 85.0, 92.0, 1, "%", false, QString());
        EXPECT_TRUE(html.contains(">92.0 %<")) << html.toStdString();
    }

    {
        // A target measured on a higher slice changes from the scan on that slice; the scan's
        // own column keeps its widest slice's value.
        const hr::HeadAssessment onTargetSlice = head(7.9, 92.0, 142.0);
        const hr::MetricRows higher(html, current, target, onTargetSlice);
        html.clear();
        higher("CVAI", 8.4, 3.1, 7.9, 1, "%", false, QString());
        // The change uses the third value: 3.1 - 7.9 = -4.8, while the first column still reads
        // 8.4.
        EXPECT_TRUE(html.contains(">8.4 %<") && html.contains(">3.1 %<") && html.contains(">-4.8 %<"))
            << html.toStdString();
    }

    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QString grid;
    // A known view name gets its translated label; "iso" has none and is printed as given. A null
    // image becomes a placeholder in a cell of its own, so the grid keeps its shape. Pictures are
    // embedded as data, so the page refers to no image files.
    hr::viewGridHtml(grid, {{"front", image}, {"iso", QImage()}}, "views-grid2", Lang::English);
    EXPECT_TRUE(grid.startsWith("<div class=\"views-grid2\"><div class=\"mi\"><img src=\"data:image/png;base64,"));
    EXPECT_TRUE(grid.contains("alt=\"Front\"/><div class=\"mi-lbl\">Front</div></div>"));
    EXPECT_TRUE(
        grid.endsWith("<div class=\"mi\"><div class=\"mi-placeholder\">\u2014</div><div class=\"mi-lbl\">iso</div>"
                      "</div></div>"))
        << grid.toStdString();
}

TEST(HelmetReportDocument, UserTextIsEscapedAndCollisionsAreNeverRows)
{
    hr::ReportInput in = designedHelmet();
    in.patient.fullName = QStringLiteral("<script>p</script>");
    in.design.approvedBy = "<script>a</script>";
    in.design.strategyName = "<script>s</script>";
    in.design.blockers = {"<script>b</script>"};
    // Severity 2 with the collision code must leave no row. Severity 1 with an unknown code must
    // still get one, under the generic title and with its own message.
    in.design.fit.issues = {{2, "COLLISION", "collision text"}, {1, "NO_SUCH_CODE", "<script>m</script>"}};
    const QString html = hr::buildReportHtml(in);
    // Two checks belong together here: no raw tag may be left, and the loop below makes sure that
    // each text was escaped rather than dropped.
    EXPECT_FALSE(html.contains("<script>"));
    for (const char* escaped :
         {"&lt;script&gt;p", "&lt;script&gt;a", "&lt;script&gt;s", "&lt;script&gt;b", "&lt;script&gt;m"})
        EXPECT_TRUE(html.contains(QLatin1String(escaped))) << escaped;
    EXPECT_FALSE(html.contains("collision text"));
    EXPECT_EQ(html.count("Fit warning"), 1);
    EXPECT_TRUE(html.contains("&lt;script&gt;m&lt;/script&gt;</span></td><td class=\"ref\"></td><td><span "
                              "class=\"chip\" style=\"background:#d97706\">Warning"))
        << "a warning of a measured fit is a warning, not a pass";
    EXPECT_TRUE(html.contains("DRAFT"));
    // One blocker takes the singular. The second condition is needed because "1 items" also
    // contains "1 item".
    EXPECT_TRUE(html.contains("Manufacturing blocked · 1 item") && !html.contains("1 items"));
    // The wall criterion is the thinnest wall the check accepts.
    EXPECT_TRUE(html.contains("min 2.9 mm") && html.contains("\u2265 2.9 mm")) << "wall criterion";
    EXPECT_TRUE(html.contains("2 main parts + 2 lock parts"));
    // The triangle count is printed without thousands separators.
    EXPECT_TRUE(html.contains("<td>1234567</td>"));
    EXPECT_EQ(report::formatNumber1(0.5), "0.5"); // the build restored the C locale
}

TEST(HelmetReportDocument, MissingPartsAndTheUnknownBlocker)
{
    hr::ReportInput in = designedHelmet();
    in.design.railMeasured = false;
    in.design.shellBuilt = false;
    in.design.shellWatertight = false;
    // A default fit has not been run, so its rows turn to "not measured" instead of passing or
    // failing.
    in.design.fit = {};
    in.design.current = {};
    in.design.blockers.clear();
    in.lang = Lang::Turkish;
    QString html = hr::buildReportHtml(in);
    EXPECT_TRUE(html.contains("Kask görüntüleri yok"));
    EXPECT_TRUE(html.contains("Boşluk haritası yok"));
    EXPECT_FALSE(html.contains("heat-ticks\""));
    // A design that is not ready but lists no blocker must still say that it is blocked. A fixed
    // text fills the list, while the count stays at 0.
    EXPECT_TRUE(html.contains("<li>" + cranialreport::reportText(Lang::Turkish, "hcr_blocker_unknown") + "</li>"));
    EXPECT_TRUE(html.contains("Üretim engellendi · 0 madde"));
    // Integrity, parts, wall and the four fit rows; donning was evaluated, so it fails instead.
    EXPECT_EQ(html.count("Ölçülmedi"), 7);
    EXPECT_TRUE(html.contains("Nominal duvar kalınlığı</td><td>4,0 mm"));

    in = designedHelmet();
    in.design.ready = true;
    in.design.blockers.clear();
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    in.clearanceViews = {{"top", image}};
    html = hr::buildReportHtml(in);
    // The quote and bracket in the search text make it match an element that carries the class,
    // not a mention of the class name elsewhere, such as in a style rule.
    EXPECT_FALSE(html.contains("draft-banner\">"));
    EXPECT_TRUE(html.contains("ok-banner") && html.contains("Ready for manufacturing"));
    EXPECT_FALSE(html.contains("blk-list\">"));
    // The scale under the clearance pictures runs from -2 to 10 mm. It appears here because a
    // clearance view is given; the design above had none and must show no ticks.
    EXPECT_TRUE(html.contains("<span>-2.0 mm</span><span>0.0 mm</span><span>2.0 mm</span><span>6.0 mm</span>"
                              "<span>10.0 mm</span>"));
}

// Where the export measures the wall by rays, the report's wall row, its summary and its card
// name the wall measured in the shell to be written (its thin patch the thinnest), judged against
// the least the gate accepts, and not the shell step's figure; before it was measured the row
// says so.
TEST(HelmetReportDocument, TheWallRowIsTheExportedShellsMeasuredWall)
{
    hr::ReportInput in = designedHelmet();
    // The wall row must show its result from exportWall even though the rail counts as not
    // measured.
    in.design.railMeasured = false;
    in.design.shellMinWallMm = 3.42;
    // The figures are the three values of the result text in their order, 2.96, 3.01 and the patch
    // at 2.41, followed by the least accepted wall, 2.9. The row is expected to fail.
    in.design.exportWall = {true, true, 2.96, 3.01, 2.41, 2.9, false};
    QString html = hr::buildReportHtml(in);
    const QString result = cranialreport::reportText(Lang::English, "hcr_wall_rays_patch").arg("2.96", "3.01", "2.41");
    const QString label = cranialreport::reportText(Lang::English, "hcr_v_min_wall");
    // The criterion is written with two decimals, 2.90, unlike the 2.9 mm in the summary of the
    // other wall check.
    const QString criterion =
        QStringLiteral("\u2265 2.90 mm \u00b7 ") + cranialreport::reportText(Lang::English, "hcr_crit_wall_rays");
    EXPECT_TRUE(html.contains(hr::checkRowHtml(label, result, criterion, 1, Lang::English))) << html.toStdString();
    EXPECT_FALSE(html.contains("3.42")) << "the shell step's figure is not the exported wall";
    // The summary rounds the patch to one decimal, 2.41 to 2.4, and takes it rather than 2.96
    // because it is the thinnest.
    EXPECT_TRUE(html.contains("<b>2.4 mm</b>")) << "the summary's thinnest wall is the patch";

    // The second flag is now false: the wall is to be measured but has not been yet. The zeros
    // must not be printed as a result, so the row shows a dash and the neutral status 2.
    in.design.exportWall = {true, false, 0.0, 0.0, 0.0, 2.9, false};
    html = hr::buildReportHtml(in);
    EXPECT_FALSE(html.contains("<b>2.4 mm</b>"));
    EXPECT_TRUE(html.contains(hr::checkRowHtml(label, hr::dash(), criterion, 2, Lang::English)));
}

// The scan's column is the scan on its widest slice (the CVAI every cranial report prints for
// it). Where the target had to be measured higher, its change is taken from the scan on that
// slice and the note under the table says how much higher and what the scan reads there.
TEST(HelmetReportDocument, ATargetMeasuredHigherChangesFromTheScanOnItsSliceAndSaysSo)
{
    hr::ReportInput in = designedHelmet();
    QString html = hr::buildReportHtml(in);
    EXPECT_TRUE(html.contains(">8.4 %<") && html.contains(">-5.3 %<")) << html.toStdString();
    // The part of the note before its first placeholder is enough to find it, whatever numbers
    // would be filled in.
    const QString noteStart = cranialreport::reportText(Lang::English, "hcr_target_slice_higher_note").section('%', 0, 0);
    EXPECT_FALSE(html.contains(noteStart));

    // With the scan at 7.9 on the target's slice the change becomes 3.1 - 7.9 = -4.8, down from
    // -5.3, and the note gives the 3.0 mm and the 7.9 behind it.
    in.design.currentOnTargetSlice = head(7.9, 92.0, 142.0);
    in.design.targetSliceAboveWidestMm = 3.0;
    html = hr::buildReportHtml(in);
    EXPECT_TRUE(html.contains(">8.4 %<")) << "the scan keeps its widest slice's CVAI";
    EXPECT_TRUE(html.contains(">-4.8 %<")) << html.toStdString();
    EXPECT_TRUE(html.contains(
        cranialreport::reportText(Lang::English, "hcr_target_slice_higher_note").arg("3.0 mm", "7.9")))
        << html.toStdString();
}

TEST(HelmetReportExport, RefusesWithoutTargetBeforeThePathCheck)
{
    // Both the target and the path are missing in the first call, and the error must name the
    // target. With the target back, the same empty path is refused with its own message.
    hr::ReportInput in = designedHelmet();
    in.design.hasTarget = false;
    QString error;
    EXPECT_FALSE(hr::exportReportPdf(in, QString(), &error));
    EXPECT_EQ(error, cranialreport::reportText(Lang::English, "hcr_err_no_design"));
    in.design.hasTarget = true;
    EXPECT_FALSE(hr::exportReportPdf(in, QString(), &error));
    EXPECT_EQ(error, "No output file selected.");
    // The error text is optional: a null pointer must be accepted on a failing export too.
    EXPECT_FALSE(hr::exportReportPdf(in, QString(), nullptr));
}

// The printed document: three A4 pages holding the figures of the design, no key and no
// unfilled placeholder, in English and Turkish, with the training mark in a training case.
TEST(HelmetReportExport, PrintsThreePagesWithTheDesignsFigures)
{
    fendral::test::reportPrintingApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(120, 160, 200));
    for (const Lang lang : {Lang::English, Lang::Turkish}) {
        for (const bool training : {false, true}) {
            hr::ReportInput in = designedHelmet();
            in.lang = lang;
            in.modelViews = {{"front", image}, {"back", image}, {"right", image}, {"left", image}};
            in.clearanceViews = {{"top", image}, {"back", image}, {"right", image}, {"left", image}};
            // Training mode is global state. It is switched off again before the ASSERT below,
            // because a failing ASSERT leaves the function at once and would keep the mode on for
            // later tests.
            fendral::tutorial::setTrainingMode(training);
            // Language and mode are both part of the name, so the four documents don't overwrite
            // one another.
            const QString pdf = dir.filePath(QStringLiteral("helmet_%1_%2.pdf").arg(int(lang)).arg(training));
            QString error;
            const bool written = hr::exportReportPdf(in, pdf, &error);
            fendral::tutorial::setTrainingMode(false);
            ASSERT_TRUE(written) << error.toStdString();
            EXPECT_EQ(fendral::test::pdfPageCount(pdf), 3);
            const QString text = fendral::test::pdfRawText(pdf);
            const bool english = lang == Lang::English;
            EXPECT_TRUE(text.contains(english ? "3.42 mm" : "3,42 mm")) << text.toStdString();
            EXPECT_TRUE(text.contains(english ? "8.4 %" : "8,4 %"));
            EXPECT_TRUE(text.contains("Deniz Test"));
            // The record form stores the Turkish word; the report prints its own language's.
            EXPECT_TRUE(text.contains(english ? "Male" : "Erkek")) << text.toStdString();
            // The stored word must show up in the Turkish report and must not slip into the
            // English one.
            EXPECT_EQ(text.contains("Erkek"), !english);
            EXPECT_TRUE(text.contains(english ? "Cranial Orthosis (Helmet) Clinical Report"
                                              : "Kraniyal Ortez (Kask) Klinik Raporu"));
            // Blocker texts come from the design as they are and are not translated, so the
            // English sentence is expected in both languages.
            EXPECT_TRUE(text.contains("Orthotist approval missing"));
            // A key prefix in the printed text would mean a text that was not found, and "%1" a
            // placeholder that was not filled.
            EXPECT_FALSE(text.contains("hcr_") || text.contains("hrl_") || text.contains("%1")) << text.toStdString();
            // Comparing with `training` checks both directions: the mark has to be there in a
            // training case and absent from a normal report.
            EXPECT_EQ(text.contains("TRAINING") || text.contains(QString::fromUtf8("EĞİTİM")) ||
                          text.contains("FORMAZIONE"),
                      training)
                << text.toStdString();
            // The page pictures are for looking at. The result of the call is not checked, so a
            // missing pdftoppm does not fail the test.
            if (!training)
                QProcess::execute(QStringLiteral("pdftoppm"),
                                  {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf,
                                   fendral::test::artifactDir() + QStringLiteral("/helmet-report-%1").arg(int(lang))});
        }
    }
}

// Printed with longer or shorter texts, more or fewer pictures, fit warnings and blockers, so
// the sections fall at other places on the pages: no page ends in a section's heading whose
// body starts on the next, and every character of the page is in the PDF's text.
TEST(HelmetReportExport, NoPageEndsInAHeadingAndEveryCharacterIsPrinted)
{
    fendral::test::reportPrintingApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(120, 160, 200));
    struct Layout {
        Lang lang;
        int diagnosisWords; // the patient box grows with the diagnosis
        int modelViews; // 62 mm rows of two
        int fitWarnings;
        int blockers;
    };
    // The values vary together so that headings land at different heights. The row with no
    // blockers also covers the ready banner, which takes the place of the blocker list.
    const Layout layouts[] = {
        {Lang::English, 0, 4, 0, 1},   {Lang::English, 40, 4, 2, 3},   {Lang::English, 90, 6, 6, 8},
        {Lang::English, 140, 2, 9, 0}, {Lang::Turkish, 60, 6, 3, 5},   {Lang::Turkish, 120, 8, 8, 12},
        {Lang::Italian, 20, 6, 1, 2},  {Lang::Italian, 110, 4, 5, 14},
    };
    for (const Layout& layout : layouts) {
        hr::ReportInput in = designedHelmet();
        in.lang = layout.lang;
        QStringList words;
        for (int i = 0; i < layout.diagnosisWords; ++i)
            words << QStringLiteral("plagiocephaly");
        in.patient.diagnosis = words.join(QLatin1Char(' '));
        for (int i = 0; i < layout.modelViews; ++i)
            in.modelViews.push_back({"front", image});
        in.clearanceViews = {{"top", image}, {"back", image}, {"right", image}, {"left", image}};
        // Each code is unknown and different from the others, so every warning gets a row of its
        // own with the generic title.
        for (int i = 0; i < layout.fitWarnings; ++i)
            in.design.fit.issues.push_back({1, "UNDOCUMENTED_" + std::to_string(i), "Gap wider than planned"});
        in.design.blockers.clear();
        for (int i = 0; i < layout.blockers; ++i)
            in.design.blockers.push_back("Orthotist approval missing " + std::to_string(i));
        // `ready` follows the blocker count, so a design never claims to be ready while it lists
        // open items.
        in.design.ready = layout.blockers == 0;
        const std::string which = QStringLiteral("language %1, %2 words, %3 views, %4 warnings, %5 blockers")
                                      .arg(int(layout.lang))
                                      .arg(layout.diagnosisWords)
                                      .arg(layout.modelViews)
                                      .arg(layout.fitWarnings)
                                      .arg(layout.blockers)
                                      .toStdString();
        // The page is built once more from the same input, because the checks below compare the
        // PDF with the HTML it should show.
        const QString html = hr::buildReportHtml(in);
        const QString pdf = dir.filePath(QStringLiteral("helmet_%1_%2_%3_%4_%5.pdf")
                                             .arg(int(layout.lang))
                                             .arg(layout.diagnosisWords)
                                             .arg(layout.modelViews)
                                             .arg(layout.fitWarnings)
                                             .arg(layout.blockers));
        QString error;
        ASSERT_TRUE(hr::exportReportPdf(in, pdf, &error)) << which << ": " << error.toStdString();

        // A box left open would pull the following sections into itself and change where pages
        // break.
        EXPECT_EQ(html.count(QStringLiteral("<div")), html.count(QStringLiteral("</div>"))) << which;
        // Without this the next check could pass for the wrong reason: if no heading were
        // recognised, none could be found at the end of a page.
        ASSERT_GE(fendral::test::reportHeadings(html).size(), 6) << which;
        // Offending headings are joined and compared with an empty text, so a failure prints which
        // ones they are.
        EXPECT_EQ(fendral::test::pagesEndingInAHeading(html, pdf).join(QLatin1Char('\n')).toStdString(), "") << which;
        EXPECT_EQ(fendral::test::charactersMissingFromPdf(html, pdf).toStdString(), "")
            << which << ": characters of the page missing from the PDF";
    }
}

// Every helmet report key the code names has its own Turkish, English and Italian text.
TEST(HelmetReportTexts, EveryKeyTheCodeUsesHasItsThreeTexts)
{
    QFile file(QStringLiteral(":/src/resources/reports/report_helmet.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject raw = QJsonDocument::fromJson(file.readAll()).object();
    // Matches whole quoted keys with one of the two prefixes and at least one more character. A
    // key put together at run time is not seen by this scan and so is not checked.
    static const QRegularExpression literal(QStringLiteral(R"re("((?:hcr|hrl)_[a-z0-9_]+)")re"));
    QSet<QString> used;
    // Reads the source tree itself, found relative to the test data, so the sources have to be
    // present where the test runs.
    QDirIterator it(QDir::cleanPath(fendral::test::dataFile("../..")) + "/src", {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile source(it.next());
        if (!source.open(QIODevice::ReadOnly))
            continue;
        auto matches = literal.globalMatch(QString::fromUtf8(source.readAll()));
        while (matches.hasNext())
            used.insert(matches.next().captured(1));
    }
    // If the folder were wrong, `used` would be empty and the loops below would pass without
    // checking a single key.
    ASSERT_TRUE(used.contains("hcr_err_no_design")) << "the source scan found nothing";
    for (const char* language : {"tr", "en", "it"})
        for (const QString& key : used)
            EXPECT_FALSE(raw.value(language).toObject().value(key).toString().isEmpty())
                << language << " lacks " << key.toStdString();
}

TEST(HelmetReportHelpers, TheProposedFileNameIsTheHelmetReportsWithThePatientAndTheDay)
{
    fendral::test::coreApp();
    fendral::core::Lang::setPublishedLanguage(QStringLiteral("en"));
    const QDate day(2026, 12, 29);
    // Blanks and other unsuitable characters become underscores, a run of them just one: " / "
    // inside a name gives "_", and "../x" gives "_x", so no path separator survives. Letters such
    // as ş and the hyphen stay. An empty name becomes "patient", while a lone slash leaves "_",
    // which makes three underscores in a row with the two separators.
    const struct {
        const char* name;
        const char* file;
    } cases[] = {{"Ayşe Yılmaz", "helmet_clinical_report_Ayşe_Yılmaz_2026-12-29.pdf"},
                 {"  Deniz / Kaya-Ak  ", "helmet_clinical_report_Deniz_Kaya-Ak_2026-12-29.pdf"},
                 {"../x", "helmet_clinical_report__x_2026-12-29.pdf"},
                 {"", "helmet_clinical_report_patient_2026-12-29.pdf"},
                 {" / ", "helmet_clinical_report___2026-12-29.pdf"}};
    for (const auto& c : cases)
        EXPECT_EQ(hr::reportFileName(QString::fromUtf8(c.name), day), QString::fromUtf8(c.file)) << c.name;

    // With anonymisation on no name goes into it (the save dialog's runner adds the code).
    QSettings settings(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"));
    settings.setValue(QStringLiteral("report/anonymise"), true);
    settings.sync();
    EXPECT_EQ(hr::reportFileName(QStringLiteral("Ayşe Yılmaz"), day),
              QStringLiteral("helmet_clinical_report_patient_2026-12-29.pdf"));
    // The setting is stored outside this test, so it has to be switched off again; otherwise later
    // file names would lose the patient's name.
    settings.setValue(QStringLiteral("report/anonymise"), false);
    settings.sync();
    fendral::core::Lang::clearPublishedLanguage();
}
