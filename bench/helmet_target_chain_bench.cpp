// The helmet target step on scan-like heads: the whole growth-shell chain (radial field,
// volume profile, mirror and CI steps, smoothing, transfer) at about 500 000 triangles, and the
// live preview at about 200 000 triangles with its 95th percentile over the runs. Beside each,
// the same horizontal sections taken with vtkCutter and vtkStripper (what a chain built on
// VTK's contouring would pay for its sections alone), on the same head and slice heights. Each
// runs once on one thread and once on vtkSMPTools' default count; every run prints both counts.
// The spectral target, which the chain tries when the growth shell declines, is timed alone on
// the same 500 000-triangle head with the chain's settings.

#include "BenchStatistics.h"
#include "PlagiocephalicHead.h"
#include "geometry/helmet/GrowthShell.h"
#include "geometry/helmet/HarmonicProfileTarget.h"
#include "geometry/helmet/HelmetTargetChain.h"

#include <benchmark/benchmark.h>

#include <vtkCutter.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>
#include <vtkStripper.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

vtkPolyData* chainHead()
{
    static const vtkSmartPointer<vtkPolyData> head = test::plagiocephalicHead(354, 708, 0.1, 23);
    return head;
}

vtkPolyData* previewHead()
{
    static const vtkSmartPointer<vtkPolyData> head = test::plagiocephalicHead(224, 448, 0.1, 23);
    return head;
}

int benchThreads(const benchmark::State& state)
{
    static const int defaultThreads = vtkSMPTools::GetEstimatedNumberOfThreads();
    return state.range(0) == 1 ? 1 : defaultThreads;
}

// The section heights the chain samples: every sliceStepMm through the head's band.
std::vector<double> sectionHeights(vtkPolyData* head, double stepMm)
{
    double bounds[6];
    head->GetBounds(bounds);
    const double low = bounds[4] + 0.12 * (bounds[5] - bounds[4]);
    const double high = bounds[4] + 0.96 * (bounds[5] - bounds[4]);
    std::vector<double> heights;
    for (double z = low; z <= high; z += stepMm) {
        heights.push_back(z);
    }
    return heights;
}

void BM_GrowthShellChain(benchmark::State& state)
{
    vtkPolyData* head = chainHead();
    const int threads = benchThreads(state);
    vtkSMPTools::Initialize(threads);
    GrowthShellParams params;
    GrowthShellResult last;
    for (auto _ : state) {
        last = buildGrowthShell(head, params);
        benchmark::DoNotOptimize(last.shell.Get());
    }
    std::printf(
        "growth shell chain: %lld triangles, threads %d (reference side: threads %d), CVAI %.2f -> %.2f, ok %d\n",
        static_cast<long long>(head->GetNumberOfPolys()), threads, threads, last.cvaiBefore, last.cvaiAfter,
        last.ok ? 1 : 0);
}
BENCHMARK(BM_GrowthShellChain)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LivePreviewP95(benchmark::State& state)
{
    vtkPolyData* head = previewHead();
    const int threads = benchThreads(state);
    vtkSMPTools::Initialize(threads);
    GrowthShellParams params;
    params.live = true;
    params.angularSamples = 64;
    // The target step keeps the scan's oriented normals between live requests on an unchanged
    // scan; the first request of a scan makes them.
    const bool kept = state.range(1) != 0;
    if (kept) {
        params.orientedScan = computeOrientedNormals(head);
    }
    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const GrowthShellResult result = buildGrowthShell(head, params);
        benchmark::DoNotOptimize(result.shell.Get());
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["p95_ms"] = bench::percentile(millis, 0.95);
    std::printf("live preview (%s): %lld triangles, threads %d, p95 %.1f ms over %zu runs\n",
                kept ? "scan normals kept" : "first request of a scan",
                static_cast<long long>(head->GetNumberOfPolys()), threads, bench::percentile(millis, 0.95),
                millis.size());
}
BENCHMARK(BM_LivePreviewP95)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_SpectralTargetStage(benchmark::State& state)
{
    vtkPolyData* head = chainHead();
    const int threads = benchThreads(state);
    vtkSMPTools::Initialize(threads);
    const SpectralTargetParams params = pipelineSpectralParams(HelmetTargetSettings{});
    SpectralTargetResult last;
    for (auto _ : state) {
        last = buildSpectralTarget(head, params);
        benchmark::DoNotOptimize(last.target.Get());
    }
    std::printf("spectral target stage: %lld triangles, threads %d, CVAI %.2f -> %.2f, ok %d\n",
                static_cast<long long>(head->GetNumberOfPolys()), threads, last.cvaiBefore, last.cvaiAfter,
                last.ok ? 1 : 0);
}
BENCHMARK(BM_SpectralTargetStage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference: the chain's sections (2 mm apart) cut with vtkCutter and joined into
// polylines with vtkStripper, nothing else.
void cutterSections(benchmark::State& state, vtkPolyData* head, double stepMm, const char* what)
{
    const int threads = benchThreads(state);
    vtkSMPTools::Initialize(threads);
    const std::vector<double> heights = sectionHeights(head, stepMm);
    std::vector<double> millis;
    vtkIdType lines = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        lines = 0;
        for (double z : heights) {
            vtkNew<vtkPlane> plane;
            plane->SetOrigin(0.0, 0.0, z);
            plane->SetNormal(0.0, 0.0, 1.0);
            vtkNew<vtkCutter> cutter;
            cutter->SetInputData(head);
            cutter->SetCutFunction(plane);
            vtkNew<vtkStripper> stripper;
            stripper->SetInputConnection(cutter->GetOutputPort());
            stripper->JoinContiguousSegmentsOn();
            stripper->Update();
            lines += stripper->GetOutput()->GetNumberOfLines();
        }
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["p95_ms"] = bench::percentile(millis, 0.95);
    std::printf(
        "%s: vtkCutter + vtkStripper, %zu sections of %lld triangles, threads %d, %lld polylines, p95 %.1f ms\n", what,
        heights.size(), static_cast<long long>(head->GetNumberOfPolys()), threads, static_cast<long long>(lines),
        bench::percentile(millis, 0.95));
}

void BM_CutterStripperChainSections(benchmark::State& state)
{
    cutterSections(state, chainHead(), 2.0, "chain sections");
}
BENCHMARK(BM_CutterStripperChainSections)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CutterStripperPreviewSections(benchmark::State& state)
{
    cutterSections(state, previewHead(), 2.0, "preview sections");
}
BENCHMARK(BM_CutterStripperPreviewSections)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
