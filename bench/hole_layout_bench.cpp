// The ventilation-hole layouts on a scan-like helmet dome of about a million triangles (noise,
// 40 small holes): the working-mesh preparation, the lattice and the spiral over the whole
// shell, and both inside one drawn region (every cell outside it an obstacle point). The
// layouts place their holes on the calling thread, as the preview does on the GUI thread; only
// the two cell locators are built on VTK's thread pool. The label prints both counts.

#include "ScanCorpus.h"
#include "tools/shellfeatures/holes/HoleLayout.h"
#include "tools/shellfeatures/holes/HoleLayoutSurface.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

struct HoleBenchShell {
    vtkSmartPointer<vtkPolyData> raw;
    vtkSmartPointer<vtkPolyData> mesh;
    std::unordered_set<vtkIdType> region;
    HoleBenchShell()
    {
        auto dome = corpus::openDome(95.0, 350, 1440); // 1,006,560 triangles
        corpus::addScanNoise(dome, 0.3, 0.1, 3u);
        raw = corpus::punchHoles(dome, {40, 2, 0}, 4u).mesh;
        mesh = triangulateWithNormals(raw);
        // A cap of 35 degrees around the front-top direction, like a region drawn on the forehead.
        const core::Vec3 axis = core::normalized({0.0, 1.0, 1.0});
        const double cosine = std::cos(35.0 * 3.14159265358979323846 / 180.0);
        for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
            const auto centroid = cellCentroid(mesh, c);
            if (centroid && core::dot(core::normalized(*centroid), axis) >= cosine) {
                region.insert(c);
            }
        }
    }
};

HoleBenchShell& holeBenchShell()
{
    static HoleBenchShell instance;
    return instance;
}

void holeBenchLabel(benchmark::State& state, std::size_t holes)
{
    state.counters["triangles"] = static_cast<double>(holeBenchShell().mesh->GetNumberOfCells());
    state.counters["holes"] = static_cast<double>(holes);
    state.SetLabel("threads: 1 (locator builds: " + std::to_string(vtkSMPTools::GetEstimatedNumberOfThreads()) +
                   " on " + vtkSMPTools::GetBackend() + ")");
}

void BM_HoleTriangulateWithNormals(benchmark::State& state)
{
    vtkPolyData* raw = holeBenchShell().raw;
    for (auto _ : state) {
        benchmark::DoNotOptimize(triangulateWithNormals(raw));
    }
    state.counters["triangles"] = static_cast<double>(holeBenchShell().mesh->GetNumberOfCells());
    state.SetLabel("threads: 1");
}
BENCHMARK(BM_HoleTriangulateWithNormals)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HoleLayout(benchmark::State& state)
{
    HoleBenchShell& shell = holeBenchShell();
    HsdHoleParams params;
    params.patternMode = static_cast<int>(state.range(0));
    const bool inRegion = state.range(1) != 0;
    std::size_t holes = 0;
    for (auto _ : state) {
        const auto layout = inRegion ? computeHoleLayout(shell.mesh, params, &shell.region, {shell.region})
                                     : computeHoleLayout(shell.mesh, params, nullptr, {});
        holes = layout.size();
        benchmark::DoNotOptimize(layout.data());
    }
    holeBenchLabel(state, holes);
}
BENCHMARK(BM_HoleLayout)
    ->ArgNames({"spiral", "region"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What one layout pays before placing anything (locators, open edges), then per query.
void BM_HoleLayoutSurfaceSetUp(benchmark::State& state)
{
    HoleBenchShell& shell = holeBenchShell();
    for (auto _ : state) {
        HoleLayoutSurface surface(shell.mesh, HsdHoleParams{}, nullptr);
        benchmark::DoNotOptimize(&surface);
    }
    holeBenchLabel(state, 0);
}
BENCHMARK(BM_HoleLayoutSurfaceSetUp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HoleLayoutQueries(benchmark::State& state)
{
    HoleBenchShell& shell = holeBenchShell();
    HoleLayoutSurface surface(shell.mesh, HsdHoleParams{}, nullptr);
    const bool clearance = state.range(0) != 0;
    std::vector<core::Vec3> points;
    for (vtkIdType c = 0; c < shell.mesh->GetNumberOfCells(); c += 997) {
        points.push_back(*cellCentroid(shell.mesh, c) * 1.01);
    }
    for (auto _ : state) {
        double sum = 0.0;
        for (const core::Vec3& p : points) {
            sum += clearance ? surface.clearanceAt(p) : static_cast<double>(surface.closestSurfacePoint(p)->cellId);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["queries"] = static_cast<double>(points.size());
    holeBenchLabel(state, 0);
}
BENCHMARK(BM_HoleLayoutQueries)->ArgNames({"clearance"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
