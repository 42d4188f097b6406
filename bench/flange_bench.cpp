// The flange tool's work on noisy open limb shells of about 125 thousand to 1 million
// triangles, single-threaded: what "Select Edges" does (copy, loop search, normals), one live
// preview rebuild (runs and sheets, with the surface normals kept from the selection, as
// the handler does) and the apply (runs, solids and the merge into the shell). The loop
// search and the merge are linear in the shell; the preview grows with the rim only.

#include "ScanCorpus.h"
#include "tools/limb/flange/FlangeAssembly.h"
#include "tools/limb/flange/FlangeEdgeSelection.h"
#include "tools/limb/flange/FlangeSolid.h"

#include <benchmark/benchmark.h>

#include <vtkDataArray.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

using namespace fendral;
using namespace fendral::tools::flange;

namespace {

constexpr int kSides = 500;

vtkSmartPointer<vtkPolyData> limbShell(std::int64_t triangles)
{
    const int rings = static_cast<int>(triangles / (2 * kSides)) + 1;
    vtkSmartPointer<vtkPolyData> shell = corpus::openCylinder(45.0, 0.5 * rings, rings, kSides);
    corpus::addScanNoise(shell, 0.2, 0.2, 17);
    return shell;
}

FlangeEdgeSelector selectedOn(vtkPolyData* shell)
{
    FlangeEdgeSelector selector;
    selector.mesh = shell;
    selector.selectLoop();
    return selector;
}

void BM_FlangeSelectEdges(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> shell = limbShell(state.range(0));
    // What "Select Edges" does on the GUI thread: a working copy, the loop search and the
    // surface normals the preview reads.
    for (auto _ : state) {
        auto working = vtkSmartPointer<vtkPolyData>::New();
        working->DeepCopy(shell);
        FlangeEdgeSelector selector = selectedOn(working);
        vtkSmartPointer<vtkDataArray> normals = flangeSurfaceNormals(working);
        benchmark::DoNotOptimize(selector.loopPointIds.data());
        benchmark::DoNotOptimize(normals.Get());
    }
    state.counters["threads"] = 1;
    state.SetComplexityN(shell->GetNumberOfCells());
}

void BM_FlangePreviewRebuild(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> shell = limbShell(state.range(0));
    const FlangeEdgeSelector selector = selectedOn(shell);
    vtkSmartPointer<vtkDataArray> normals = flangeSurfaceNormals(shell);
    for (auto _ : state) {
        const std::vector<RunExtraction> runs =
            extractRuns(shell, selector.loopPointIds, selector.angleMaps, {}, normals);
        const std::vector<FlangeRunPiece> pieces = buildRunGeometries(runs, workspace::FlangeProfileConfig{}, false);
        benchmark::DoNotOptimize(pieces.data());
    }
    state.counters["threads"] = 1;
    state.counters["rim_points"] = static_cast<double>(selector.loopPointIds.size());
}

void BM_FlangeApply(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> shell = limbShell(state.range(0));
    const FlangeEdgeSelector selector = selectedOn(shell);
    FlangeApplyInput input;
    input.loopPointIds = selector.loopPointIds;
    input.angleMaps = selector.angleMaps;
    for (auto _ : state) {
        vtkSmartPointer<vtkPolyData> merged = mergeFlangeIntoShell(shell, buildFlangePieces(shell, input));
        benchmark::DoNotOptimize(merged.Get());
    }
    state.counters["threads"] = 1;
    state.SetComplexityN(shell->GetNumberOfCells());
}

} // namespace

BENCHMARK(BM_FlangeSelectEdges)
    ->RangeMultiplier(2)
    ->Range(1 << 17, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_FlangePreviewRebuild)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlangeApply)->RangeMultiplier(2)->Range(1 << 17, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
