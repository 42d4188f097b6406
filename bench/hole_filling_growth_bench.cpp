// Hole filling on degenerate input at three sizes each, so that the growth shows. Triangle
// soups whose triangles all lie on one another, each on three points of its own: copies of one
// triangle (each closed by itself turned over) and triangles shrunk to one point (none can be
// closed); linear, where every hole's patch once met every triangle of the soup (20,000 copies
// took 15 s). A strip of unit squares whose one border loop has 2 x squares + 2 edges (its
// patch would lie on the strip, so nothing is filled): about linear, where every grid point
// and triangle of the patch was once tested against every border edge (40,000 edges took 5 s
// for the patch alone). Single-threaded.
#include "ScanCorpus.h"
#include "mesh/holes/HoleFilling.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

using namespace fendral;

namespace {

void fillSoup(benchmark::State& state, bool shrunkToAPoint)
{
    const auto soup = corpus::coincidentSoup(static_cast<int>(state.range(0)), shrunkToAPoint);
    int filled = 0;
    for (auto _ : state) {
        const auto result = mesh::fillHoles(soup, {});
        filled = result.ok() ? result.value.report.holesFilled : -1;
        benchmark::DoNotOptimize(result);
    }
    state.counters["triangles"] = static_cast<double>(state.range(0));
    state.counters["filled"] = filled;
    state.counters["threads"] = 1;
}

void BM_FillHolesOfCopiesOfOneTriangle(benchmark::State& state)
{
    fillSoup(state, false);
}

void BM_FillHolesOfTrianglesOnOnePoint(benchmark::State& state)
{
    fillSoup(state, true);
}

void BM_FillHolesOfAStripWithOneLongLoop(benchmark::State& state)
{
    const auto strip = corpus::squareStrip(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto result = mesh::fillHoles(strip, {});
        benchmark::DoNotOptimize(result);
    }
    state.counters["loop_edges"] = static_cast<double>(2 * state.range(0) + 2);
    state.counters["threads"] = 1;
}

} // namespace

BENCHMARK(BM_FillHolesOfCopiesOfOneTriangle)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillHolesOfTrianglesOnOnePoint)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillHolesOfAStripWithOneLongLoop)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
