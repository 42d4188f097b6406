/*
 * Builds follow-up report data by hand, renders it and searches the returned HTML for exact
 * fragments. Data enters by two routes: a ready JSON payload goes straight to
 * renderLongitudinalReportHtml, while a snapshot with a patient and optional measuring functions
 * goes to renderLongitudinalReport, which can hand back the payload it derived. The fixture gives
 * the tests a GUI application and a decimal point, on which the expected numbers depend. The
 * anonymisation test also writes a stored application setting, so it has to switch it off again
 * for the tests that follow.
 */
#include "core/units/MeasurementFormat.h"
#include "reports/longitudinal/LongitudinalPayload.h"
#include "reports/longitudinal/LongitudinalReport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QRegularExpression>
#include <QSettings>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <map>

namespace fendral::reports::longitudinal {
namespace {

// Labels count from one, so index 0 becomes T1. The date is the same for every entry unless one is
// passed, so in these payloads the scans differ in time by their age in months.
QJsonObject scanEntry(int i, double age, const QString& date = "2024-03-05")
{
    return QJsonObject{{"label", QString("T%1").arg(i + 1)}, {"scanDate", date}, {"ageMonths", age}};
}

// The ages run 4.0, 5.0, 6.0 and so on, and the circumference grows 1 mm per scan at each level.
// Both asymmetry values are 0.0 with hasData set, which makes zero a measured value here and not a
// gap.
QJsonObject payloadOf(int scans, int levels)
{
    QJsonArray list;
    for (int i = 0; i < scans; ++i)
        list.append(scanEntry(i, 4.0 + i));
    QJsonArray axial;
    // Levels start at 30 mm and go up in steps of 10, so seven levels cover 30 to 90 mm.
    for (int k = 0; k < levels; ++k) {
        QJsonArray perScan;
        for (int i = 0; i < scans; ++i)
            perScan.append(QJsonObject{{"hasData", true}, {"circumference", 400.0 + i}, {"cva", 0.0}, {"cvai", 0.0}});
        axial.append(QJsonObject{{"nominalMm", 10 * (k + 3)}, {"perScan", perScan}});
    }
    return QJsonObject{{"scans", list},
                       {"axialSlices", axial},
                       {"deltaBasis", QJsonObject{{"deltasAllowed", true}}},
                       {"generatedAt", "2024-03-05"}};
}

// The match is literal and case-sensitive: another class or attribute inside the searched tag
// changes the count.
int count(const QString& html, const QString& what)
{
    return html.count(what);
}

// Visit i, dated two months after the one before it from 1 March 2024.
CranialLongitudinalScanSnapshot visit(int i)
{
    CranialLongitudinalScanSnapshot s;
    s.label = QString("T%1").arg(i + 1);
    // The month is 3 + 2 * i, so i may go up to 4 (November); 5 would give month 13 and an invalid
    // date.
    s.scanDate = QDate(2024, 3 + 2 * i, 1);
    s.dateSource = DateOwn;
    return s;
}

// The separator is a member, so the decimal point is in force for the whole test body and is
// released with the fixture. GoogleTest makes a new fixture for each test.
struct Document : ::testing::Test {
    Document() { test::guiApp(); }
    core::measure::DecimalSeparatorScope separator{"."};
};

// The number of scans decides how many cards fit on a page: seven levels with four scans split 3 +
// 3 + 1, while five levels with five scans need three pages, 2 + 2 + 1.
TEST_F(Document, SlicePagesHoldThreeCardsUpToFourScansAndViewsThreeScansAPage)
{
    const QString four = renderLongitudinalReportHtml(payloadOf(4, 7), Lang::English);
    // The piece before the first page marker is the rest of the report and is dropped. The last
    // piece runs on to the end of the document.
    const QStringList pages = four.split("<div class=\"slice-page\">").mid(1);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(count(pages[0], "<div class=\"slice-card\">"), 3);
    EXPECT_EQ(count(pages[1], "<div class=\"slice-card\">"), 3);
    EXPECT_EQ(count(pages[2], "<div class=\"slice-card\">"), 1);
    EXPECT_EQ(count(four, "class=\"lg-ovl lg-ovl-wide\""), 0);
    const QString five = renderLongitudinalReportHtml(payloadOf(5, 5), Lang::English);
    EXPECT_EQ(count(five, "<div class=\"slice-page\">"), 3);
    // Seven scans at three to a page fill 3 + 3 + 1, hence three pages of views.
    EXPECT_EQ(count(renderLongitudinalReportHtml(payloadOf(7, 1), Lang::English), "<div class=\"views-page\">"), 3);
    // Three or more scans: a baseline and a previous-scan change column.
    EXPECT_TRUE(four.contains(">Δ Base</th><th>Δ Prev</th>"));
}

// Guards against treating 0.0 as missing: two measured zeros must print as values and give a
// neutral change of 0.0, not a dash.
TEST_F(Document, ACvaiOfZeroIsAValueAndIsCompared)
{
    const QString html = renderLongitudinalReportHtml(payloadOf(2, 1), Lang::English);
    const int row = html.indexOf("<tr><td>CVAI (%)</td>");
    ASSERT_GE(row, 0);
    // Cutting the text at the end of this row keeps the zeros of the CVA row and of other tables
    // out of the count.
    const QString cells = html.mid(row, html.indexOf("</tr>", row) - row);
    EXPECT_EQ(count(cells, "<td class=\"vv\">0.0</td>"), 2);
    EXPECT_TRUE(cells.contains("<td class=\"vd neu\">0.0</td>"));
}

TEST_F(Document, DurationDatesGuideAndTheDeltaBasis)
{
    QJsonObject p = payloadOf(2, 1);
    // Both entries carry the same date, so the duration can come only from the ages: 1.5 months is
    // about 6.5 weeks and prints as 7 weeks.
    p["scans"] = QJsonArray{scanEntry(0, 6.0), scanEntry(1, 7.5)};
    const QString en = renderLongitudinalReportHtml(p, Lang::English);
    EXPECT_TRUE(en.contains("<div class=\"oz-val\">7 weeks</div>"));
    EXPECT_TRUE(en.contains("<div class=\"hdr-badge-val\">05/03/2024</div>"));
    // Matching the very end of the document also shows that the closing tags are there and nothing
    // follows them.
    EXPECT_TRUE(en.endsWith("on 05/03/2024.</div></div></div></body></html>"));
    const QString tr = renderLongitudinalReportHtml(p, Lang::Turkish);
    EXPECT_TRUE(tr.contains("<div class=\"hdr-badge-val\">05.03.2024</div>"));
    const int guide = en.indexOf("<table class=\"gtbl\">");
    EXPECT_EQ(count(en.mid(guide, en.indexOf("</table>", guide) - guide), "<tr><td class=\"abbr\">"), 11);

    // Both ends of the change are present, 5.0 and 4.0, so a difference of -1.0 could be worked
    // out. The dash expected below therefore comes from deltasAllowed being false, not from a lack
    // of data.
    QJsonObject cvai{{"values", QJsonArray{5.0, 4.0}},
                     {"delta", QJsonObject{{"hasFrom", true}, {"hasTo", true}, {"from", 5.0}, {"to", 4.0}}}};
    p["series"] = QJsonObject{{"cvai", cvai}};
    p["deltaBasis"] = QJsonObject{{"deltasAllowed", false}, {"warning", "no delta"}};
    const QString refused = renderLongitudinalReportHtml(p, Lang::English);
    EXPECT_TRUE(refused.contains("Δ basis is current — not computed"));
    EXPECT_TRUE(refused.contains("<div class=\"lg-alert warn\">no delta</div>"));
    EXPECT_TRUE(refused.contains("<span class=\"mv\">—</span>"));
}

// Text typed by a user reaches the page by several ways, here the patient's name and the treatment
// label, and has to be escaped on each of them. The automatic summary is switched on so that the
// narrative is covered as well.
TEST_F(Document, FreeTypedTextPrintsAsTextEvenInTheNarrative)
{
    CranialLongitudinalReportSnapshot snapshot;
    for (int i = 0; i < 2; ++i) {
        CranialLongitudinalScanSnapshot s = visit(i);
        // One row at the same height in both visits gives the report a pair to compare:
        // circumference 410 to 420 mm, second diagonal 105 to 106 mm.
        core::HeadSlicerSliceRow row;
        row.nominalMm = 50;
        row.ap = 140;
        row.ml = 120;
        row.diagonal1 = 112;
        row.diagonal2 = 105 + i;
        row.circumference = 410 + i * 10;
        s.sliceRows = {row};
        snapshot.scans << s;
    }
    snapshot.treatment.treatmentLabel = "<script>document.title='x'</script>";
    ui::CranialPatientDemographics patient;
    patient.fullName = "A & <B>";
    QJsonObject payload;
    const QString html = renderLongitudinalReport({}, patient, snapshot, Lang::English, true, &payload);
    EXPECT_FALSE(html.contains("<script>"));
    EXPECT_TRUE(html.contains("&lt;script&gt;"));
    EXPECT_TRUE(html.contains("A &amp; &lt;B&gt;"));
    EXPECT_TRUE(payload["includeAutoSummary"].toBool());
    // A snapshot without scans yields an empty string from the renderer, and the PDF writer below
    // returns false with a message that states the minimum of two scans.
    EXPECT_TRUE(renderLongitudinalReport({}, patient, {}, Lang::English, true).isEmpty());
    QString error;
    EXPECT_FALSE(writeLongitudinalReportPdf({}, patient, {}, "/tmp/x.pdf", &error, Lang::English, true));
    EXPECT_EQ(error, "The follow-up report requires at least 2 chronological scans.");
}

// Two visits of a head that narrows 1.5 mm of circumference per millimetre away from its
// widest plane, which lies at the given height above the ear plane (z = 0) in both.
struct TwoWidestHeads {
    int plane;
    double widest[2] = {431.4, 440.0};
    vtkSmartPointer<vtkPolyData> meshes[2];
    TwoWidestHeads(int planeMm)
        : plane(planeMm)
    {
        // Two opposite corners are enough to give a mesh its bounds, z from -60 to 110 mm. There
        // are no cells, since the measures come from at() and not from the surface.
        for (auto& mesh : meshes) {
            auto points = vtkSmartPointer<vtkPoints>::New();
            points->InsertNextPoint(-70.0, -80.0, -60.0);
            points->InsertNextPoint(70.0, 80.0, 110.0);
            mesh = vtkSmartPointer<vtkPolyData>::New();
            mesh->SetPoints(points);
        }
    }
    // Meshes are told apart by address. The report has to pass on the pointers it was given; a
    // copied mesh would be taken for the later scan.
    int scanOf(const vtkSmartPointer<vtkPolyData>& mesh) const { return mesh.Get() == meshes[0].Get() ? 0 : 1; }
    // Example for the first scan with its plane at -8: a cut at +30 lies 38 mm away and measures
    // 431.4 - 57 = 374.4 mm. The lengths and diagonals stay the same at any height.
    cranialreport::MeasuredSlice at(int scan, int h) const
    {
        cranialreport::MeasuredSlice s;
        s.valid = true;
        s.cutZ = h;
        s.perimeterMm = widest[scan] - 1.5 * std::abs(h - plane);
        s.apMm = 140.0;
        s.mlMm = 118.0;
        s.diagonal1Mm = 136.0;
        s.diagonal2Mm = 128.0;
        return s;
    }
    // The two functions keep a pointer to this object, so it must outlive the HeadMeasures it
    // returns.
    cranialreport::HeadMeasures measures() const
    {
        cranialreport::HeadMeasures m;
        m.sliceAt = [this](const vtkSmartPointer<vtkPolyData>& mesh, int h) { return at(scanOf(mesh), h); };
        m.maxCircumference = [this](const vtkSmartPointer<vtkPolyData>& mesh) {
            cranialreport::MaxCircumferencePlane p;
            p.found = true;
            p.heightMm = plane;
            p.slice = at(scanOf(mesh), plane);
            return p;
        };
        return m;
    }
};

TEST_F(Document, TheHeadCircumferenceIsEachScansWidestWhereverItsPlaneLies)
{
    // The widest plane below, at and above the ear plane. Above it, it is the summary slice the
    // card reads; at or below it no level lies there and the summary slice (+30 mm) is 57 mm
    // of circumference smaller: the card, the headline and the tape check still read each
    // scan's widest plane, and the stored widest value is not replaced.
    const char* const widestMeaning = "Circumference at each scan's widest plane (not tape-measure OFC).";
    const char* const widestNote = "the head circumference from each scan's widest plane, which lies at or below";
    struct Case {
        int plane;
        const char* meaning;
        const char* note;
    } cases[] = {{-8, widestMeaning, widestNote},
                 {0, widestMeaning, widestNote},
                 {12, "Summary-slice circumference (not tape-measure OFC).",
                  "(largest-circumference plane, +12 mm), the same rule as the single-scan report."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plane);
        const TwoWidestHeads heads(c.plane);
        CranialLongitudinalReportSnapshot snapshot;
        for (int i = 0; i < 2; ++i) {
            CranialLongitudinalScanSnapshot s = visit(i);
            s.mesh = heads.meshes[i];
            s.frankfurtAligned = true;
            // The third number is the stored widest circumference and equals what maxCircumference
            // measures, which is why the override log is expected to stay empty.
            s.anthropometry = ScanAnthropometry{140.0, 118.0, heads.widest[i], 84.3};
            snapshot.scans << s;
        }
        ui::CranialPatientDemographics patient;
        patient.fullName = "Ada";
        patient.birthDate = QDate(2023, 11, 1);
        patient.gender = ui::recordSexFemale();
        QJsonObject payload;
        const QString html =
            renderLongitudinalReport(heads.measures(), patient, snapshot, Lang::English, true, &payload);
        // A tape value 0.2 cm off the later scan's widest circumference agrees with the scan.
        patient.tapeOfcCm = 44.2;
        // The second rendering differs only in the tape value. Had the tape been compared with the
        // +30 mm slice, a plane at -8 would give 38.3 cm against 44.2 cm and the warning would
        // appear.
        const QString taped = renderLongitudinalReport(heads.measures(), patient, snapshot, Lang::English, true);

        const QJsonArray summaries = payload["summaries"].toArray();
        const QJsonArray values = payload["series"].toObject()["circumference"].toObject()["values"].toArray();
        ASSERT_EQ(values.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // The summary holds centimetres and the series millimetres, so the same 431.4 mm is
            // read as 43.14 here and as 431.4 below.
            EXPECT_NEAR(summaries[i].toObject()["ofcCm"].toDouble(), heads.widest[i] / 10.0, 1e-9);
            EXPECT_EQ(summaries[i].toObject()["ofcSliceMm"].toInt(), c.plane);
            EXPECT_NEAR(values[i].toDouble(), heads.widest[i], 1e-9);
        }
        EXPECT_EQ(payload["summaryOverrideLog"].toArray().size(), 0);
        EXPECT_TRUE(html.contains("OFC 43.1\u219244.0 cm"));
        EXPECT_TRUE(html.contains(c.meaning));
        EXPECT_TRUE(html.contains(c.note));
        EXPECT_TRUE(taped.contains("Tape OFC 44.2 cm"));
        EXPECT_FALSE(taped.contains("The tape value and the 3D scan differ"));
    }
}

// The delta line of a text card: "<div class="lg-card-delta CLASS">TEXT</div>" after its title.
QString cardDelta(const QString& html, const QString& title)
{
    // The piece returned starts with the opening tag and stops before the closing one, so callers
    // can compare class and text in one go. The title has to stand before its own delta line, as
    // the first one after it is taken.
    const int card = html.indexOf(title);
    const int from = html.indexOf("<div class=\"lg-card-delta ", card);
    return card < 0 ? QString() : html.mid(from, html.indexOf("</div>", from) - from);
}

// For head height a rise of 4 mm is marked neg, a fall of 4 mm pos, and a rise of 1.5 mm stays
// neutral. The ear shift moves from 2.0 to 3.2 mm on the same side, so its +1.2 mm is a plain
// difference marked unc.
TEST_F(Document, HeadHeightAndEarShiftCardsJudgeTheirChangeInTheirBands)
{
    struct Case {
        double from, to;
        const char* css;
    } heights[] = {{120.0, 124.0, "neg"}, {124.0, 120.0, "pos"}, {120.0, 121.5, "neu"}};
    for (const Case& c : heights) {
        QJsonObject p = payloadOf(2, 1);
        QJsonArray scans = p["scans"].toArray();
        // toObject() gives copies, so the edited scans have to be put back into the array and the
        // array into the payload before rendering.
        QJsonObject a = scans[0].toObject(), b = scans[1].toObject();
        a["headHeightMm"] = c.from;
        b["headHeightMm"] = c.to;
        a["tpd"] = QJsonObject{{"angleDeg", 1.0}, {"offsetMm", 2.0}, {"rightForward", true}};
        b["tpd"] = QJsonObject{{"angleDeg", 1.5}, {"offsetMm", 3.2}, {"rightForward", true}};
        scans[0] = a;
        scans[1] = b;
        p["scans"] = scans;
        const QString html = renderLongitudinalReportHtml(p, Lang::English);
        EXPECT_TRUE(cardDelta(html, "HEAD HEIGHT (EAR→VERTEX)")
                        .startsWith(QString("<div class=\"lg-card-delta %1\">").arg(c.css)))
            << c.from << " -> " << c.to << ": " << cardDelta(html, "HEAD HEIGHT").toStdString();
        EXPECT_TRUE(cardDelta(html, "TPD — TRAGUS")
                        .startsWith("<div class=\"lg-card-delta unc\">&#916; +1.2 mm · measurement change"))
            << cardDelta(html, "TPD — TRAGUS").toStdString();
        // Without the automatic summary the disclaimer is still written.
        p["includeAutoSummary"] = false;
        const QString bare = renderLongitudinalReportHtml(p, Lang::English);
        EXPECT_FALSE(bare.contains("<div class=\"clin-box\">"));
        EXPECT_TRUE(bare.contains("Automatic text is not proof of diagnosis"));
    }
}

// The surname sits in the scan file names too, and the birth date is searched for in its printed
// English form, 01/11/2023. Ages may stay in the report.
TEST_F(Document, TheAnonymiseSettingLabelsThePatientAndLeavesOutWhatIdentifiesThem)
{
    QSettings settings(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"));
    settings.setValue(QStringLiteral("report/anonymise"), true);
    // sync() writes the switch to the stored settings before the report is built.
    settings.sync();
    CranialLongitudinalReportSnapshot snapshot;
    for (int i = 0; i < 2; ++i) {
        CranialLongitudinalScanSnapshot s;
        s.label = QString("T%1").arg(i + 1);
        s.fileName = QString("kaya_visit%1.ply").arg(i + 1);
        s.scanDate = QDate(2024, 3 + 2 * i, 1);
        s.dateSource = DateOwn;
        s.ageMonths = 4.0 + 2 * i;
        snapshot.scans << s;
    }
    ui::CranialPatientDemographics patient;
    patient.fullName = "Ada Kaya";
    patient.birthDate = QDate(2023, 11, 1);
    patient.doctorName = "Dr. Demir";
    patient.notes = "lives at Hill Street";
    QJsonObject payload;
    const QString html = renderLongitudinalReport({}, patient, snapshot, Lang::English, true, &payload);
    // Switched off before the checks, so their outcome has no bearing on the setting later tests
    // read.
    settings.setValue(QStringLiteral("report/anonymise"), false);
    settings.sync();
    EXPECT_TRUE(html.contains(QRegularExpression("Patient #[0-9A-F]{8}")))
        << payload["patient"].toObject()["fullName"].toString().toStdString();
    for (const char* identifying : {"Ada Kaya", "Dr. Demir", "Hill Street", "kaya_visit", "01/11/2023"})
        EXPECT_FALSE(html.contains(identifying)) << identifying;
    EXPECT_TRUE(html.contains("4.0 mo")) << "the ages stay";
}

// A change equal to the second argument already counts, as 2 when rising and 3 when falling, while
// 0.3 against 1.0 is 0. A date that cannot be parsed comes back unchanged.
TEST_F(Document, ChangeKindAndClass)
{
    EXPECT_EQ(internal::changeKind(0.3, 1.0), 0);
    EXPECT_EQ(internal::changeKind(1.0, 1.0), 2);
    EXPECT_EQ(internal::changeKind(-1.0, 1.0), 3);
    EXPECT_EQ(internal::changeClass(0), "neu");
    EXPECT_EQ(internal::changeClass(1), "unc");
    EXPECT_EQ(internal::formatIsoDate("soon", Lang::English), "soon");
}

} // namespace
} // namespace fendral::reports::longitudinal
