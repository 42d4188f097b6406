// The follow-up report's payload over six head scans of 125k, 500k and 1M triangles with 5, 10
// and 20 slice levels each, every cache cold (meshes Modified() before each run), against the
// same number of distinct cuts made with vtkCutter + vtkStripper. The payload cuts each scan
// at each height at most once (counted: "cuts" and "repeated_cuts"); the goal is at most 1.2
// times the plain cuts. A second benchmark exports six scans with three 4032 x 3024 photos
// each to a PDF (goal: under 30 s).

#include "PlagiocephalicHead.h"
#include "ScanCorpus.h"
#include "app/bootstrap/ReportHeadMeasures.h"
#include "core/units/MeasurementFormat.h"
#include "reports/cranial/ReportSliceRows.h"
#include "reports/longitudinal/LongitudinalPayload.h"
#include "reports/longitudinal/LongitudinalReport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <vtkCutter.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStripper.h>

#include <cmath>
#include <cstdio>
#include <map>

using namespace fendral;
namespace lg = fendral::reports::longitudinal;

namespace {

// With two triangles per quad and twice as many segments as bands, a grid has 4 * bands * bands
// triangles, hence the square root. For 125000 triangles that is 177 bands, so 178 rings and 354
// segments, about 125316 triangles; the size is only approximate.
std::pair<int, int> ringsAndSegments(int triangles)
{
    const int bands = static_cast<int>(std::lround(std::sqrt(triangles / 4.0)));
    return {bands + 1, 2 * bands};
}

// Six scans of one size, each a little less flattened than the one before.
const QList<vtkSmartPointer<vtkPolyData>>& sixHeads(int triangles)
{
    // Keyed by the requested triangle count and kept for the whole run, so benchmarks of one size
    // share the same six meshes. References into a std::map survive later insertions, which keeps
    // a returned list valid when another size is built.
    static std::map<int, QList<vtkSmartPointer<vtkPolyData>>> cache;
    auto& heads = cache[triangles];
    if (heads.isEmpty()) {
        const auto [rings, segments] = ringsAndSegments(triangles);
        for (int i = 0; i < 6; ++i)
            heads << test::plagiocephalicHead(rings, segments, 0.14 - 0.015 * i, 11 + i);
        std::printf("six heads of %lld triangles\n", static_cast<long long>(heads[0]->GetNumberOfCells()));
    }
    return heads;
}

// Integer division sets the step: 5 levels are 12 mm apart (40 to 88), 10 are 6 apart (40 to 94)
// and 20 are 3 apart (40 to 97). A count above 60 would give a step of 0 and repeat one height.
QList<int> levels(int count)
{
    QList<int> out;
    for (int k = 0; k < count; ++k)
        out << 40 + k * (60 / count);
    return out;
}

lg::CranialLongitudinalReportSnapshot snapshotOf(int triangles, int levelCount, bool withPhotos)
{
    lg::CranialLongitudinalReportSnapshot snapshot;
    const auto& heads = sixHeads(triangles);
    for (int i = 0; i < 6; ++i) {
        lg::CranialLongitudinalScanSnapshot scan;
        scan.label = QStringLiteral("T%1").arg(i + 1);
        scan.scanDate = QDate(2025, 1, 1).addDays(30 * i);
        scan.dateSource = lg::DateOwn;
        scan.ageMonths = 3.0 + i;
        scan.mesh = heads[i];
        scan.frankfurtAligned = true;
        for (int level : levels(levelCount)) {
            // The row figures are fixed numbers, not measured on the mesh, and are the same at
            // each level of a scan.
            core::HeadSlicerSliceRow row;
            row.nominalMm = level;
            row.ap = 170;
            row.ml = 140;
            row.diagonal1 = 160 + i;
            row.diagonal2 = 150;
            row.circumference = 480 + i;
            scan.sliceRows << row;
        }
        if (withPhotos) {
            // The three entries are copies of one QImage and share its pixels, so a scan holds one
            // buffer of 4032 x 3024 x 4 bytes, about 49 MB, rather than three.
            QImage photo(4032, 3024, QImage::Format_RGB32);
            photo.fill(QColor(180, 140, 120));
            for (const char* name : {"front", "left", "right"})
                scan.photoImages.insert(QString::fromLatin1(name), photo);
        }
        snapshot.scans << scan;
    }
    snapshot.autoMaxRow = snapshot.scans.last().sliceRows.first();
    return snapshot;
}

void BM_FollowUpPayload(benchmark::State& state)
{
    const int triangles = static_cast<int>(state.range(0));
    const int levelCount = static_cast<int>(state.range(1));
    const reports::cranialreport::HeadMeasures app = app::bootstrap::reportHeadMeasures();
    std::map<std::pair<vtkPolyData*, int>, int> cuts;
    reports::cranialreport::HeadMeasures counted = app;
    // Counts each request by mesh and height, then passes it to app, which keeps the original
    // sliceAt; calling through counted here would recurse without end. The lambda holds app and
    // cuts by reference, so both must outlive its use, and the map has no lock, so calls must come
    // from one thread.
    counted.sliceAt = [&](const vtkSmartPointer<vtkPolyData>& mesh, int h) {
        ++cuts[{mesh.Get(), h}];
        return app.sliceAt(mesh, h);
    };
    const lg::CranialLongitudinalReportSnapshot snapshot = snapshotOf(triangles, levelCount, false);
    core::measure::DecimalSeparatorScope separator(QStringLiteral("."));
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& scan : snapshot.scans)
            scan.mesh->Modified();
        // Makes the counters describe the last run alone. Without it the second run would bring
        // every cut to at least 2 and report them all as repeated.
        cuts.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(lg::buildLongitudinalPayload(counted, {}, snapshot, lg::Lang::English));
    }
    // Counts the mesh and height pairs cut more than once, not the surplus cuts: a pair cut three
    // times adds 1.
    int repeated = 0;
    for (const auto& entry : cuts)
        repeated += entry.second > 1 ? 1 : 0;
    state.counters["cuts"] = static_cast<double>(cuts.size());
    state.counters["repeated_cuts"] = repeated;
}
BENCHMARK(BM_FollowUpPayload)
    ->ArgsProduct({{125000, 500000, 1000000}, {5, 10, 20}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The same distinct cuts as the payload makes (each level, and the low cut of the ear-shift
// width, of each scan), each a vtkCutter and vtkStripper run.
void BM_PlainCutsOfTheSameCount(benchmark::State& state)
{
    const int triangles = static_cast<int>(state.range(0));
    const int levelCount = static_cast<int>(state.range(1));
    const auto& heads = sixHeads(triangles);
    for (auto _ : state) {
        for (vtkPolyData* head : heads) {
            double bounds[6];
            head->GetBounds(bounds);
            QList<int> heights = levels(levelCount);
            // With the top of the head at z = 120 the extra cut lies at 18 mm; for a top below
            // about 53 mm the floor of 8 takes over. It stays under the lowest level, 40, until
            // the top reaches about 263 mm, so up to there it duplicates no level.
            heights << static_cast<int>(std::lround(std::max(8.0, 0.15 * bounds[5])));
            for (int h : heights) {
                auto plane = vtkSmartPointer<vtkPlane>::New();
                plane->SetOrigin(0, 0, h);
                plane->SetNormal(0, 0, 1);
                auto cutter = vtkSmartPointer<vtkCutter>::New();
                cutter->SetInputData(head);
                cutter->SetCutFunction(plane);
                auto stripper = vtkSmartPointer<vtkStripper>::New();
                stripper->SetInputConnection(cutter->GetOutputPort());
                stripper->Update();
                benchmark::DoNotOptimize(stripper->GetOutput()->GetNumberOfPoints());
            }
        }
    }
    // Computed, not counted: 5 levels give 6 * (5 + 1) = 36 cuts.
    state.counters["cuts"] = 6.0 * (levelCount + 1);
}
BENCHMARK(BM_PlainCutsOfTheSameCount)
    ->ArgsProduct({{125000, 500000, 1000000}, {5, 10, 20}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_SixScanExportWithPhotos(benchmark::State& state)
{
    const reports::cranialreport::HeadMeasures measures = app::bootstrap::reportHeadMeasures();
    const lg::CranialLongitudinalReportSnapshot snapshot = snapshotOf(125000, 10, true);
    const QString pdf = QDir::tempPath() + QStringLiteral("/fendral_followup_bench.pdf");
    for (auto _ : state) {
        QString error;
        if (!lg::writeLongitudinalReportPdf(measures, {}, snapshot, pdf, &error, lg::Lang::English, true))
            state.SkipWithError(error.toUtf8().constData());
    }
    QFile::remove(pdf);
}
BENCHMARK(BM_SixScanExportWithPhotos)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Qt WebEngine reads both variables when it starts, and the context sharing attribute has to
    // be set before the application object exists, so these three calls come ahead of
    // QApplication.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::printf("threads: payload 1 (the calling thread; the slice cuts run on it), plain cuts 1 (serial); "
                "export: printing in Qt WebEngine's processes\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
