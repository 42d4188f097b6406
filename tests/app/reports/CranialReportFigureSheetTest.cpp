// The report model over the real head measures (the application's filler of HeadMeasures),
// and one A4 sheet of every cranial report figure and chart for a generated head, printed
// through the report printer and rendered with pdftoppm so a person can look at it
// (test-artifacts/cranial-figure-sheet-1.png).

#include "app/bootstrap/ReportHeadMeasures.h"
#include "core/units/MeasurementFormat.h"
#include "geometry/head/SliceContourMetrics.h"
#include "reports/clinical/ReportPdf.h"
#include "reports/cranial/AgeCvaiCharts.h"
#include "reports/cranial/BandScale.h"
#include "reports/cranial/ContourFigures.h"
#include "reports/cranial/ReportCharts.h"
#include "reports/cranial/ReportModel.h"
#include "reports/cranial/SvgFragments.h"
#include "support/PlagiocephalicHead.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

using namespace fendral;
namespace cr = fendral::reports::cranialreport;
namespace cri = fendral::reports::cranialreport::internal;

namespace figure_sheet_test {

// Needed only by the test that prints; the two tests of the report model do not call it.
void startWebEngineApp()
{
    test::reportPrintingApp();
}

// The head slicer's rows at the given levels, measured like the slicer does.
QList<cr::ScanSlice> rowsAt(const vtkSmartPointer<vtkPolyData>& head, const QList<int>& levels)
{
    // The level serves both as the height to measure and as the row's id, which is why
    // findSlice(60) later finds the row measured at level 60. Rows keep the order of the levels
    // passed in.
    QList<cr::ScanSlice> rows;
    const cr::HeadMeasures measures = app::bootstrap::reportHeadMeasures();
    for (int level : levels)
        rows << cri::makeSliceRow(level, measures.sliceAt(head, level));
    return rows;
}

// Flattening is a fraction, so 0.15 stands for 15 %. The mesh must be set before the slices,
// because they are measured on it. No landmarks are filled in, which is what leaves a visit built
// from this input without an ear shift.
cr::ScanInput scan(double flattening, const QDate& date, const QString& label)
{
    cr::ScanInput input;
    input.mesh = test::plagiocephalicHead(60, 120, flattening, 3, true);
    input.label = label;
    input.scanDate = date;
    input.slices = rowsAt(input.mesh, {40, 60, 80, 100});
    return input;
}

// The name holds markup characters on purpose of coverage: text that reaches the page unescaped
// would break it. The birth date puts a scan of 2 May 2025 just under four months of age and one
// of 1 August just under seven.
cr::Demographics patient()
{
    cr::Demographics d;
    d.fullName = QStringLiteral("Test <&> Patient");
    d.birthDate = QDate(2025, 1, 10);
    d.gender = QStringLiteral("Kadın");
    d.evalDate = QDate(2025, 8, 1);
    return d;
}

// The title is plain text and is escaped here, while the body must already be finished markup.
// Both go through one arg() call, which replaces in a single pass, so a percent sequence inside
// the title or body is not taken for a placeholder.
QString figureCard(const QString& title, const QString& body)
{
    return QStringLiteral("<div class=\"fig\"><div class=\"fig-t\">%1</div>%2</div>").arg(cri::xmlEscape(title), body);
}

// Needs a comparison model in which both visits have their summary slice, since the two rows are
// dereferenced without a further test. The earlier visit comes first in each pair of series and
// takes colour 0 of 2, the later one colour 1.
QString sheetHtml(const cr::ScanReportModel& model, cr::Lang lang)
{
    // Has to stay a named object at the top of the function: it must be alive while the figures
    // below format their numbers.
    const core::measure::DecimalSeparatorScope separator(cr::decimalPoint(lang));
    const cr::SliceRow* current = model.current.findSlice(model.currentSummarySliceId);
    const cr::SliceRow* previous = model.previous.findSlice(model.previousSummarySliceId);
    QString body;

    cri::ContourFigure contour;
    contour.lines = {{previous->contour, cri::seriesColour(0, 2), 1.6, true, false},
                     {current->contour, cri::seriesColour(1, 2), 2.4, false, false}};
    // An index into the lines above: 1 is the current contour. Reordering the lines means changing
    // this too.
    contour.measuredIndex = 1;
    body += figureCard(QStringLiteral("Contour figure"), cri::contourFigureSvg(contour, lang));
    body +=
        figureCard(QStringLiteral("Mirror (SVG)"), cri::mirrorContourSvg(current->contour, model.current.mirror, lang));
    // The same contour and mirror result as the SVG card before it, drawn as an image, so the two
    // can be compared side by side. The data URI puts the picture inside the HTML, and the page
    // needs no extra file.
    body += figureCard(
        QStringLiteral("Mirror (raster)"),
        QStringLiteral("<img src=\"%1\" style=\"width:62mm\"/>")
            .arg(reports::report::imageDataUri(cri::mirrorFigureImage(current->contour, model.current.mirror, lang))));
    // The labels are handed over raw here, whereas the chart series below receive them already
    // escaped. The printing test searches the finished HTML for a raw label and so covers both
    // ways.
    body += figureCard(
        QStringLiteral("Slice overlay"),
        cri::sliceOverlaySvg({{previous->contour, cri::seriesColour(0, 2), false, false, model.previous.label},
                              {current->contour, cri::seriesColour(1, 2), false, true, model.current.label}},
                             lang));
    body += figureCard(QStringLiteral("Scales"),
                       cri::bandScaleHtml(cri::cvaiScaleBands(lang), 0, 15, current->cvai, true, previous->cvai) +
                           cri::bandScaleHtml(cri::cephalicIndexScaleBands(lang), 65, 100, current->cephalicIndex, true,
                                              previous->cephalicIndex));
    body +=
        figureCard(QStringLiteral("Age and CVAI"), cri::ageCvaiChartSvg(model.current.ageMonths, current->cvai, lang));
    // Points and ages run from the earlier visit to the later one.
    body +=
        figureCard(QStringLiteral("Trajectory"),
                   cri::ageCvaiTrajectorySvg(
                       {{model.previous.ageMonths, previous->cvai}, {model.current.ageMonths, current->cvai}}, lang) +
                       cri::ageTimelineSvg({model.previous.ageMonths, model.current.ageMonths}, lang, QString()));
    // The values of each series follow the order of the category names, front before back.
    QString charts =
        cri::barChartCardSvg(QStringLiteral("Volume split"), QString(), QStringLiteral("cm³"),
                             {QStringLiteral("Front"), QStringLiteral("Back")},
                             {{cri::xmlEscape(model.previous.label),
                               cri::seriesColour(0, 2),
                               {model.previous.volumes.frontVolumeCm3, model.previous.volumes.backVolumeCm3}},
                              {cri::xmlEscape(model.current.label),
                               cri::seriesColour(1, 2),
                               {model.current.volumes.frontVolumeCm3, model.current.volumes.backVolumeCm3}}},
                             lang);
    cri::SeriesChart cvai;
    cvai.title = QStringLiteral("CVAI by level");
    cvai.xIsLength = true;
    cvai.normalLow = 0.0;
    cvai.normalHigh = 3.5;
    cvai.minSpan = 5.0;
    // The x values of this chart are slice ids, so the summary slice's id marks its position
    // directly.
    cvai.highlightX = model.currentSummarySliceId;
    cvai.highlightLabel = QStringLiteral("max");
    // The value lists start empty and are filled in the loop below, which relies on previous being
    // series 0 and current series 1.
    cvai.series = {{cri::xmlEscape(model.previous.label), cri::seriesColour(0, 2), {}},
                   {cri::xmlEscape(model.current.label), cri::seriesColour(1, 2), {}}};
    // Each level adds one x and exactly one value to both series, which keeps the lists aligned. A
    // level found only in the current visit gives NaN in series 0 and its CVAI in series 1;
    // skipping it instead would shift the later values to the wrong level.
    for (int id : model.sliceIds) {
        cvai.xs << id;
        const cr::SliceRow* p = model.previous.findSlice(id);
        const cr::SliceRow* c = model.current.findSlice(id);
        cvai.series[0].values << (p ? p->cvai : qQNaN());
        cvai.series[1].values << (c ? c->cvai : qQNaN());
    }
    charts += cri::seriesChartSvg(cvai, lang);

    // The page margin is zero and the body's padding takes its place. Scale markers and labels are
    // positioned absolutely, so their tracks must stay position:relative. Larger gaps or chart
    // heights can push the sheet onto a second page, which the printing test rejects.
    const QString css = QStringLiteral(
        "@page{size:A4 portrait;margin:0}*{box-sizing:border-box;margin:0;padding:0}"
        "body{font-family:Arial,sans-serif;font-size:9px;color:#334155;padding:6mm}"
        ".sheet{display:grid;grid-template-columns:1fr 1fr 1fr;gap:3mm}.fig{border:1px solid #e2e8f0;padding:1.5mm}"
        ".fig-t,.chart-title{font-weight:800;text-transform:uppercase;font-size:8px;color:#0f172a}"
        ".cfig,.fig svg{width:100%;display:block}.cg{stroke:#eef2f7;stroke-width:1}.cd{fill:#64748b;font-family:Arial}"
        ".charts{display:grid;grid-template-columns:1fr 1fr;gap:3mm;margin-top:3mm}"
        ".chart-card{border:1px solid #e2e8f0;padding:1.5mm}.chart-svg{width:100%;height:52mm}"
        ".chart-legend{display:flex;gap:3mm;font-size:8px}.swatch{display:inline-block;width:3mm;height:3mm;"
        "margin-right:1mm}.bscale{margin:3mm 0 5mm}.btrack{position:relative;height:3mm}.btrack i{position:absolute;"
        "top:0;bottom:0}.btrack b{position:absolute;top:-1mm;width:1.2mm;height:5mm;background:#0f172a}"
        ".btrack b.prev{background:#94a3b8}.blabs{position:relative;height:6mm;font-size:7px}"
        ".blabs span{position:absolute;transform:translateX(-50%)}.blabs .bt{top:3mm}");
    // One arg() call again, so the percent signs in the style sheet and the figures stay as they
    // are.
    return QStringLiteral("<!DOCTYPE html><html lang=\"%1\"><head><meta charset=\"utf-8\"><style>%2</style></head>"
                          "<body><div class=\"sheet\">%3</div><div class=\"charts\">%4</div></body></html>")
        .arg(cr::htmlLang(lang), css, body, charts);
}

} // namespace figure_sheet_test

using namespace figure_sheet_test;

TEST(CranialReportModelOnHeads, RealMeasuresFillRowsPlaneVolumesAndEarShift)
{
    const cr::HeadMeasures measures = app::bootstrap::reportHeadMeasures();
    const cr::ScanInput input = scan(0.15, QDate(2025, 7, 1), QStringLiteral("T1"));
    const cr::ScanReportModel model = cr::buildAssessmentModel(measures, patient(), input);
    // scan() measures four levels, so fewer rows means one was dropped.
    ASSERT_GE(model.current.rows.size(), 4);
    for (const cr::SliceRow& row : model.current.rows)
        EXPECT_GT(row.contour.size(), 20u) << row.id;
    EXPECT_GT(model.current.maxPlaneSliceId, 0);
    ASSERT_TRUE(model.current.maxCircumferenceCm.has_value());
    // Measures level 60 directly on the same mesh, to show that the row carries the geometry's
    // perimeter unaltered.
    const geometry::head::SliceContourMetrics direct = geometry::head::measureSliceContourCached(input.mesh, 60);
    EXPECT_DOUBLE_EQ(model.current.findSlice(60)->circumferenceMm, direct.perimeter);
    ASSERT_TRUE(model.current.volumes.valid);
    // The head is open at its neck (z < 0 cut away): the flux volume counts the part above z = 0.
    EXPECT_GT(model.current.volumes.totalVolumeCm3, 1000.0);
    // With 600 cm³ in front and 500 cm³ behind the ratio is 1.2 and passes; an even head gives 1.0
    // and fails the next check.
    EXPECT_LT(model.current.volumes.frontBackVolumeRatio, 1.3);
    EXPECT_GT(model.current.volumes.frontBackVolumeRatio, 1.0); // the back is flattened
    EXPECT_FALSE(model.current.tpd.valid) << "no ears placed, no ear shift";
    ASSERT_TRUE(model.current.mirror.valid);
    EXPECT_TRUE(model.current.mirror.rightSide); // flattened at the back right
    EXPECT_FALSE(model.current.mirror.frontSide);
    EXPECT_GT(model.current.mirror.maxDiffMm, 3.0);
}

// The ear shift is the placed ears' front-back difference along the patient's anterior (from
// the ears' midpoint to the nasion): the right ear placed 1.4 mm ahead of the left reads 1.4 mm,
// right forward, however the scan lies, and the scan's turn does not change it.
TEST(CranialReportModelOnHeads, EarShiftIsThePlacedEarsDifferenceAlongThePatientsAnterior)
{
    const cr::HeadMeasures measures = app::bootstrap::reportHeadMeasures();
    const std::array<double, 3> left{-60.0, 0.0, 10.0};
    const std::array<double, 3> nasion{0.0, 80.0, 10.0};
    // The last case puts the right ear behind the left, so the sign is tested as well as the size.
    for (const auto& [turnDeg, rightAheadMm] : {std::pair<double, double>{0.0, 1.4}, {4.0, 1.4}, {-6.0, -2.5}}) {
        SCOPED_TRACE(turnDeg);
        cr::ScanInput input;
        input.mesh = test::plagiocephalicHead(60, 120, 0.0, 9, true);
        const double t = turnDeg * M_PI / 180.0;
        // Turns about the z axis, clockwise seen from above for a positive angle: at 4 degrees the
        // point (0, 80) moves to about (5.6, 79.8). Mesh and landmarks must both go through it, or
        // they would no longer belong together.
        const auto turn = [t](const std::array<double, 3>& p) {
            return std::array<double, 3>{p[0] * std::cos(t) + p[1] * std::sin(t),
                                         -p[0] * std::sin(t) + p[1] * std::cos(t), p[2]};
        };
        for (vtkIdType i = 0; i < input.mesh->GetNumberOfPoints(); ++i) {
            double p[3];
            input.mesh->GetPoint(i, p);
            const std::array<double, 3> q = turn({p[0], p[1], p[2]});
            input.mesh->GetPoints()->SetPoint(i, q[0], q[1], q[2]);
        }
        // SetPoint changes coordinates without marking the data as modified, so the mesh is
        // stamped by hand for whatever compares VTK modification times.
        input.mesh->Modified();
        // The nasion stays on the midline of the ears' midpoint: the ears' own difference shows.
        const double midY = rightAheadMm / 2.0;
        input.landmarks.known = true;
        input.landmarks.leftEar = turn(left);
        input.landmarks.rightEar = turn({60.0, rightAheadMm, 10.0});
        // For a lead of 1.4 mm the ears' midpoint lies at y = 0.7 and the nasion at y = 80.7, both
        // at x = 0. The anterior is then exactly the y axis before the turn, and the full 1.4 mm
        // is measured along it.
        input.landmarks.nasion = turn({0.0, nasion[1] + midY, 10.0});
        const cr::VisitModel visit = cr::buildVisitModel(measures, input, patient(), QDate(), false);
        ASSERT_TRUE(visit.tpd.valid);
        // The offset is a size without sign, and rightForward holds the direction: -2.5 reads as
        // 2.5 mm with rightForward false.
        EXPECT_NEAR(visit.tpd.offsetMm, std::abs(rightAheadMm), 1e-9);
        EXPECT_EQ(visit.tpd.rightForward, rightAheadMm > 0.0);
        // The angle does keep the sign. The ears are 120 mm apart across the head, so 1.4 mm gives
        // about 0.67 degrees and -2.5 mm about -1.19.
        EXPECT_NEAR(visit.tpd.angleDeg, std::atan2(rightAheadMm, 120.0) * 180.0 / M_PI, 1e-9);
    }
}

TEST(CranialReportFigureSheet, EveryFigureOnOnePrintedPage)
{
    startWebEngineApp();
    const cr::HeadMeasures measures = app::bootstrap::reportHeadMeasures();
    // The August scan is passed first, so the May scan comes out as the earlier one only if the
    // dates are really compared.
    const auto [earlier, later] = cr::orderByScanDate(scan(0.06, QDate(2025, 8, 1), QStringLiteral("T2 <now>")),
                                                      scan(0.15, QDate(2025, 5, 2), QStringLiteral("T1 & before")));
    const cr::ScanReportModel model = cr::buildComparisonModel(measures, patient(), earlier, later);
    // Both checks are fatal because sheetHtml dereferences the summary rows.
    ASSERT_TRUE(model.summarySliceShared);
    ASSERT_NE(model.current.findSlice(model.currentSummarySliceId), nullptr);
    EXPECT_EQ(model.previous.label, QStringLiteral("T1 & before"));
    EXPECT_EQ(cr::cvaiTrend(model), 2); // the flattening went from 15 % to 6 %

    const QString html = sheetHtml(model, cr::Lang::Turkish);
    // An escaped label reads "T1 &amp; before" and does not match, so a single unescaped use
    // anywhere on the sheet fails here.
    EXPECT_FALSE(html.contains(QStringLiteral("T1 & before")));
    const QString dir = test::artifactDir();
    QDir().mkpath(dir);
    const QString pdf = dir + QStringLiteral("/cranial-figure-sheet.pdf");
    // Without this, a PDF left by an earlier run could stand in for one that was not written.
    QFile::remove(pdf);
    QString error;
    ASSERT_TRUE(reports::report::renderHtmlToPdf(html, pdf, &error)) << error.toStdString();
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(60000));
    // The line break straight after the 1 matters: without it, 10 or 12 pages would match too.
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+1\\n")));
    const QString png = dir + QStringLiteral("/cranial-figure-sheet");
    // The last argument is a prefix, to which pdftoppm adds the page number and extension. At 80
    // dpi an A4 page is about 661 by 935 pixels, and the pixel counts below depend on that size.
    ASSERT_EQ(QProcess::execute(QStringLiteral("pdftoppm"),
                                {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), pdf, png}),
              0);
    QImage page(png + QStringLiteral("-1.png"));
    ASSERT_FALSE(page.isNull());
    // The teal of the current contour and the red of the mirror marker are on the page.
    int teal = 0, red = 0;
    // A pixel counts when all three channels lie within 30 of the target, which allows for some
    // edge smoothing. Against teal (15, 118, 110), a pixel of (40, 130, 125) counts, while one
    // blended halfway to white does not.
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            teal += std::abs(c.red() - 0x0f) < 30 && std::abs(c.green() - 0x76) < 30 && std::abs(c.blue() - 0x6e) < 30;
            red += std::abs(c.red() - 0xdc) < 30 && std::abs(c.green() - 0x26) < 30 && std::abs(c.blue() - 0x26) < 30;
        }
    }
    // The limits only show that the figures were drawn at all; the red one is lower because the
    // marker covers far less of the page than the contours.
    EXPECT_GT(teal, 500);
    EXPECT_GT(red, 20);
}
