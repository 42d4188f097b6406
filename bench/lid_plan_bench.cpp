// The lid step on a helmet band of about a million triangles with fine noise and small holes:
// the whole "Create Locks" plan (automatic line, both locks, seam-cut test, section and seam
// pieces), its parts alone (one lock fitted, the section pieces), and one seam piece cut.
// The plan runs on the calling thread; only VTK's locator builds fan out over vtkSMPTools'
// threads, and the cut's refinement runs on the cutting service's own workers; each label
// prints the threads of its side.

// Before any Qt header: TBB, under vtkSMPTools, names a member "emit", which Qt defines away.
// clang-format off
#include <vtkSMPTools.h>
// clang-format on

#include "../tests/tools/shellfeatures/lid/LidTestMeshes.h"
#include "tools/shellfeatures/lid/LidLockParts.h"
#include "tools/shellfeatures/lid/LidPlan.h"
#include "tools/shellfeatures/lid/LidSeamCut.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <string>
#include <thread>

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

struct LidBenchBand {
    vtkSmartPointer<vtkPolyData> band;
    LidPreviewPlan plan; // computed once, for the parts benchmarks
    LidBenchBand()
    {
        test::LidBandShape shape;
        shape.around = 1440;
        shape.rows = 350; // 1,008,000 triangles before the holes
        // A designed shell, not a raw scan: at 0.2 mm rows, scan-sized noise would tilt every
        // triangle's normal and leave the lock no tangent plane to sit on.
        shape.noiseMm = 0.02;
        shape.holeEvery = 997;
        band = test::lidBand(shape);
        plan.mesh = band;
        computeLidPlan(plan);
    }
};

LidBenchBand& lidBenchBand()
{
    static LidBenchBand instance;
    return instance;
}

std::string lidLocatorThreads()
{
    return "threads: 1 (locator builds: " + std::to_string(vtkSMPTools::GetEstimatedNumberOfThreads()) + ")";
}

void BM_LidPlan(benchmark::State& state)
{
    vtkPolyData* band = lidBenchBand().band;
    std::string refusal;
    for (auto _ : state) {
        LidPreviewPlan plan;
        plan.mesh = band;
        computeLidPlan(plan);
        refusal = plan.ok ? "" : plan.statusKey;
        benchmark::DoNotOptimize(plan.seamPieces.size());
    }
    if (!refusal.empty()) {
        state.SkipWithError(("the plan was refused: " + refusal).c_str());
    }
    state.counters["triangles"] = static_cast<double>(band->GetNumberOfPolys());
    state.SetLabel(lidLocatorThreads());
}
BENCHMARK(BM_LidPlan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LidOneLockFitted(benchmark::State& state)
{
    const LidBenchBand& fixture = lidBenchBand();
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(fixture.band);
    locator->BuildLocator();
    for (auto _ : state) {
        const LidLockResult lock = buildLidLocks(fixture.plan.frame1, fixture.band, locator, 3.0);
        benchmark::DoNotOptimize(lock.ok);
    }
    state.SetLabel("threads: 1");
}
BENCHMARK(BM_LidOneLockFitted)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LidSeamPieces(benchmark::State& state)
{
    const LidBenchBand& fixture = lidBenchBand();
    for (auto _ : state) {
        const auto lines = planeSectionLines(fixture.band, fixture.plan.seamPoint, fixture.plan.seamNormal);
        const auto pieces = seamBandPieces(
            fixture.band, lines, [](const LidPoint&) { return false; }, 30.0);
        benchmark::DoNotOptimize(pieces.size());
    }
    state.SetLabel(lidLocatorThreads());
}
BENCHMARK(BM_LidSeamPieces)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LidSeamCutOnePiece(benchmark::State& state)
{
    const LidBenchBand& fixture = lidBenchBand();
    if (fixture.plan.seamPieces.empty()) {
        state.SkipWithError("no seam piece");
        return;
    }
    vtkIdType cells = 0;
    for (auto _ : state) {
        const auto cut =
            cutSeamLine(fixture.band, fixture.plan.seamPieces.front(), fixture.plan.request.cutWidthMm, {}, nullptr);
        cells = cut ? cut->GetNumberOfCells() : 0;
    }
    state.counters["resultTriangles"] = static_cast<double>(cells);
    // PatternCuttingService works on hardware threads - 1, at most 12.
    const int threads = std::min(12, std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1));
    state.SetLabel("threads: " + std::to_string(threads));
}
BENCHMARK(BM_LidSeamCutOnePiece)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
