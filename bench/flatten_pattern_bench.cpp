// The flatten pipeline's geometry on a volumised helmet shell of about a million triangles:
// the inner wall extraction (its segment queries on one thread and on every thread of VTK's
// pool, same input and output), the point budget of 60,000 points, and the unwrap of a 60,000
// point noisy dome (the largest surface the pipeline unrolls) with 1 and with the page's
// default 40 iterations; the last two run on one thread. Last, how long the whole pipeline
// takes to stop once cancelled at several moments of a run on the million-triangle shell (the
// latest moment lets the run finish and draw its pattern).

// TBB (under VTK's thread pool) declares functions named emit, a word Qt makes a macro.
#define QT_NO_KEYWORDS
#include "ScanCorpus.h"
#include "geometry/shellfeatures/InnerSurface.h"
#include "geometry/shellfeatures/UnwrapSolver.h"
#include "tools/shellfeatures/flatten/FlattenPattern.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

using namespace fendral;
using namespace fendral::tools::shellfeatures;
using namespace fendral::geometry::shellfeatures;

namespace {

// Every thread of VTK's pool, taken before any benchmark narrows the pool.
const int kFlattenAllThreads = vtkSMPTools::GetEstimatedNumberOfThreads();

// Outer radius 100 mm, wall 6 mm: 2 x 1000 x 499 + 2 x 1000 = 1,000,000 triangles.
vtkSmartPointer<vtkPolyData> flattenBenchShell()
{
    static vtkSmartPointer<vtkPolyData> shell = [] {
        auto mesh = corpus::helmetShell(100.0, 94.0, 250, 1000);
        corpus::addScanNoise(mesh, 0.2, 0.03, 31);
        std::printf("shell: %lld triangles, %lld points; extraction threads: 1 and %d (vtkSMPTools, backend %s)\n",
                    static_cast<long long>(mesh->GetNumberOfPolys()), static_cast<long long>(mesh->GetNumberOfPoints()),
                    kFlattenAllThreads, vtkSMPTools::GetBackend());
        return mesh;
    }();
    return shell;
}

void BM_ExtractInnerSurface(benchmark::State& state)
{
    auto shell = flattenBenchShell();
    const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : kFlattenAllThreads;
    vtkIdType kept = 0;
    vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, [&] {
        for (auto _ : state) {
            const auto inner = extractInnerSurface(shell, 0.0);
            kept = inner.ok() ? inner.value->GetNumberOfCells() : -1;
            benchmark::DoNotOptimize(kept);
        }
    });
    state.counters["input_triangles"] = static_cast<double>(shell->GetNumberOfPolys());
    state.counters["kept_triangles"] = static_cast<double>(kept);
    state.counters["threads"] = threads;
}
// Arg 0: every thread of the pool.
BENCHMARK(BM_ExtractInnerSurface)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LimitPointCount(benchmark::State& state)
{
    static const auto inner = extractInnerSurface(flattenBenchShell(), 0.0);
    if (!inner.ok()) {
        state.SkipWithError("no inner wall");
        return;
    }
    vtkIdType points = 0;
    for (auto _ : state) {
        const auto limited = limitPointCount(inner.value, kFlattenPointBudget);
        points = limited.value->GetNumberOfPoints();
        benchmark::DoNotOptimize(points);
    }
    state.counters["input_points"] = static_cast<double>(inner.value->GetNumberOfPoints());
    state.counters["output_points"] = static_cast<double>(points);
    state.counters["threads"] = 1;
}
BENCHMARK(BM_LimitPointCount)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UnwrapSurface(benchmark::State& state)
{
    // 1 + 120 x 500 = 60,001 points.
    static vtkSmartPointer<vtkPolyData> dome = [] {
        auto mesh = corpus::openDome(94.0, 120, 500);
        corpus::addScanNoise(mesh, 0.2, 0.1, 32);
        return mesh;
    }();
    const int iterations = static_cast<int>(state.range(0));
    double mean = 0.0;
    double peak = 0.0;
    for (auto _ : state) {
        const UnwrapResult result = unwrapSurface(dome, iterations, nullptr);
        mean = result.meanDistortionPercent;
        peak = result.peakDistortionPercent;
        benchmark::DoNotOptimize(result.points.data());
    }
    state.counters["points"] = static_cast<double>(dome->GetNumberOfPoints());
    state.counters["mean_distortion_pct"] = mean;
    state.counters["peak_distortion_pct"] = peak;
    state.counters["threads"] = 1;
}
BENCHMARK(BM_UnwrapSurface)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(3);

// Arg: milliseconds after the start of the run when the cancel comes. The time measured is
// from the cancel to the pipeline's return; the counter says in which stage it came.
void BM_CancelLatency(benchmark::State& state)
{
    auto shell = flattenBenchShell();
    FlattenPatternRequest request;
    request.unwrapIterations = 200;
    std::string status;
    int stagePercent = 0;
    for (auto _ : state) {
        std::atomic<bool> cancel{false};
        std::atomic<int> percent{0};
        auto run = std::async(std::launch::async, [&] {
            return buildFlattenPattern(shell, request, &cancel, [&percent](int p) { percent.store(p); });
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
        const auto cancelled = std::chrono::steady_clock::now();
        cancel.store(true);
        const FlattenPatternResult result = run.get();
        const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - cancelled;
        state.SetIterationTime(waited.count());
        status = result.statusKey;
        stagePercent = percent.load();
    }
    state.counters["percent_at_cancel"] = stagePercent;
    state.counters["threads"] = kFlattenAllThreads;
    state.SetLabel(status);
}
BENCHMARK(BM_CancelLatency)
    ->Arg(300)
    ->Arg(1500)
    ->Arg(4000)
    ->Arg(8000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

// A run that is not cancelled draws the pattern with its texts, and Qt's text drawing needs a
// GUI application; the offscreen platform needs no display.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
