// The hinge step on a helmet band of about a million triangles with scan noise: the automatic
// hinge line, the preview layout (GUI thread), and the whole cut (slits and relief holes) with
// the default pattern. The layout and the line run on the calling thread; the cut's refinement
// and clipping run on the cutting service's own worker count, which the label prints.

#include "../tests/tools/shellfeatures/hinge/HingeTestMeshes.h"
#include "geometry/shellfeatures/AutoHingeLine.h"
#include "tools/shellfeatures/hinge/HingePattern.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

#include <algorithm>
#include <string>
#include <thread>

using namespace fendral;
using namespace fendral::tools::shellfeatures;
using namespace fendral::geometry::shellfeatures;

namespace {

struct HingeBenchBand {
    vtkSmartPointer<vtkPolyData> band;
    AutoHingeLine line;
    HingeBenchBand()
    {
        test::HingeBandShape shape;
        shape.around = 1440;
        shape.rows = 350; // 1,008,000 triangles
        shape.noiseMm = 0.2;
        band = test::hingeBand(shape);
        line = computeAutoHingeLine(band, true, 0.0, true, 32.0, 0.0, 0.0);
    }
};

HingeBenchBand& hingeBenchBand()
{
    static HingeBenchBand instance;
    return instance;
}

void BM_HingeAutoLine(benchmark::State& state)
{
    vtkPolyData* band = hingeBenchBand().band;
    for (auto _ : state) {
        benchmark::DoNotOptimize(computeAutoHingeLine(band, true, 0.0, true, 32.0, 0.0, 0.0));
    }
    state.counters["triangles"] = static_cast<double>(band->GetNumberOfPolys());
    state.SetLabel("threads: 1");
}
BENCHMARK(BM_HingeAutoLine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HingePreviewLayout(benchmark::State& state)
{
    const HingeBenchBand& fixture = hingeBenchBand();
    const HingePatternService service;
    for (auto _ : state) {
        const HingeLayout layout =
            service.computeLayout(fixture.line.start, fixture.line.end, fixture.band, HingeParams{}, false);
        benchmark::DoNotOptimize(layout.cuts.size());
    }
    state.SetLabel("threads: 1");
}
BENCHMARK(BM_HingePreviewLayout)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HingeCut(benchmark::State& state)
{
    const HingeBenchBand& fixture = hingeBenchBand();
    const HingePatternService service;
    vtkIdType cells = 0;
    for (auto _ : state) {
        const auto cut =
            service.cutMesh(fixture.line.start, fixture.line.end, fixture.band, HingeParams{}, {}, nullptr);
        cells = cut ? cut->GetNumberOfCells() : 0;
    }
    state.counters["resultTriangles"] = static_cast<double>(cells);
    // PatternCuttingService works on hardware threads - 1, at most 12.
    const int threads = std::min(12, std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1));
    state.SetLabel("threads: " + std::to_string(threads));
}
BENCHMARK(BM_HingeCut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
