// The scoliosis brace report: grades and class texts, charts and map, the brace plan,
// follow-up and validation sections, the whole page and the printed PDF (its text read back
// with pdftotext, its pages rendered to test-artifacts/scoliosis-report-*.png).

#include "reports/scoliosis/ScoliosisReport.h"

#include "core/i18n/Lang.h"
#include "reports/clinical/ReportAnonymisation.h"
#include "reports/clinical/ReportFragments.h"
#include "torso/design/DesignValidation.h"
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

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

using namespace fendral::reports;
namespace sr = fendral::reports::scoliosisreport;
namespace sc = fendral::scoliosis;
using cranialreport::Lang;

namespace {

// Stands for a value that was not measured. Ordered comparisons with NaN are false, so a chain of
// "less than" tests falls through to its last branch unless NaN is caught first.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const QString kDash = QStringLiteral("\u2014");

// Switches the stored length unit for one block. The destructor writes mm and not the earlier
// value, so these scopes are not meant to be nested.
struct MeasurementUnit {
    explicit MeasurementUnit(const char* unit) { QSettings().setValue("app/measurementUnit", QLatin1String(unit)); }
    ~MeasurementUnit() { QSettings().setValue("app/measurementUnit", QStringLiteral("mm")); }
};

// The text comes back with its %1 and %2 still in place; callers fill them with arg().
QString en(const char* key)
{
    return cranialreport::reportText(Lang::English, key);
}

// A straight trunk of C7, T1-T12, L1-L5 and S1, 20 mm between levels, top at z 600.
sc::TorsoLandmarks straightSpine(int thoracic = 12, int lumbar = 5)
{
    // z is lowered inside each push, so T1 lies at 580, T7 at 460, T8 at 440, T12 at 360 and L5 at
    // 260. The sacrum takes one more step to 240. With the default counts the position in this row
    // equals the level index: 0 is C7, 8 is T8, 13 is L1.
    sc::TorsoLandmarks l;
    double z = 600.0;
    l.c7 = {0.0, 0.0, z};
    for (int i = 0; i < thoracic; ++i)
        l.thoracic.push_back({0.0, 0.0, z -= 20.0});
    for (int i = 0; i < lumbar; ++i)
        l.lumbar.push_back({0.0, 0.0, z -= 20.0});
    l.sacrum = {0.0, 0.0, z - 20.0};
    return l;
}

// The ends and the apex are level indices counted from C7 as 0, so 5, 11 and 8 mean T5, T11 and
// T8, and 14 means L2. Source 0 prints as a dash and 2 as a radiograph. endsKnown keeps its
// default, with which the end vertebrae are printed.
sc::SpinalCurve curve(double cobb, int upper, int lower, int apex, bool right, std::uint8_t source)
{
    sc::SpinalCurve c;
    c.cobb = cobb;
    c.upper = upper;
    c.lower = lower;
    c.apex = apex;
    c.convexRight = right;
    c.source = source;
    return c;
}

// The angle is in degrees around the trunk: 0 is right, 90 front, 180 left and -90 back. The depth
// keeps its sign and is printed with it.
sc::BracePad pad(const char* name, std::uint8_t kind, double angle, double width, double height, double depth,
                 bool enabled)
{
    sc::BracePad p;
    p.name = name;
    p.kind = kind;
    p.angle = angle;
    p.width = width;
    p.height = height;
    p.depth = depth;
    p.enabled = enabled;
    return p;
}

sc::VisitRecord visit(const char* id, const char* date, const char* note, double mt, double tl, double atr,
                      double ribHump, bool radiograph, int risser)
{
    sc::VisitRecord v;
    v.id = id;
    v.date = date;
    v.note = note;
    v.mtCobb = mt;
    v.tlCobb = tl;
    v.atr = atr;
    v.ribHump = ribHump;
    v.radiograph = radiograph;
    v.risser = risser;
    return v;
}

// A designed brace of an analysed, growing patient with a thermoforming plan and two visits.
std::shared_ptr<sc::ScoliosisReportData> designedBrace()
{
    // A new object is made on each call, so a test may change its copy freely. The tests below
    // rely on many of these figures, so a changed number here also changes texts expected far
    // down.
    auto d = std::make_shared<sc::ScoliosisReportData>();
    d->valid = true;
    d->aligned = d->designComputed = d->shellIsWorkingMesh = d->shellIsCurrent = true;
    sc::CurveAnalysis& a = d->analysis;
    a.valid = true;
    // The three curves are T1 to T5 with apex T3, T5 to T11 with apex T8, and T11 to L4 with apex
    // L2. The middle one is the largest, and its 32.4° is also the decisive angle of the
    // indication.
    a.pt = curve(12.0, 1, 5, 3, false, 1);
    a.mt = curve(32.4, 5, 11, 8, true, 1);
    a.tl = curve(21.0, 11, 16, 14, false, 1);
    a.kyphosisDeg = 28.0;
    a.lordosisDeg = 45.0;
    a.coronalBalanceMm = -12.0;
    a.svaMm = 18.0;
    a.atrDeg = 8.5;
    a.ribHumpMm = 11.0;
    a.lenkeType = 1;
    a.rigoClass = 3;
    d->clinical.age = 12.5;
    d->clinical.risser = 1;
    d->clinical.sanders = 3;
    d->indication.level = 3;
    d->indication.decisiveCobb = 32.4;
    d->indication.immature = true;
    d->indication.ageCriterion = d->indication.risserCriterion = d->indication.cobbCriterion = 1;
    d->indication.treatmentCriterion = 1;
    sc::BraceDesign& b = d->design;
    b.valid = true;
    b.correction = {10.0, 6.0, 6.0, 4.0, 0.0, 0.0, true};
    // The third pad is switched off and has markup in its name, so it covers the greyed row and
    // the escaping at once.
    b.pads = {pad("scp_pad_thoracic", 0, -40.0, 100.0, 80.0, -10.0, true),
              pad("scp_pad_dorsal_expansion", 2, 140.0, 90.0, 70.0, 5.0, true),
              pad("Lumbar <b>", 0, 200.0, 80.0, 60.0, -6.0, false)};
    // Two heights for three pads: the last pad has none and must print a dash for its level.
    d->padHeights = {440.0, 450.0};
    b.trim.axillaLeft = b.trim.axillaRight = 25.0;
    b.trim.xiphoid = b.trim.scapula = b.trim.pubis = 15.0;
    b.trim.sacrum = 0.0;
    b.trim.iliacCrest = 10.0;
    b.trim.trochanterExtLeft = true;
    b.trim.trochanterExtRight = false;
    b.trim.flare = 15.0;
    b.trim.flareBand = 20.0;
    b.opening.type = 1;
    b.opening.gap = 8.0;
    b.straps.count = 3;
    b.straps.slotLength = 30.0;
    b.straps.slotWidth = 5.0;
    b.shell.wall = 4.0;
    b.shell.edgeWall = 2.5;
    b.shell.material = 0;
    b.shell.method = 0;
    b.mouldBlock = {450.0, 350.0, 600.0, 40.0, 6.0, 1};
    b.appearance.rgb = {74, 144, 226};
    d->metrics.areaCm2 = 1850.0;
    d->metrics.massG = 640.0;
    d->metrics.heightMm = 412.0;
    d->metrics.maxCircumferenceMm = 780.0;
    d->metrics.closed = true;
    d->strapHeights = {80.0, 240.0};
    d->slotCount = 6;
    d->torso = straightSpine();
    d->map.valid = true;
    // Four columns by two rows, stored row by row, so the list must hold eight values. NaN marks a
    // cell without a deviation.
    d->map.deviation.columns = 4;
    d->map.deviation.rows = 2;
    d->map.deviation.values = {-7.5f, 0.0f, 5.0f, float(kNaN), -15.0f, 2.0f, 8.0f, 0.0f};
    // The scan section is 240 by 160 mm and the brace section 230 by 150 mm, which leaves the
    // brace 5 mm inside the scan on each side.
    d->scanContour = {{-120.0, -80.0}, {120.0, -80.0}, {120.0, 80.0}, {-120.0, 80.0}};
    d->braceContours = {{{-115.0, -75.0}, {115.0, -75.0}, {115.0, 75.0}, {-115.0, 75.0}}};
    d->pointCount = 120000;
    d->cellCount = 240000;
    d->heightMm = 560.0;
    d->scanFileName = "trunk_scan.ply";
    sc::ManufacturingPlan& plan = d->plan;
    plan.ok = true;
    plan.sizeX = 340.0;
    plan.sizeY = 260.0;
    plan.sizeZ = 520.0;
    // The stock is 12 mm larger than the mould in each direction, for example 340 to 352. The
    // waste follows from the two volumes below: (51000 - 28000) / 51000 is about 45 percent.
    plan.stockX = 352.0;
    plan.stockY = 272.0;
    plan.stockZ = 532.0;
    plan.fits = true;
    plan.layers = 2;
    plan.mouldVolume = 28000.0;
    plan.stockVolume = 51000.0;
    plan.wastePercent = 45.0;
    plan.foamMass = 1.2;
    plan.thermoformable = true;
    plan.sheetThickness = 5.0;
    plan.sheetWidth = 700.0;
    plan.sheetHeight = 600.0;
    plan.ovenMin = 180;
    plan.ovenMax = 200;
    plan.heatMinutes = 12;
    // Neither check has severity 3, so nothing here blocks the design. The tests that need a
    // blocker add one.
    d->checks = {{"wall", 0, "Wall %1 mm", {"4.0"}}, {"strap", 2, "Strap near pad", {}}};
    // The second visit has no radiograph and a Risser of -1, so both forms of a record pass
    // through the follow-up section.
    d->visits = {visit("2026-01-10", "2026-01-10T10:00:00", "first fit", 30.0, 20.0, 7.0, 9.0, true, 1),
                 visit("2026-07-10", "2026-07-10T10:00:00", "six months", 27.5, 19.0, 6.0, 12.0, false, -1)};
    return d;
}

// The data is shared and not copied: a test that keeps its own pointer can change the data and
// call this again to build the next report. The names, notes and birth date are the strings the
// anonymisation test looks for.
sr::ScoliosisReportInput inputOf(std::shared_ptr<sc::ScoliosisReportData> data, Lang lang = Lang::English)
{
    sr::ScoliosisReportInput in;
    in.data = std::move(data);
    in.lang = lang;
    in.patient.fullName = QStringLiteral("Elif Test");
    in.patient.doctorName = QStringLiteral("Dr. Aksoy");
    in.patient.notes = QStringLiteral("brace since spring");
    in.patient.birthDate = QDate(2014, 5, 2);
    in.patient.evalDate = QDate(2026, 9, 1);
    return in;
}

} // namespace

// The edges do not all fall the same way. A Cobb angle of 10, 25, 40 or 50 already belongs to the
// higher band, whereas a kyphosis of 40 and a lordosis of 60 are still normal. Rounding before
// grading would break the 9.99 and 40.01 cases.
TEST(ScoliosisGrading, BandsAndTheirEdges)
{
    const report::ReportLocaleScope english(Lang::English);
    struct Case {
        sr::ReportGrade grade;
        const char* key;
        const char* cssClass;
    };
    const Case cases[] = {
        {sr::gradeCobb(9.99, Lang::English), "sco_grade_cobb_sub", "ok"},
        {sr::gradeCobb(10, Lang::English), "sco_grade_cobb_mild", "ok"},
        {sr::gradeCobb(25, Lang::English), "sco_grade_cobb_moderate", "warn"},
        {sr::gradeCobb(40, Lang::English), "sco_grade_cobb_severe", "bad"},
        {sr::gradeCobb(50, Lang::English), "sco_grade_cobb_very_severe", "bad"},
        {sr::gradeKyphosis(40, Lang::English), "sco_grade_kyph_normal", "ok"},
        {sr::gradeKyphosis(40.01, Lang::English), "sco_grade_kyph_hyper", "warn"},
        {sr::gradeLordosis(60, Lang::English), "sco_grade_lord_normal", "ok"},
        {sr::gradeAtr(7, Lang::English), "sco_grade_atr_significant", "bad"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.grade.text, en(c.key)) << c.key;
        EXPECT_EQ(c.grade.cssClass, c.cssClass) << c.key;
    }
    // Balance is judged by distance from zero: -20 is still balanced and -20.1 is not.
    EXPECT_EQ(sr::gradeCoronalBalance(-20, Lang::English).text, "Balanced (≤20 mm)");
    EXPECT_EQ(sr::gradeCoronalBalance(-20.1, Lang::English).cssClass, "warn");
    EXPECT_EQ(sr::gradeSva(-40, Lang::English).cssClass, "ok");
    EXPECT_EQ(sr::gradeRibHump(10, Lang::English).text, "Moderate (10–20 mm)");
    {
        // Only the printed limits change with the unit, the comparison stays in millimetres. 9.9
        // mm and the 10 mm limit both print as 0.39 in, yet 9.9 is graded mild and 10 moderate.
        const MeasurementUnit inches("in");
        EXPECT_EQ(sr::gradeRibHump(10, Lang::English).text, "Moderate (0.39–0.79 in)");
        EXPECT_EQ(sr::gradeRibHump(9.9, Lang::English).text, "Mild (<0.39 in)");
    }
    // A Cobb angle that could not be measured is no grade at all, not the last band.
    const sr::ReportGrade unknown = sr::gradeCobb(kNaN, Lang::English);
    // The grey is checked as well because the report page uses the same colour for its chip and
    // card border when the Cobb angle is missing.
    EXPECT_EQ(unknown.text, kDash);
    EXPECT_EQ(unknown.colour, "#94a3b8");
}

TEST(ScoliosisGrading, AdviceDirectionsAndClassTexts)
{
    const report::ReportLocaleScope english(Lang::English);
    sc::ScoliosisReportData d;
    d.indication.immature = true;
    // Risser stages end at 5, so a stored 7 has to print the text of stage 5.
    d.clinical.risser = 7;
    // 20 and 25 open their bands, while 45 still belongs to the band below surgery. 45.05 shows
    // that the choice is made on the exact angle and not on the one-decimal figure that is
    // printed.
    const std::pair<double, const char*> advice[] = {{19.99, "sco_advice_below_threshold"},
                                                     {20, "sco_advice_20_25_growing"},
                                                     {25, "sco_advice_25_45_growing"},
                                                     {45, "sco_advice_25_45_growing"},
                                                     {45.05, "sco_advice_surgical"}};
    for (const auto& [cobb, key] : advice) {
        d.indication.decisiveCobb = cobb;
        // Both values are handed over in one arg() call, so a percent sign inside the first could
        // not be taken for a placeholder by the second.
        const QString expected = en(key).arg(report::formatNumber1(cobb), en("sco_risser_5"));
        EXPECT_EQ(sr::treatmentAdvice(d, Lang::English), expected) << key;
    }
    // A negative Risser prints as a dash inside the sentence. The trunk rotation of 7.0 adds its
    // own sentence at the end of the advice.
    d.clinical.risser = -1;
    d.analysis.atrDeg = 7.0;
    d.indication.decisiveCobb = 30;
    const QString withAtr = sr::treatmentAdvice(d, Lang::English);
    EXPECT_TRUE(withAtr.contains("(25–45°) and —:")) << withAtr.toStdString();
    EXPECT_TRUE(withAtr.endsWith(en("sco_advice_atr_marked").arg("7.0")));

    // Eight sectors of 45 degrees are centred on the multiples of 45, with the lower edge
    // included: -22.5 is still right and 22.5 already right-front. Angles outside one turn wrap,
    // so 337.5 equals -22.5 and 720 equals 0. NaN falls back to right.
    const std::pair<double, const char*> directions[] = {{-22.5, "right"}, {22.5, "right-front"}, {-90, "back"},
                                                         {337.5, "right"}, {720, "right"},        {kNaN, "right"}};
    for (const auto& [angle, word] : directions)
        EXPECT_EQ(sr::directionText(angle, Lang::English), word) << angle;

    sc::CurveAnalysis a;
    a.mt.cobb = a.tl.cobb = 30.0;
    // largestCurve returns a reference into the analysis, hence the comparison of addresses. On
    // equal angles the order is mt, then tl, then pt, and a NaN angle is passed over.
    EXPECT_EQ(&sr::largestCurve(a), &a.mt);
    a.pt.cobb = 30.0;
    EXPECT_EQ(&sr::largestCurve(a), &a.mt);
    a.mt.cobb = kNaN;
    EXPECT_EQ(&sr::largestCurve(a), &a.tl);

    // With source 0 the curve prints as a dash even though its angle and levels are filled in.
    EXPECT_EQ(sr::curveValueText(curve(30, 5, 11, 8, true, 0), Lang::English), kDash);
    const QString xray = sr::curveValueText(curve(30, 5, 11, 8, true, 2), Lang::English);
    EXPECT_EQ(xray, "30.0° (T5–T11, apex T8, right convex) <span class=\"src rx\">X-RAY</span>");
    // A radiograph Cobb entered without its end vertebrae names no end vertebrae.
    sc::SpinalCurve noEnds = curve(28, 5, 11, 8, true, 2);
    noEnds.endsKnown = false;
    EXPECT_EQ(sr::curveValueText(noEnds, Lang::English),
              "28.0° (apex T8, right convex) <span class=\"src rx\">X-RAY</span>");
    EXPECT_EQ(sr::padDisplayName("scp_pad_thoracic", Lang::English), "Thoracic pressure pad");
    // With nothing after the prefix no text exists for the key, and the key itself comes back. A
    // name that does not start with the prefix is taken as typed text and escaped.
    EXPECT_EQ(sr::padDisplayName("scp_pad_", Lang::English), "sco_pad_");
    EXPECT_EQ(sr::padDisplayName("<script>", Lang::English), "&lt;script&gt;");
    EXPECT_EQ(sr::rigoTypeText(9, Lang::English), kDash);
    EXPECT_EQ(sr::materialName(5), kDash);

    sc::BraceIndication ind;
    // The first expectation holds without the menarche criterion having been set. A 2 there fails
    // the whole set, and so does a 0 for the Cobb criterion.
    ind.ageCriterion = ind.risserCriterion = ind.cobbCriterion = ind.treatmentCriterion = 1;
    EXPECT_TRUE(sr::allCriteriaMet(ind));
    ind.menarcheCriterion = 2;
    EXPECT_FALSE(sr::allCriteriaMet(ind));
    ind.menarcheCriterion = 0;
    ind.cobbCriterion = 0;
    EXPECT_FALSE(sr::allCriteriaMet(ind));
}

// A check about a built-in pad names it as the pads page lists it, in the report's language;
// a pad the clinician named keeps its name.
TEST(ScoliosisGrading, AValidationTextNamesThePadByItsDisplayName)
{
    // The argument is a pad key, not a finished name, so it has to be translated when the message
    // is built, in the language of the report.
    const sc::ValidationCheck custom{"pad_side", 3, "scv_pad_wrong_side", {"scp_pad_custom"}};
    for (const Lang lang : {Lang::English, Lang::Turkish, Lang::Italian}) {
        const QString text = sr::validationCheckMessage(custom, lang);
        EXPECT_TRUE(text.contains(sr::padDisplayName("scp_pad_custom", lang))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("scp_"))) << text.toStdString();
    }
    EXPECT_TRUE(sr::validationCheckMessage(custom, Lang::English).contains(QStringLiteral("Custom pad")));
    const sc::ValidationCheck named{"pad_side", 3, "scv_pad_wrong_side", {"Rib <left>"}};
    // The message is plain text with its angle brackets intact. Escaping happens where a section
    // writes it into the page, as the blocker check of the manufacturing plan shows.
    EXPECT_TRUE(sr::validationCheckMessage(named, Lang::English).contains(QStringLiteral("Rib <left>")));
}

TEST(ScoliosisGrading, ValidationArgumentsTakeTheReportDecimalPoint)
{
    const report::ReportLocaleScope turkish(Lang::Turkish);
    // Only an argument that is a number as a whole gets the decimal comma: 12.5 becomes 12,5,
    // whereas v1.2 stays, both as an argument and in the fixed text. The third argument has no
    // placeholder and is ignored.
    const sc::ValidationCheck check{"wall", 3, "Wall %1 mm below %2 at v1.2", {"12.5", "v1.2", "3"}};
    EXPECT_EQ(sr::validationCheckMessage(check, Lang::Turkish), "Wall 12,5 mm below v1.2 at v1.2");
    // %10 must be read as placeholder ten and not as %1 followed by 0. With two arguments there is
    // no tenth, so it stays as it is.
    const sc::ValidationCheck many{"x", 1, "%1-%10-%2", {"a", "b"}};
    EXPECT_EQ(sr::validationCheckMessage(many, Lang::Turkish), "a-%10-b");
    // The sign is taken from the value before rounding: 0.04 prints as +0,0, while an exact zero
    // has no sign.
    EXPECT_EQ(sr::signedNumber(0.04), "+0,0");
    EXPECT_EQ(sr::signedNumber(0.0), "0,0");
    EXPECT_EQ(sr::signedNumber(-1.26), "-1,3");
}

TEST(ScoliosisCharts, CoronalChartNeedsFourPointsAndMarksTheLabelledApex)
{
    sc::CurveAnalysis a;
    // One thoracic point gives C7, T1 and S1, three points and no chart. A second one makes four,
    // the least that is drawn.
    EXPECT_TRUE(sr::coronalSpineChart(straightSpine(1, 0), a, Lang::English).isEmpty());
    EXPECT_FALSE(sr::coronalSpineChart(straightSpine(2, 0), a, Lang::English).isEmpty());
    // With every point at z 600 the spine has no height to scale by, so an empty string is
    // expected instead of a drawing.
    sc::TorsoLandmarks flat = straightSpine(3, 0);
    for (auto& p : flat.thoracic)
        p[2] = 600.0;
    flat.sacrum[2] = 600.0;
    EXPECT_TRUE(sr::coronalSpineChart(flat, a, Lang::English).isEmpty());

    // A straight spine is one vertical line through X 125; labels only at the six named levels.
    const QString straight = sr::coronalSpineChart(straightSpine(), a, Lang::English);
    EXPECT_TRUE(straight.startsWith("<svg class=\"chart-svg\" viewBox=\"0 0 250.0 330.0\""));
    EXPECT_TRUE(straight.contains("<path d=\"M125.0 24.0 L125.0 "));
    EXPECT_EQ(straight.count("text-anchor=\"end\">"), 6);
    EXPECT_FALSE(straight.contains(">T5<"));

    // With 10 thoracic points T11 is not on the chart: no marker, even though position 11 is L1.
    sc::TorsoLandmarks ten = straightSpine(10, 5);
    a.mt = curve(32.0, 5, 11, 11, true, 1);
    EXPECT_FALSE(sr::coronalSpineChart(ten, a, Lang::English).contains("r=\"5.5\""));
    a.mt.apex = 8; // T8 sits at y 24 + 8 * 20 * s
    a.tl = curve(kNaN, 11, 16, 14, false, 1); // L2
    const QString marked = sr::coronalSpineChart(ten, a, Lang::English);
    // Sixteen steps of 20 mm fill 288 units, a scale of 0.9. T8 is at 24 + 8 * 18 = 168. L2 has
    // level index 14 but position 12, so it is at 24 + 12 * 18 = 240.
    const double s = 288.0 / (20.0 * 16);
    EXPECT_TRUE(marked.contains(QStringLiteral("<circle cx=\"125.0\" cy=\"%1\" r=\"5.5\" fill=\"none\" "
                                               "stroke=\"#dc2626\"")
                                    .arg(QString::number(24.0 + 8 * 20 * s, 'f', 1))))
        << marked.toStdString();
    EXPECT_TRUE(marked.contains(QStringLiteral("cy=\"%1\" r=\"5.5\" fill=\"none\" stroke=\"#c2410c\"")
                                    .arg(QString::number(24.0 + 12 * 20 * s, 'f', 1))));
    // The missing angle does not hide the marker: the apex is still named and the figure is
    // replaced by a dash.
    EXPECT_TRUE(marked.contains("TL/L apex L2 · —°"));

    // In Turkish the coordinates keep their point, the Cobb angle takes a comma.
    a.mt.cobb = 32.5;
    const report::ReportLocaleScope turkish(Lang::Turkish);
    const QString tr = sr::coronalSpineChart(straightSpine(), a, Lang::Turkish);
    EXPECT_TRUE(tr.contains("viewBox=\"0 0 250.0 330.0\""));
    EXPECT_TRUE(tr.contains("32,5°"));
    // Looks for a quoted attribute with a decimal comma. SVG does not read a comma as a decimal
    // point, so such a coordinate would spoil the drawing.
    EXPECT_FALSE(tr.contains(QRegularExpression("\"\\d+,\\d\"")));
}

TEST(ScoliosisCharts, SectionMapAndViews)
{
    // A copy of the data itself, so the contours can be replaced and later put back by copying
    // again.
    sc::ScoliosisReportData d = *designedBrace();
    // A brace cut in two at the apex (its front opening and a slot there): both halves drawn.
    d.braceContours = {{{-115.0, 75.0}, {-115.0, -75.0}, {-5.0, -75.0}}, {{5.0, -75.0}, {115.0, -75.0}, {115.0, 75.0}}};
    const QString halves = sr::apexSectionChart(d, Lang::English);
    // The blue stroke belongs to the brace, one path for each contour, so two halves give two.
    EXPECT_EQ(halves.count("stroke=\"#2563eb\""), 2) << halves.toStdString();
    d.braceContours.clear();
    const QString scanOnly = sr::apexSectionChart(d, Lang::English);
    EXPECT_TRUE(scanOnly.contains("stroke=\"#94a3b8\""));
    EXPECT_FALSE(scanOnly.contains("stroke=\"#2563eb\""));
    // Two points do not enclose a section, so the chart is left out.
    d.scanContour.resize(2);
    EXPECT_TRUE(sr::apexSectionChart(d, Lang::English).isEmpty());
    d.scanContour = {{0.0, 0.0}, {0.2, 0.0}, {0.2, 0.3}};
    d.braceContours.clear();
    // The section is 0.2 mm wide and is drawn 32.8 units wide, which is 164 units per millimetre,
    // centred on x 125. Without the lower limit on the span, the scale would grow without bound as
    // a section shrinks.
    EXPECT_TRUE(sr::apexSectionChart(d, Lang::English).contains("<path d=\"M108.6 124.6 L141.4 124.6"))
        << "a section within 1 mm is scaled as if it spanned 1 mm";

    // Column 0 of the output reads the front (grid column 3, 90..180) of the top row.
    d = *designedBrace();
    // The last of the eight values is column 3 of row 1. It must appear in the top left corner, so
    // the picture has the last grid row on top and starts at the front column.
    d.map.deviation.values = {0, 0, 0, 0, 0, 0, 0, -7.5f};
    const QString uri = sr::pressureMapImage(d);
    ASSERT_TRUE(uri.startsWith("data:image/png;base64,"));
    // 22 is the length of the data prefix checked just above; what follows is the Base64 text of
    // the PNG.
    const QImage map = QImage::fromData(QByteArray::fromBase64(uri.mid(22).toLatin1()), "PNG");
    // The 4 by 2 grid becomes 16 by 8 pixels, four pixels for a cell in each direction.
    ASSERT_EQ(map.size(), QSize(16, 8));
    const QRgb halfway = map.pixel(0, 0);
    EXPECT_EQ(qRed(halfway), 214);
    EXPECT_EQ(qGreen(halfway), 138);
    // The mixed blue is 137.5, which may end up as 137 or 138, hence the tolerance.
    EXPECT_NEAR(qBlue(halfway), 137.5, 0.6);
    // The neighbouring cell holds 0 and keeps the neutral colour up to its edge, so colours are
    // not blended between cells.
    EXPECT_EQ(map.pixel(4, 0), qRgb(219, 222, 227));
    d.map.deviation.values.pop_back();
    EXPECT_TRUE(sr::pressureMapImage(d).isEmpty()) << "a short grid is read past its end";
    d.map.deviation.values.push_back(float(kNaN));
    // The list is back to eight values, so it is the column count of zero alone that must be
    // refused here.
    d.map.deviation.columns = 0;
    EXPECT_TRUE(sr::pressureMapImage(d).isEmpty());

    QImage view(8, 8, QImage::Format_RGB32);
    view.fill(Qt::gray);
    // An empty caption falls back to the text of the key given to viewCell; a caption of its own
    // is used as typed, escaped. A view that is missing keeps its label under the placeholder, so
    // the grid of pictures has no unnamed gap.
    const std::vector<sc::ScoliosisReportView> views = {{"front", "", view}, {"back", "My <view>", view}};
    EXPECT_TRUE(sr::viewCell(views, "front", "sco_view_front", Lang::English).contains("mi-lbl\">Front (anterior)<"));
    EXPECT_TRUE(sr::viewCell(views, "back", "sco_view_back", Lang::English).contains("My &lt;view&gt;"));
    const QString missing = sr::viewCell(views, "left", "sco_view_left", Lang::English);
    EXPECT_TRUE(missing.contains("mi-placeholder\">View not available<"));
    EXPECT_TRUE(missing.contains("mi-lbl\">Left side<"));
}

TEST(ScoliosisSections, FollowUpChartAndTable)
{
    sc::ScoliosisReportData d = *designedBrace();
    // The date cannot be parsed, so the table shows the record's id in its place. The 37.2° is the
    // largest angle and takes the axis up to 40°.
    d.visits.push_back(visit("v3", "not a date", "", 37.2, 21.0, 6.5, 12.0, false, 2));
    const report::ReportLocaleScope italian(Lang::Italian);
    const QString chart = sr::followUpChart(d, Lang::Italian);
    EXPECT_TRUE(chart.contains(">40°</text>"));
    // The visits are spread evenly over the width, 298 units apart, whatever time lies between
    // them.
    for (const char* x : {"34.0,", "332.0,", "630.0,"})
        EXPECT_TRUE(chart.contains(x)) << x;
    EXPECT_TRUE(chart.contains("<circle cx=\"630.0\" cy=\"18.0\""));
    EXPECT_TRUE(chart.contains(">10/01/26<"));

    QString html;
    sr::appendFollowUpSection(html, d, false, Lang::Italian);
    // The (R) marks the angle of the first visit, which was recorded with a radiograph.
    EXPECT_TRUE(html.contains("<td>30,0° (R)</td>"));
    EXPECT_TRUE(html.contains("<td>v3</td>"));
    // 37.2 - 30.0 = +7.2; the 27.5 in between plays no part. The rib hump goes from 9.0 to 12.0 in
    // the same way.
    EXPECT_TRUE(html.contains("<b>+7,2°</b>")) << "the change compares the first and the last record";
    EXPECT_TRUE(html.contains("<b>+3,0 mm</b>"));
    EXPECT_TRUE(html.contains("first fit"));
    html.clear();
    sr::appendFollowUpSection(html, d, true, Lang::Italian);
    EXPECT_FALSE(html.contains("first fit")) << "visit notes stay out of an anonymised report";

    d.visits.resize(1);
    html.clear();
    sr::appendFollowUpSection(html, d, false, Lang::Italian);
    // A single visit is placed in the middle, (34 + 630) / 2 = 332, and there is nothing to
    // compare, so no change row is written.
    EXPECT_TRUE(html.contains("cx=\"332.0\""));
    EXPECT_FALSE(html.contains(en("sco_fu_change")) || html.contains("Variazione"));
}

TEST(ScoliosisSections, PadsTrimAndManufacturing)
{
    const report::ReportLocaleScope english(Lang::English);
    sc::ScoliosisReportData d = *designedBrace();
    QString html;
    sr::appendPadsSection(html, d, Lang::English);
    // T8 lies at 440 and T7 at 460: a pad at 450, halfway, takes the lower level index.
    EXPECT_TRUE(html.contains("<td>right-back · T8</td>")) << html.toStdString();
    EXPECT_TRUE(html.contains("<td>left-front · T7</td>"));
    EXPECT_TRUE(html.contains("<tr class=\"off\"><td class=\"metric-name\">Lumbar &lt;b&gt;</td>"));
    EXPECT_TRUE(html.contains("<td>left · " + kDash + "</td>")) << "a pad without a height has no level";
    EXPECT_TRUE(html.contains(">-10.0 mm<") && html.contains(">+5.0 mm<"));

    html.clear();
    sr::appendTrimSection(html, d, Lang::English);
    // The trochanter extension is on for the left side alone. The blank after the word belongs to
    // the expected text.
    EXPECT_TRUE(html.contains("<td>left </td>"));
    EXPECT_TRUE(html.contains("<td>80, 240 mm</td>"));
    {
        const MeasurementUnit inches("in");
        // Lengths are formatted while the section is written, so it has to be built anew inside
        // the unit scope: 80 and 240 mm become 3.15 and 9.45 in.
        html.clear();
        sr::appendTrimSection(html, d, Lang::English);
        EXPECT_TRUE(html.contains("<td>3.15, 9.45 in</td>"));
    }
    // Still reads the page built in inches above: a slot of 30 by 5 mm is 1.18 by 0.20 in.
    EXPECT_TRUE(html.contains("<td>3 straps · 6 slots · 1.18 × 0.20 in</td>")) << html.toStdString();
    {
        // With one strap, one slot and one hole the words have to be in the singular. The hole
        // count is looked for in the customisation section, not in the trim section.
        sc::ScoliosisReportData single = d;
        single.design.straps.count = 1;
        single.slotCount = 1;
        single.design.perforation.pattern = 1;
        single.holeCount = 1;
        html.clear();
        sr::appendTrimSection(html, single, Lang::English);
        EXPECT_TRUE(html.contains("<td>1 strap · 1 slot · 30 × 5.0 mm</td>")) << html.toStdString();
        html.clear();
        sr::appendCustomisationSection(html, single, Lang::English);
        EXPECT_TRUE(html.contains(" · 1 hole · ")) << html.toStdString();
    }

    html.clear();
    sr::appendProductionMetrics(html, d, Lang::English);
    EXPECT_TRUE(html.contains("edge 2.5 mm · check ≥ 3.0 mm")) << "the wall card names the check's threshold";
    // The surface card calls the shell one closed surface only when it is one closed piece.
    for (const auto& [closed, pieces, said] :
         {std::tuple{true, 1, "one closed surface"}, std::tuple{true, 14, "14 separate closed pieces"},
          std::tuple{false, 1, "open surface"}}) {
        sc::ScoliosisReportData shell = d;
        shell.metrics.closed = closed;
        shell.metrics.pieces = pieces;
        html.clear();
        sr::appendProductionMetrics(html, shell, Lang::English);
        EXPECT_TRUE(html.contains(QLatin1String(said))) << pieces << ": " << html.toStdString();
        // Holds in both directions: the phrase appears for a closed shell in one piece and is
        // absent for the other two.
        EXPECT_EQ(html.contains(QLatin1String("one closed surface")), closed && pieces == 1) << pieces;
    }
    // The solid model card counts the shell's triangles, never the scan's; none without a
    // current shell.
    d.metrics.triangleCount = 672608;
    html.clear();
    sr::appendProductionMetrics(html, d, Lang::English);
    EXPECT_TRUE(html.contains("672608 triangles")) << html.toStdString();
    EXPECT_FALSE(html.contains("240000 triangles")) << "the scan's triangles are the methodology's";
    d.shellIsCurrent = false;
    html.clear();
    sr::appendProductionMetrics(html, d, Lang::English);
    EXPECT_FALSE(html.contains(" triangles")) << "no shell, no count";
    d.shellIsCurrent = true;

    // Writes into a new string on each call, so the changes made to the data between calls do not
    // leave old text behind.
    const auto plan = [](const sc::ScoliosisReportData& data) {
        QString out;
        sr::appendManufacturingPlan(out, data, Lang::English);
        return out;
    };
    EXPECT_TRUE(plan(d).contains("700 × 600 mm"));
    // Without a mould plan the section says so. Direct printing is named only once the method is
    // set to 2, even though the plan is still missing then.
    d.plan.ok = false;
    const QString noMould = plan(d);
    EXPECT_TRUE(noMould.contains(en("sco_mfg_plan_missing")));
    EXPECT_FALSE(noMould.contains("Direct 3D printing"));
    d.design.shell.method = 2;
    EXPECT_TRUE(plan(d).contains("Direct 3D printing (MJF)"));

    // A design shown not ready names what blocks it, or says that nothing was recorded.
    d.designComputed = false;
    // The checks at this point have severities 0 and 2, and neither counts as a blocker. The
    // severity 3 check added next is named instead, with its markup escaped.
    EXPECT_TRUE(plan(d).contains(en("sco_mfg_blocker_unknown")));
    d.checks.push_back({"trim", 3, "Trim <line> crosses pad", {}});
    const QString blocked = plan(d);
    EXPECT_TRUE(blocked.contains("Trim &lt;line&gt; crosses pad"));
    EXPECT_FALSE(blocked.contains(en("sco_mfg_blocker_unknown")));
}

// The wall the report prints as the limit is the one the wall check applies: a PP wall of
// 2.9 mm is flagged against 3.0, a PA12 wall of 2.5 mm passes against 2.5; a snapshot without a
// scan names no limit.
TEST(ScoliosisSections, TheMinimumWallIsTheThresholdTheCheckUses)
{
    const report::ReportLocaleScope english(Lang::English);
    // The expected minimum and the expected verdict are listed separately, so the printed limit
    // and the check are compared with the same table and cannot drift apart unnoticed. A wall
    // exactly at its limit passes, as 3.0 and 2.5 show.
    struct Case {
        int material;
        double wall;
        const char* printedMinimum;
        bool flagged;
    };
    for (const Case c : {Case{0, 2.9, "3.0", true}, Case{1, 3.0, "3.0", false}, Case{2, 2.5, "2.5", false},
                         Case{3, 2.4, "2.5", true}, Case{4, 3.5, "3.0", false}}) {
        sc::ScoliosisReportData data;
        data.valid = true;
        data.design.valid = true;
        data.design.shell.material = std::uint8_t(c.material);
        data.design.shell.wall = c.wall;
        data.design.shell.edgeWall = c.wall;
        // The input holds plain pointers to the design and to this empty analysis, so both must
        // live until validation has returned.
        sc::CurveAnalysis analysis;
        sc::ValidationInput in;
        in.design = &data.design;
        in.analysis = &analysis;
        bool wallFlagged = false;
        // So bare a design may raise other checks too, so only the one with the id wall is looked
        // at.
        for (const sc::ValidationCheck& check : sc::validateBraceDesign(in).checks)
            wallFlagged = wallFlagged || check.id == "wall";
        EXPECT_EQ(wallFlagged, c.flagged) << c.material << " " << c.wall;
        QString html;
        sr::appendProductionMetrics(html, data, Lang::English);
        EXPECT_TRUE(html.contains(QStringLiteral("check ≥ %1 mm").arg(QLatin1String(c.printedMinimum))))
            << c.material << ": " << html.toStdString();
        // The same data marked as not valid stands for a snapshot without a scan: the figure after
        // "check" must disappear.
        data.valid = false;
        html.clear();
        sr::appendProductionMetrics(html, data, Lang::English);
        EXPECT_FALSE(html.contains(QStringLiteral("check ≥"))) << c.material;
    }
}

TEST(ScoliosisSections, DesignStepsAndChecksMostSevereFirst)
{
    sc::ScoliosisReportData d;
    // Entered as 0, 3, 2, 3 and expected as 3, 3, 2, 0. The two errors also have to keep the order
    // in which they were entered, so the sort must be stable.
    d.checks = {{"a", 0, "ok one", {}}, {"b", 3, "error one", {}}, {"c", 2, "warning", {}}, {"d", 3, "error two", {}}};
    QString html;
    sr::appendValidationSection(html, d, Lang::English);
    // The bracket after "warning" ties the search to the end of the message, so the same word
    // elsewhere in the markup is not found first.
    const int e1 = html.indexOf("error one"), e2 = html.indexOf("error two"), w = html.indexOf("warning<"),
              ok = html.indexOf("ok one");
    EXPECT_TRUE(e1 < e2 && e2 < w && w < ok) << html.toStdString();
    d.checks.clear();
    html.clear();
    sr::appendValidationSection(html, d, Lang::English);
    EXPECT_TRUE(html.contains("<td colspan=\"2\" class=\"ref\">—</td>"));

    html.clear();
    // A scan counts as loaded once it has cells. Together with the five flags below this completes
    // six steps, while Personalisation stays open because nothing in the data is customised.
    d.cellCount = 10;
    d.shellIsWorkingMesh = d.shellIsCurrent = d.aligned = d.analysis.valid = d.designComputed = true;
    sr::appendDesignProcess(html, d, Lang::English);
    EXPECT_EQ(html.count("step done"), 6);
    EXPECT_TRUE(html.contains("<div class=\"step \"><span class=\"dot\"></span>Personalisation"));
}

// Takes the whole page through its awkward cases in turn: missing angles, markup in typed fields,
// anonymising, and a brace without an analysis. The data is shared between the builds, so the
// changes add up from one to the next.
TEST(ScoliosisReportDocument, MissingCobbUserTextAndAnonymisation)
{
    auto data = designedBrace();
    data->analysis.mt.cobb = kNaN;
    data->analysis.pt.cobb = kNaN;
    data->analysis.tl.cobb = kNaN;
    // Emboss text, pad name, visit note, scan name and patient name each reach the page through a
    // section of their own, so each one carries its own markup.
    data->design.emboss.enabled = true;
    data->design.emboss.text = "<script>x</script>";
    data->design.emboss.letterHeight = 12.0;
    data->design.pads[0].name = "<script>pad</script>";
    data->visits[0].note = "<script>note</script>";
    data->scanFileName = "<script>scan.ply";
    sr::ScoliosisReportInput in = inputOf(data);
    in.patient.fullName = QStringLiteral("<script>alert(1)</script>");
    const QString html = sr::buildReportHtml(in);
    // With all three angles NaN there is no largest curve to grade, and the chip and card border
    // turn to the grey of an unknown grade.
    EXPECT_FALSE(html.contains(en("sco_grade_cobb_very_severe"))) << "a missing Cobb angle is not severe";
    EXPECT_TRUE(html.contains("<span class=\"chip\" style=\"background:#94a3b8\">—</span>"));
    EXPECT_TRUE(html.contains("style=\"border-top-color:#94a3b8\""));
    EXPECT_FALSE(html.contains("<script>"));
    EXPECT_TRUE(html.contains("&lt;script&gt;alert(1)"));
    EXPECT_TRUE(html.contains("&lt;script&gt;pad"));
    EXPECT_TRUE(html.contains("&lt;script&gt;note"));
    EXPECT_TRUE(html.startsWith("<!doctype html><html lang=\"en\">"));
    EXPECT_TRUE(html.endsWith("</body></html>"));

    // Anonymised: pseudonym, no physician, notes, scan name or visit notes.
    report::settings().setValue("report/anonymise", true);
    // A plain sentence replaces the markup, so that its absence can be tested by a simple search.
    data->visits[0].note = "visit note one";
    const QString anonymous = sr::buildReportHtml(inputOf(data));
    // The setting is stored for the application, so it is switched off right after the build and
    // before the checks.
    report::settings().setValue("report/anonymise", false);
    // The birth date is searched for as the report prints it. The scan name is searched for by its
    // ending, which is found with or without the markup before it.
    for (const char* hidden :
         {"Elif Test", "Dr. Aksoy", "brace since spring", "scan.ply", "visit note one", "02/05/2014"})
        EXPECT_FALSE(anonymous.contains(hidden)) << hidden;
    EXPECT_TRUE(anonymous.contains("Patient #"));

    // Without an analysis: not classified, no Lenke or Rigo type.
    data->analysis.valid = false;
    const QString unanalysed = sr::buildReportHtml(inputOf(data));
    EXPECT_TRUE(unanalysed.contains(en("sco_not_classified")));
    EXPECT_TRUE(unanalysed.contains(en("sco_spine_analysis_not_run")));
    EXPECT_FALSE(unanalysed.contains("Lenke 1 (Main Thoracic)"));
}

// The alignment line says what the alignment page said: a lean turned away is corrected, one
// left in the scan was measured.
TEST(ScoliosisReportDocument, TheAlignmentLineSaysWhetherTheTiltWasCorrectedOrMeasured)
{
    auto data = designedBrace();
    data->aligned = true;
    data->pelvicObliquityDeg = 2.4;
    data->trunkTiltDeg = 0.6;
    for (const bool corrected : {true, false}) {
        data->trunkTiltCorrected = corrected;
        const QString html = sr::buildReportHtml(inputOf(data));
        const QString said = en(corrected ? "sco_source_alignment_corrected" : "sco_source_alignment_tilt_measured")
                                 .arg(QStringLiteral("2.4"), QStringLiteral("0.6"));
        // Filled with the same figures as the expected sentence, so the two differ in wording
        // alone and a page holding both would fail.
        const QString other = en(corrected ? "sco_source_alignment_tilt_measured" : "sco_source_alignment_corrected")
                                  .arg(QStringLiteral("2.4"), QStringLiteral("0.6"));
        EXPECT_TRUE(html.contains(said)) << said.toStdString();
        EXPECT_FALSE(html.contains(other)) << other.toStdString();
    }
    // A correction the clinician confirmed is named with its figures, in the report's language.
    const QString confirmed = en("sco_source_confirmed_correction").section('%', 0, 0);
    EXPECT_FALSE(sr::buildReportHtml(inputOf(data)).contains(confirmed)) << "nothing confirmed, nothing said";
    data->confirmedDoubts.upsideDown = true;
    data->confirmedDoubts.obliquity = true;
    // Differs from the 2.4 measured above, so the sentence must take its figure from the confirmed
    // doubts. Two confirmed doubts are joined by a semicolon.
    data->confirmedDoubts.pelvicObliquityDeg = 74.9;
    const QString html = sr::buildReportHtml(inputOf(data));
    EXPECT_TRUE(html.contains(en("sco_source_confirmed_correction")
                                  .arg(en("sco_doubt_upside_down") + QStringLiteral("; ") +
                                       en("sco_doubt_obliquity").arg(QStringLiteral("74.9")))))
        << "the report says the analysis ran on a corrected body";
}

TEST(ScoliosisReportDocument, TurkishNumbersAndEmptyInput)
{
    const QString html = sr::buildReportHtml(inputOf(designedBrace(), Lang::Turkish));
    // Text figures follow the report language while the drawing coordinates in the next check keep
    // their point.
    EXPECT_TRUE(html.contains("<b>32,4°</b>"));
    EXPECT_TRUE(html.contains("viewBox=\"0 0 250.0 330.0\""));
    EXPECT_TRUE(html.contains("01.09.2026"));
    EXPECT_TRUE(html.contains("Risser 1 — hızlı büyüme dönemi · Sanders 3"));
    EXPECT_EQ(report::formatNumber1(1.5), "1.5") << "the number locale comes back after the build";

    // The sex as the record form stores it, printed in the report's language.
    for (const Lang lang : {Lang::Turkish, Lang::English}) {
        sr::ScoliosisReportInput female = inputOf(designedBrace(), lang);
        // The record stores the Turkish word whatever the language of the report, so it has to be
        // mapped to a text key and not printed as it is.
        female.patient.gender = QStringLiteral("Kadın");
        const QString printed = sr::buildReportHtml(female);
        EXPECT_TRUE(printed.contains(cranialreport::reportText(lang, "hcr_sex_female")));
        if (lang == Lang::English)
            EXPECT_FALSE(printed.contains(QStringLiteral("Kadın"))) << "no Turkish word in the English report";
    }

    // Rigo: type, then the clinician's choice; inches: reference limits converted.
    auto rigo = designedBrace();
    // The analysis holds 3 as well, so the words in brackets come from the override being set, not
    // from a difference between the two.
    rigo->clinical.rigoOverride = 3;
    {
        const MeasurementUnit inches("in");
        const QString html = sr::buildReportHtml(inputOf(rigo));
        EXPECT_TRUE(html.contains("<td>B1 (4-curve, double major) (clinician decision)</td>"));
        // The limits of 20, 40 and 10 mm convert to 0.79, 1.57 and 0.39 in.
        for (const char* limit : {"balanced ≤ 0.79 in", "normal |SVA| ≤ 1.57 in", "mild < 0.39 in"})
            EXPECT_TRUE(html.contains(QString::fromUtf8(limit))) << limit;
        // The coronal balance of -12 mm divided by 25.4 gives -0.47.
        EXPECT_TRUE(html.contains(">-0.47 in<")) << "lengths take two decimals in inches";
    }

    // The clinic stamp: none for a blank name without a logo; a logo alone has no name line.
    sr::ScoliosisReportInput clinic = inputOf(designedBrace());
    // A name of blanks counts as no name. The clinic still has none when the logo is added below,
    // so the stamp then holds the picture without a name line.
    clinic.patient.clinicName = QStringLiteral("   ");
    EXPECT_FALSE(sr::buildReportHtml(clinic).contains("<div class=\"clinic-logo-stamp\">"));
    // The folder is deleted with this object, so it must exist until the report that reads the
    // logo has been built.
    QTemporaryDir logoDir;
    QImage logo(4, 4, QImage::Format_RGB32);
    logo.fill(Qt::red);
    clinic.patient.clinicLogoPath = logoDir.filePath("logo.png");
    ASSERT_TRUE(logo.save(clinic.patient.clinicLogoPath));
    const QString stamped = sr::buildReportHtml(clinic);
    EXPECT_TRUE(stamped.contains("<div class=\"clinic-logo-stamp\"><img src=\"data:image/png;base64,"));
    EXPECT_FALSE(stamped.contains("clinic-logo-name\">"));

    // The data pointer is empty here, and the page must still come out whole, with notes in place
    // of the two landmark charts and of the pads.
    sr::ScoliosisReportInput empty;
    empty.lang = Lang::English;
    const QString blank = sr::buildReportHtml(empty);
    EXPECT_EQ(blank.count(en("sco_chart_no_landmarks")), 2);
    EXPECT_FALSE(blank.contains("chart-card map-card"));
    EXPECT_TRUE(blank.contains(en("sco_pads_none")));
}

// Fixes the order of the two refusals. With data and path both missing the message is about the
// data; the path is named only once the data is valid. A null error pointer must be accepted as
// well.
TEST(ScoliosisReportExport, RefusesDataBeforeThePath)
{
    sr::ScoliosisReportInput in;
    in.lang = Lang::English;
    QString error;
    EXPECT_FALSE(sr::exportReportPdf(in, QString(), &error));
    EXPECT_EQ(error, en("sco_err_data_not_ready"));
    auto data = designedBrace();
    // The brace is complete but marked as not valid, and is refused just like missing data even
    // though a path is given.
    data->valid = false;
    in.data = data;
    EXPECT_FALSE(sr::exportReportPdf(in, QStringLiteral("/tmp/x.pdf"), &error));
    EXPECT_EQ(error, en("sco_err_data_not_ready"));
    in.data = designedBrace();
    EXPECT_FALSE(sr::exportReportPdf(in, QString(), &error));
    EXPECT_EQ(error, en("sco_err_output_path_empty"));
    EXPECT_FALSE(sr::exportReportPdf(in, QString(), nullptr));
}

// The printed brace report in English and Turkish, with the training mark in a training case:
// it holds the Cobb angle and the wall thickness, and no key or unfilled placeholder.
TEST(ScoliosisReportExport, PrintsTheReportWithItsFigures)
{
    fendral::test::reportPrintingApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(120, 160, 200));
    // The interface language is set to Turkish while the reports come in two languages, so the
    // test can tell which of the two the watermark follows.
    fendral::core::Lang::setPublishedLanguage(QStringLiteral("tr"));
    for (const Lang lang : {Lang::English, Lang::Turkish}) {
        for (const bool training : {false, true}) {
            auto data = designedBrace();
            // A trunk-sized map: pressure on the right back, relief on the left front.
            sc::UnrolledGrid& map = data->map.deviation;
            map.columns = 72;
            map.rows = 30;
            map.values.clear();
            // One full sine wave around the trunk and half a wave from bottom to top. Column 18,
            // row 15 gives 15 mm and column 54, row 15 gives -15 mm, with values near zero at the
            // ends.
            for (int r = 0; r < map.rows; ++r)
                for (int c = 0; c < map.columns; ++c)
                    map.values.push_back(float(15.0 * std::sin(c * 2 * M_PI / 72) * std::sin(r * M_PI / 30)));
            fendral::tutorial::setTrainingMode(training);
            const QString pdf = dir.filePath(QStringLiteral("brace_%1_%2.pdf").arg(int(lang)).arg(training));
            sr::ScoliosisReportInput input = inputOf(data, lang);
            // The six ids the report looks for; an id without a picture would print the
            // placeholder instead.
            for (const char* id : {"front", "back", "right", "left", "pressure_back", "pressure_front"})
                input.views.push_back({id, "", image});
            QString error;
            const bool written = sr::exportReportPdf(input, pdf, &error);
            // The mode is global, so it is switched off before the result is asserted, as a failed
            // ASSERT leaves the test at once.
            fendral::tutorial::setTrainingMode(false);
            ASSERT_TRUE(written) << error.toStdString();
            EXPECT_GE(fendral::test::pdfPageCount(pdf), 4);
            const QString text = fendral::test::pdfRawText(pdf);
            const bool english = lang == Lang::English;
            EXPECT_TRUE(text.contains(english ? "32.4" : "32,4")) << text.toStdString();
            EXPECT_TRUE(text.contains(english ? "4.0 / 2.5 mm" : "4,0 / 2,5 mm"));
            EXPECT_TRUE(text.contains("Elif Test"));
            // A key left in the text means a missing translation, and %1 or %2 means that a value
            // was not filled in.
            EXPECT_FALSE(text.contains("sco_") || text.contains("%1") || text.contains("%2")) << text.toStdString();
            // The watermark speaks the UI language (Turkish here), whatever the report's language.
            EXPECT_EQ(text.contains(QString::fromUtf8("EĞİTİM")), training);
            EXPECT_FALSE(text.contains("TRAINING"));
            // Pictures for viewing, made from the pages without the mark. The exit code is not
            // looked at, so the test does not depend on pdftoppm succeeding.
            if (!training)
                QProcess::execute(
                    QStringLiteral("pdftoppm"),
                    {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf,
                     fendral::test::artifactDir() + QStringLiteral("/scoliosis-report-%1").arg(int(lang))});
        }
    }
    fendral::core::Lang::clearPublishedLanguage();
}

// Printed with more or fewer pads and visits, so the sections fall at other places on the
// pages: no page ends in a heading whose section begins on the next (a line of headings only,
// side by side in the layout), and every character of the page's text is printed, none lost
// to a missing glyph (pdftotext reads back what the PDF draws).
TEST(ScoliosisReportExport, NoPageEndsInAHeadingAndEveryCharacterIsPrinted)
{
    fendral::test::reportPrintingApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Layout {
        Lang lang;
        int pads;
        int visits;
    };
    // The numbers of pads and visits move the headings up and down the pages, and the three
    // languages do so too through the length of their texts.
    const Layout layouts[] = {{Lang::English, 1, 0},  {Lang::English, 4, 2}, {Lang::English, 8, 0},
                              {Lang::English, 12, 3}, {Lang::Turkish, 6, 1}, {Lang::Turkish, 10, 4},
                              {Lang::Italian, 3, 0},  {Lang::Italian, 14, 2}};
    for (const Layout& layout : layouts) {
        auto data = designedBrace();
        // Copied out first, because assign() must not be given a reference to an element of the
        // vector it is about to overwrite. The visit below is copied for the same reason.
        const sc::BracePad pad = data->design.pads[0];
        data->design.pads.assign(std::size_t(layout.pads), pad);
        // As many heights as pads, so each pad lies at T8 and no row falls back to a dash.
        data->padHeights.assign(std::size_t(layout.pads), 440.0);
        const sc::VisitRecord visit = data->visits[0];
        data->visits.assign(std::size_t(layout.visits), visit);
        const sr::ScoliosisReportInput input = inputOf(data, layout.lang);
        // Page and PDF come from the same input, so what is missing from one can be measured
        // against the other.
        const QString html = sr::buildReportHtml(input);
        const QString pdf = dir.filePath(
            QStringLiteral("brace_%1_%2_%3.pdf").arg(int(layout.lang)).arg(layout.pads).arg(layout.visits));
        QString error;
        ASSERT_TRUE(sr::exportReportPdf(input, pdf, &error)) << error.toStdString();
        const std::string which = QStringLiteral("language %1, %2 pads, %3 visits")
                                      .arg(int(layout.lang))
                                      .arg(layout.pads)
                                      .arg(layout.visits)
                                      .toStdString();

        // One unclosed block could shift what follows it in the layout, so the tags are counted
        // before the pages are judged.
        EXPECT_EQ(html.count(QStringLiteral("<div")), html.count(QStringLiteral("</div>"))) << which;
        // Makes sure that headings were found at all; with an empty list the next check would pass
        // without testing anything.
        ASSERT_GE(fendral::test::reportHeadings(html).size(), 8) << which;
        // Compared with an empty string and not with a count, so a failure prints the headings or
        // characters concerned.
        EXPECT_EQ(fendral::test::pagesEndingInAHeading(html, pdf).join(QLatin1Char('\n')).toStdString(), "") << which;
        const QString lost = fendral::test::charactersMissingFromPdf(html, pdf);
        EXPECT_EQ(lost.toStdString(), "") << which << ": characters of the page missing from the PDF";
    }
}

// Every brace report key the code names has its Turkish, English and Italian text.
TEST(ScoliosisReportTexts, EveryKeyTheCodeUsesHasItsThreeTexts)
{
    QFile file(QStringLiteral(":/src/resources/reports/report_scoliosis.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject raw = QJsonDocument::fromJson(file.readAll()).object();
    // Takes whole string literals that do not end in an underscore. A prefix such as "sco_pad_",
    // to which the code adds the rest, is thus left out; the finished keys are added by hand
    // below.
    static const QRegularExpression literal(QStringLiteral(R"re("(sco_[a-z0-9_]*[a-z0-9])")re"));
    QSet<QString> used;
    // Climbs from the test data folder to the source tree, so the sources have to be present where
    // the test runs.
    QDirIterator it(QDir::cleanPath(fendral::test::dataFile("../..")) + "/src/reports", {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile source(it.next());
        if (!source.open(QIODevice::ReadOnly))
            continue;
        auto matches = literal.globalMatch(QString::fromUtf8(source.readAll()));
        while (matches.hasNext())
            used.insert(matches.next().captured(1));
    }
    // The keys the code builds from a number or a pad name.
    for (int i = 0; i <= 7; ++i)
        used.insert(QStringLiteral("sco_dir_%1").arg(i));
    for (int i = 0; i <= 5; ++i)
        used.insert(QStringLiteral("sco_risser_%1").arg(i));
    for (const char* pad : {"thoracic", "dorsal_expansion", "ventral_counter", "ventral_expansion", "axillary_counter",
                            "lumbar", "lumbar_expansion", "pelvic_counter", "waist_left", "waist_right", "abdominal",
                            "breast_left", "breast_right", "custom"})
        used.insert(QStringLiteral("sco_pad_") + pad);
    // A wrong folder would give no files and no failures, so one key known to be in the sources is
    // required first.
    ASSERT_TRUE(used.contains("sco_err_data_not_ready")) << "the source scan found nothing";
    // A missing language or key reads as an empty string through value(), so it fails in the same
    // way as an empty text, and the message names both.
    for (const char* language : {"tr", "en", "it"})
        for (const QString& key : used)
            EXPECT_FALSE(raw.value(language).toObject().value(key).toString().isEmpty())
                << language << " lacks " << key.toStdString();
}
