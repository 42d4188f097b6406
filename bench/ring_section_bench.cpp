// Laying a constriction ring on a scan of about one million triangles: the horizontal section
// through the clicked point is cut, joined and measured on the GUI thread, once per ring placed
// (five for a group click) and once per accepted drag step. Single-threaded.
#include "ScanCorpus.h"
#include "mesh/RingHandler.h"
#include "mesh/commands/RingSeating.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

using namespace fendral;

namespace {

void BM_RingSectionOfAMillionTriangleScan(benchmark::State& state)
{
    static vtkSmartPointer<vtkPolyData> scan = corpus::millionTriangleScan();
    const double* bounds = scan->GetBounds();
    const double onSurface[3] = {bounds[1], (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
    mesh::RingHandler store;
    for (auto _ : state) {
        mesh::Ring* ring = mesh::addRingOnSurface(store, 1, onSurface, 2.0, scan);
        benchmark::DoNotOptimize(ring);
    }
    state.counters["triangles"] = static_cast<double>(scan->GetNumberOfCells());
    state.counters["threads"] = 1;
}

} // namespace

BENCHMARK(BM_RingSectionOfAMillionTriangleScan)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
