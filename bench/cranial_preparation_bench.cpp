// The cranial slice step's preparation of a head scan of about a million triangles: the private
// copy taken on the GUI thread, then the worker part (the copy's height index and the transverse
// section cut through it, plus the widest-slice measurement) measured afresh and with the
// measurement reused, as on a re-activation with an unchanged mesh. Every side runs on one
// thread.

#include "ScanCorpus.h"
#include "tools/shellfeatures/cranial/CranialPreparation.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cstdio>

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

constexpr double cranialBenchSliceHeight = 12.0;

// A noisy head-sized ellipsoid (semi-axes 70, 85, 75 mm) of 2 x 1000 x 500 = 1,000,000 triangles.
vtkSmartPointer<vtkPolyData> cranialBenchHead()
{
    static vtkSmartPointer<vtkPolyData> head = [] {
        auto mesh = corpus::ellipsoid(70.0, 85.0, 75.0, 501, 1000);
        corpus::addScanNoise(mesh, 0.3, 0.1, 11);
        std::printf("head: %lld triangles, %lld points; threads: 1 on every side (serial)\n",
                    static_cast<long long>(mesh->GetNumberOfPolys()),
                    static_cast<long long>(mesh->GetNumberOfPoints()));
        return mesh;
    }();
    return head;
}

CranialPreparationInput cranialBenchInput(bool reusable)
{
    CranialPreparationInput input;
    input.copy = copyForCranialPreparation(cranialBenchHead()).copy;
    input.modified = cranialBenchHead()->GetMTime();
    input.sliceHeight = cranialBenchSliceHeight;
    input.measurementReusable = reusable;
    input.lastMeasurement = {2.0, 82.0, 0.0, 150.0, 153.0, true};
    return input;
}

void BM_CranialPrepCopy(benchmark::State& state)
{
    cranialBenchHead(); // generated once, outside the timing
    vtkIdType points = 0;
    for (auto _ : state) {
        const CranialPreparationCopy copy = copyForCranialPreparation(cranialBenchHead());
        points = copy.copy->GetNumberOfPoints();
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["threads"] = 1;
}
BENCHMARK(BM_CranialPrepCopy)->Unit(benchmark::kMillisecond);

// The worker part with a fresh measurement; the copy is marked modified before each run so that
// the widest-slice scan's cache never answers.
void BM_CranialPrepMeasured(benchmark::State& state)
{
    CranialPreparationInput input = cranialBenchInput(false);
    std::size_t contourPoints = 0;
    CranialPreparationResult last;
    for (auto _ : state) {
        state.PauseTiming();
        input.copy->Modified();
        state.ResumeTiming();
        last = runCranialPreparation(input, CranialPreparationHooks{});
        contourPoints = last.transverseContour.size();
        benchmark::DoNotOptimize(contourPoints);
    }
    // The last run's numbers, to show that the head was really measured.
    std::printf("measured: CVAI %.3f %%, cephalic index %.3f %%, diagonals %.2f / %.2f mm, valid %d\n",
                last.measurement.cvaiPercent, last.measurement.cephalicIndex, last.measurement.diagonal1Mm,
                last.measurement.diagonal2Mm, last.measurement.valid ? 1 : 0);
    state.counters["contour_points"] = static_cast<double>(contourPoints);
    state.counters["threads"] = 1;
}
BENCHMARK(BM_CranialPrepMeasured)->Unit(benchmark::kMillisecond);

// The worker part on an unchanged mesh: only the transverse section is cut.
void BM_CranialPrepReused(benchmark::State& state)
{
    const CranialPreparationInput input = cranialBenchInput(true);
    std::size_t contourPoints = 0;
    for (auto _ : state) {
        const CranialPreparationResult result = runCranialPreparation(input, CranialPreparationHooks{});
        contourPoints = result.transverseContour.size();
        benchmark::DoNotOptimize(contourPoints);
    }
    state.counters["contour_points"] = static_cast<double>(contourPoints);
    state.counters["threads"] = 1;
}
BENCHMARK(BM_CranialPrepReused)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
