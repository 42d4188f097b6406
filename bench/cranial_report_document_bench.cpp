// Building the clinician's comparison document (10 views, 18 photos, 12 levels) against
// printing an HTML of the same size: the build should cost under a tenth of the print.
//
// Threads: the document build runs on the calling thread alone (1); the print runs in Qt
// WebEngine's renderer and GPU processes, whose threads are not ours to count: the program
// prints the thread count of this process before and while printing.

#include "reports/clinical/ReportPdf.h"
#include "reports/cranial/ClinicalReport.h"
#include "reports/cranial/ContourFigures.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace cr = fendral::reports::cranialreport;
namespace cri = fendral::reports::cranialreport::internal;

namespace {

// Reads the kernel's own count for this process from Linux's /proc; the answer is -1 where that
// file can't be opened or has no "Threads:" line.
int processThreads()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// A photograph-like picture: gradients and noise, so JPEG has real work.
QImage picture(int w, int h, int seed)
{
    // RGB32 keeps each pixel in four bytes, which is what lets a scan line be written as an array
    // of QRgb.
    QImage image(w, h, QImage::Format_RGB32);
    // Seeded by the caller, so the same arguments give the same picture in every run.
    QRandomGenerator random(static_cast<quint32>(seed));
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = static_cast<int>(random.bounded(40));
            // The remainder keeps each channel within 0 to 255, so bright edges wrap to dark: at x
            // = 899 of 900 with n = 39, red is 254 + 39 = 293, stored as 37.
            line[x] = qRgb((x * 255 / w + n) % 256, (y * 255 / h + n) % 256, (128 + seed * 17 + n) % 256);
        }
    }
    return image;
}

// One level's measures. Lengths shrink with the scale; the two indices stay fixed because they are
// ratios that the scale cancels out of: 120 / 140 is 85.7 %, and 3 / 133 is about 2.3 %.
cr::SliceRow row(int id, double scale)
{
    cr::SliceRow r;
    r.id = id;
    r.apMm = 140.0 * scale;
    r.mlMm = 120.0 * scale;
    r.diagonal1Mm = 130.0 * scale;
    r.diagonal2Mm = 133.0 * scale;
    r.circumferenceMm = 410.0 * scale;
    r.cephalicIndex = 85.7;
    r.cvaMm = r.diagonal2Mm - r.diagonal1Mm;
    r.cvai = 2.3;
    r.hasQuadrants = true;
    r.slabVolumeMm3 = 100000.0;
    // The four quadrants add up to the slab volume of 100000 set above.
    r.quadrantVolumesMm3 = {25000.0, 24000.0, 26000.0, 25000.0};
    // One point per degree, ending at 359, so the first point is not repeated. The semi-axes 60
    // and 70 are half of mlMm and apMm.
    for (int i = 0; i < 360; ++i)
        r.contour.emplace_back(60.0 * scale * std::cos(i * M_PI / 180.0), 70.0 * scale * std::sin(i * M_PI / 180.0));
    return r;
}

// Built on the first call and then shared, so both benchmarks work from the same pictures and
// rows.
const cr::ScanReportModel& comparisonModel()
{
    static const cr::ScanReportModel model = [] {
        cr::ScanReportModel m;
        m.comparison = true;
        m.demographics.fullName = QStringLiteral("Bench Patient");
        m.previous.scanDate = QDate(2026, 1, 1);
        m.current.scanDate = QDate(2026, 3, 1);
        // Set by hand to agree with the two dates: 31 days of January and 28 of February.
        m.daysBetween = 59;
        for (cr::VisitModel* visit : {&m.previous, &m.current}) {
            visit->headHeightMm = 110.0;
            for (int i = 0; i < 12; ++i)
                visit->rows << row(10 + 8 * i, 1.0 - 0.03 * i);
            // Seeds run from 0 to 13 for the earlier visit and from 100 to 113 for the later one,
            // so no two pictures share a seed.
            int seed = visit == &m.current ? 100 : 0;
            for (const QString& key : {"top", "front", "back", "right", "left"})
                visit->views.insert(key, picture(900, 900, seed++));
            for (int p = 0; p < 9; ++p)
                visit->photos.insert(QStringLiteral("photo%1").arg(p), picture(1200, 900, seed++));
        }
        // The same formula as the rows' ids, 10 to 98 in steps of 8; the two must change together.
        for (int i = 0; i < 12; ++i)
            m.sliceIds << 10 + 8 * i;
        // The second level, 10 + 8 * 1, which both visits have.
        m.currentSummarySliceId = m.previousSummarySliceId = 18;
        return m;
    }();
    return model;
}

void BM_BuildComparisonDocument(benchmark::State& state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        const QString html = cr::renderClinicalReportHtml(comparisonModel(), cr::Lang::English);
        // Counted in UTF-8 bytes, as QString's own size counts UTF-16 units.
        bytes = html.toUtf8().size();
        benchmark::DoNotOptimize(html);
    }
    state.counters["html_bytes"] = static_cast<double>(bytes);
    state.counters["threads"] = 1;
}
BENCHMARK(BM_BuildComparisonDocument)->Unit(benchmark::kMillisecond)->Iterations(5);

// A plain document of about the same UTF-8 size: the same pictures, one after the other on
// bare pages, without the report's tables, charts and figures.
void BM_PrintPlainHtmlOfTheSameSize(benchmark::State& state)
{
    const cr::ScanReportModel& model = comparisonModel();
    // Rendered once before the loop, so the report's build is no part of the print's time.
    const qint64 target = cr::renderClinicalReportHtml(model, cr::Lang::English).toUtf8().size();
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>img{width:90mm}</style>"
                                  "</head><body><p>");
    for (const cr::VisitModel* visit : {&model.previous, &model.current}) {
        for (const QImage& image : visit->views)
            html += QStringLiteral("<img src=\"%1\">").arg(cri::jpegDataUri(image, 85));
        for (const QImage& image : visit->photos)
            html += QStringLiteral("<img src=\"%1\">").arg(cri::jpegDataUri(image, 85));
    }
    const QString words = QStringLiteral("plain text ");
    // The 30 leaves room for the 18 closing characters and one overshoot of the 11-character
    // filler: the text ends 2 to 12 characters short of the target. If the pictures alone reach
    // it, no filler is added.
    while (html.size() < target - 30)
        html += words;
    html += QStringLiteral("</p></body></html>");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("plain.pdf"));
    int during = 0;
    for (auto _ : state) {
        QString error;
        const bool ok = fendral::reports::report::renderHtmlToPdf(html, pdf, &error);
        // Keeps the highest count of the iterations; a failed reading of -1 never replaces the
        // starting 0.
        during = std::max(during, processThreads());
        if (!ok)
            state.SkipWithError(error.toUtf8().constData());
    }
    state.counters["html_bytes"] = static_cast<double>(html.toUtf8().size());
    state.counters["process_threads"] = during;
}
BENCHMARK(BM_PrintPlainHtmlOfTheSameSize)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

// Written out instead of BENCHMARK_MAIN because the print needs a QApplication that outlives the
// benchmarks.
int main(int argc, char** argv)
{
    // Both variables have to be in place before Qt WebEngine starts up.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // Qt takes this attribute into account only if it is set before the application object is
    // constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::printf("threads: document build 1 (the calling thread); print: Qt WebEngine processes (not counted), "
                "this process %d threads before printing\n",
                processThreads());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
