// The import's shell analysis on triangle soups as conversions leave them (every triangle on
// three points of its own, so every triangle is a shell): 20,000 triangles (goal: within 1 s)
// and 1,000,000 (goal: within 10 s). Like with like: our shell labelling against VTK's
// connectivity filter finding all regions of the same soup. Then the self-intersection test
// on a million triangles whose points all lie at one place, against the same number of
// separate triangles, and the shell analysis of that pile. Prints times and the thread count
// of each side.
#include "mesh/repair/SelfIntersectionTest.h"
#include "mesh/repair/ShellAnalysis.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

using namespace fendral;

namespace {

// count triangles on a square grid, each on three points of its own; with collapsed, all
// points at one place instead.
vtkSmartPointer<vtkPolyData> triangleSoup(vtkIdType count, bool collapsed = false)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Sizing the array first matters, because SetPoint below writes by index and does not grow it.
    points->SetNumberOfPoints(3 * count);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateExact(count, 3 * count);
    // Rounding up gives enough columns for a near-square grid. For 20,000 the root is about 141.4,
    // so a row holds 142 and the last triangle, 19,999, lands in row 140, column 119.
    const auto perRow = static_cast<vtkIdType>(std::ceil(std::sqrt(static_cast<double>(count))));
    for (vtkIdType t = 0; t < count; ++t) {
        // Cells are 2 apart and the legs are 1 long, so neighbours keep a gap and never touch.
        // Triangle 143 of 20,000 starts at (2, 2).
        const double x = collapsed ? 7.0 : 2.0 * static_cast<double>(t % perRow);
        const double y = collapsed ? 7.0 : 2.0 * static_cast<double>(t / perRow);
        // A zero step puts all three corners on (7, 7, 0), which leaves a triangle without area.
        const double step = collapsed ? 0.0 : 1.0;
        points->SetPoint(3 * t, x, y, 0.0);
        points->SetPoint(3 * t + 1, x + step, y, 0.0);
        points->SetPoint(3 * t + 2, x, y + step, 0.0);
        // The ids stay distinct even when collapsed. Triangles then coincide by position only and
        // share no point id.
        const vtkIdType ids[3] = {3 * t, 3 * t + 1, 3 * t + 2};
        polys->InsertNextCell(3, ids);
    }
    auto soup = vtkSmartPointer<vtkPolyData>::New();
    soup->SetPoints(points);
    soup->SetPolys(polys);
    return soup;
}

// Both soups are built on the first call, whichever count is asked for, and the statics keep
// ownership of the returned pointer. Any count other than 20,000 gets the million-triangle soup.
vtkPolyData* soupOf(vtkIdType count)
{
    static const vtkSmartPointer<vtkPolyData> small = triangleSoup(20000);
    static const vtkSmartPointer<vtkPolyData> large = triangleSoup(1000000);
    return count == 20000 ? small.Get() : large.Get();
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ourAnalysis(vtkPolyData* soup, std::int32_t& shells)
{
    return secondsOf([&] { shells = mesh::analyzeShells(soup).shellCount; });
}

// Times the labelling without the rest of the analysis, since that is the part comparable with the
// connectivity filter.
double ourLabelling(vtkPolyData* soup, std::int32_t& shells)
{
    return secondsOf([&] { shells = mesh::labelShells(soup).shellCount; });
}

double vtkConnectivity(vtkPolyData* soup, int& regions)
{
    return secondsOf([&] {
        // A fresh filter for each run, because a VTK filter whose input and settings are unchanged
        // does not execute again on Update. Its setup is therefore part of the measured time.
        auto filter = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
        filter->SetInputData(soup);
        filter->SetExtractionModeToAllRegions();
        filter->Update();
        regions = filter->GetNumberOfExtractedRegions();
    });
}

void BM_OurShellAnalysis(benchmark::State& state)
{
    std::int32_t shells = 0;
    for (auto _ : state) {
        // soupOf is evaluated as an argument, before the clock inside ourAnalysis starts, so
        // building the soup on first use is not counted.
        state.SetIterationTime(ourAnalysis(soupOf(state.range(0)), shells));
    }
    state.counters["shells"] = shells;
}
// Manual time makes the library report the seconds handed to SetIterationTime instead of timing
// the loop body itself.
BENCHMARK(BM_OurShellAnalysis)->Arg(20000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OurShellLabelling(benchmark::State& state)
{
    std::int32_t shells = 0;
    for (auto _ : state) {
        state.SetIterationTime(ourLabelling(soupOf(state.range(0)), shells));
    }
    state.counters["shells"] = shells;
}
BENCHMARK(BM_OurShellLabelling)
    ->Arg(20000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_VtkConnectivityFilterAllRegions(benchmark::State& state)
{
    int regions = 0;
    for (auto _ : state) {
        state.SetIterationTime(vtkConnectivity(soupOf(state.range(0)), regions));
    }
    state.counters["regions"] = regions;
}
BENCHMARK(BM_VtkConnectivityFilterAllRegions)
    ->Arg(20000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

// A main of its own, because the comparison below is printed after the registered benchmarks. It
// runs its own measurements, so a benchmark filter on the command line does not shorten it.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const int smpThreads = vtkSMPTools::GetEstimatedNumberOfThreads();
    for (const vtkIdType count : {vtkIdType{20000}, vtkIdType{1000000}}) {
        std::int32_t shells = 0;
        std::int32_t labelled = 0;
        int regions = 0;
        // Start values far above any expected run, so that the first std::min replaces them.
        double analysis = 1e9;
        double labelling = 1e9;
        double filter = 1e9;
        // The three take turns within each round, so a change in machine load tends to reach all
        // of them. The fastest run of each is kept.
        for (int i = 0; i < 3; ++i) {
            analysis = std::min(analysis, ourAnalysis(soupOf(count), shells));
            labelling = std::min(labelling, ourLabelling(soupOf(count), labelled));
            filter = std::min(filter, vtkConnectivity(soupOf(count), regions));
        }
        // A ratio below 1 means our labelling was faster: 10 ms against 40 ms prints 0.25. The
        // goal is only printed, and missing it does not change the exit code.
        std::printf("soup of %lld triangles: our shell analysis %.1f ms (%d shells; goal %s), our labelling %.1f ms "
                    "(%d shells), VTK connectivity filter %.1f ms (%d regions), labelling ratio ours/VTK %.2f\n",
                    static_cast<long long>(count), analysis * 1e3, shells, count == 20000 ? "1 s" : "10 s",
                    labelling * 1e3, labelled, filter * 1e3, regions, labelling / filter);
    }
    std::printf("threads: our labelling 1 (the calling thread), our analysis 1 plus the point sort on VTK's SMP pool "
                "(%s, %d threads); VTK connectivity filter 1\n",
                vtkSMPTools::GetBackend(), smpThreads);

    // Built ahead of the timed calls, so its construction is in neither figure.
    const vtkSmartPointer<vtkPolyData> collapsed = triangleSoup(1000000, true);
    mesh::SelfIntersectionReport pile;
    mesh::SelfIntersectionReport spread;
    const double pileSeconds = secondsOf([&] { pile = mesh::detectSelfIntersections(collapsed, {}); });
    // soupOf is called inside the timed work here. It costs next to nothing only because the loop
    // above has already built the soups; without that, their construction would be counted.
    const double spreadSeconds = secondsOf([&] { spread = mesh::detectSelfIntersections(soupOf(1000000), {}); });
    std::printf("self-intersection test, 1,000,000 triangles: all points at one place %.1f ms (%lld crossing pairs), "
                "separate triangles %.1f ms (%lld crossing pairs); both on VTK's SMP pool (%d threads)\n",
                pileSeconds * 1e3, static_cast<long long>(pile.intersectingPairs), spreadSeconds * 1e3,
                static_cast<long long>(spread.intersectingPairs), smpThreads);
    std::int32_t pileShells = 0;
    // A single run, like the two intersection timings above, so it varies more than the
    // best-of-three figures.
    const double pileAnalysis = ourAnalysis(collapsed, pileShells);
    std::printf("shell analysis of the same 1,000,000 triangles with all points at one place: %.1f ms (%d shells), "
                "threads as above\n",
                pileAnalysis * 1e3, pileShells);
    return 0;
}
