// The cranial symmetry geometry on a head-sized scan of about a million triangles: finding
// the mid-sagittal plane, the per-vertex deviation from the mirrored head (one signed
// distance query per vertex, on the GUI thread) and the predicted symmetric target. Each runs
// serially on one thread; the thread count is printed and kept as a counter.

// clang-format off
// First: TBB behind vtkSMPTools must not see Qt's emit macro.
#include <vtkSMPTools.h>
// clang-format on

#include "FlattenedBenchHead.h"
#include "tools/head/SymmetryPlaneDetector.h"
#include "tools/shellfeatures/symmetry/PredictedSymmetricTarget.h"
#include "tools/shellfeatures/symmetry/SymmetryField.h"

#include <benchmark/benchmark.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace fendral;
using namespace fendral::tools;

namespace {

// The shared flattened head of about a million triangles.
vtkSmartPointer<vtkPolyData> symmetryBenchHead()
{
    static vtkSmartPointer<vtkPolyData> head = [] {
        vtkSmartPointer<vtkPolyData> mesh = bench::flattenedBenchHead();
        std::printf("threads: 1 (serial, GUI thread); head %lld points\n",
                    static_cast<long long>(mesh->GetNumberOfPoints()));
        return mesh;
    }();
    return head;
}

void BM_DetectSymmetryPlane(benchmark::State& state)
{
    vtkPolyData* head = symmetryBenchHead();
    const headanalysis::SymmetryDetectionParams params{6.0, 0.1, 0.05, 8.0, 60, 1200, 200};
    for (auto _ : state) {
        headanalysis::SymmetryPlaneResult result =
            headanalysis::detectSymmetryPlane(head, headanalysis::SymmetryLandmarks{}, nullptr, params);
        benchmark::DoNotOptimize(result);
    }
    state.counters["threads"] = 1;
}
BENCHMARK(BM_DetectSymmetryPlane)->Unit(benchmark::kMillisecond);

void BM_SymmetryDeviationArray(benchmark::State& state)
{
    vtkPolyData* head = symmetryBenchHead();
    for (auto _ : state) {
        vtkSmartPointer<vtkPolyData> mirror = shellfeatures::mirrorAcrossPlane(head, {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0});
        shellfeatures::SymmetryDistanceField field;
        shellfeatures::computeSymmetryDeviationArray(field, head, mirror, nullptr, nullptr);
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = 1;
    state.counters["vertices"] = static_cast<double>(head->GetNumberOfPoints());
}
BENCHMARK(BM_SymmetryDeviationArray)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PredictedSymmetricTarget(benchmark::State& state)
{
    vtkPolyData* head = symmetryBenchHead();
    shellfeatures::SymmetryTargetParams params;
    params.ratio = 0.5;
    params.local = 0.5;
    params.targetCiPct = 82.0;
    params.baseZ = -10.0;
    for (auto _ : state) {
        vtkSmartPointer<vtkPolyData> target =
            shellfeatures::buildPredictedTarget(head, params, {0.0, 0.0, 0.0}, {0.995, 0.0998, 0.0});
        benchmark::DoNotOptimize(target.Get());
    }
    state.counters["threads"] = 1;
}
BENCHMARK(BM_PredictedSymmetricTarget)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
