// The cranial symmetry geometry on a head-sized scan of about a million triangles: finding
// the mid-sagittal plane, the per-vertex deviation from the mirrored head (one signed
// distance query per vertex) and the predicted symmetric target. The plane and the deviation
// run on 1 and 8 threads and on every thread of VTK's pool (argument 0); beside the deviation,
// the same work by vtkImplicitPolyDataDistance on every thread of the pool (one evaluator per
// thread, since one is not safe to share): the same head and mirror, one float per vertex.
// Thread counts are printed and kept as counters.

// clang-format off
// First: TBB behind vtkSMPTools must not see Qt's emit macro.
#include <vtkSMPTools.h>
// clang-format on

#include "FlattenedBenchHead.h"
#include "geometry/head/SymmetryPlaneDetector.h"
#include "geometry/shellfeatures/PredictedSymmetricTarget.h"
#include "geometry/shellfeatures/SymmetryDeviation.h"
#include "geometry/shellfeatures/SymmetryField.h"

#include <benchmark/benchmark.h>

#include <vtkFloatArray.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPThreadLocal.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace fendral;
using namespace fendral::geometry;

namespace {

// Every thread of VTK's pool, taken before any benchmark narrows the pool.
const int kAllThreads = vtkSMPTools::GetEstimatedNumberOfThreads();

int benchThreads(const benchmark::State& state)
{
    return state.range(0) > 0 ? static_cast<int>(state.range(0)) : kAllThreads;
}

// The shared flattened head of about a million triangles.
vtkSmartPointer<vtkPolyData> symmetryBenchHead()
{
    static vtkSmartPointer<vtkPolyData> head = [] {
        vtkSmartPointer<vtkPolyData> mesh = fendral::bench::flattenedBenchHead();
        std::printf("threads: ours 1, 8 and %d (vtkSMPTools, backend %s); vtkImplicitPolyDataDistance %d (one "
                    "per thread); head %lld points\n",
                    kAllThreads, vtkSMPTools::GetBackend(), kAllThreads,
                    static_cast<long long>(mesh->GetNumberOfPoints()));
        return mesh;
    }();
    return head;
}

void BM_DetectSymmetryPlane(benchmark::State& state)
{
    vtkPolyData* head = symmetryBenchHead();
    const geometry::head::SymmetryDetectionParams params{6.0, 0.1, 0.05, 8.0, 60, 1200, 200};
    const int threads = benchThreads(state);
    for (auto _ : state) {
        vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, [&] {
            geometry::head::SymmetryPlaneResult result =
                geometry::head::detectSymmetryPlane(head, geometry::head::SymmetryLandmarks{}, nullptr, params);
            benchmark::DoNotOptimize(result);
        });
    }
    state.counters["threads"] = threads;
}
BENCHMARK(BM_DetectSymmetryPlane)->Arg(1)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ours: the field built over the mirror, then one query per vertex, in parallel.
void BM_SymmetryDeviationArray(benchmark::State& state)
{
    vtkPolyData* head = symmetryBenchHead();
    const int threads = benchThreads(state);
    vtkIdType written = 0;
    for (auto _ : state) {
        vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, [&] {
            vtkSmartPointer<vtkPolyData> mirror =
                shellfeatures::mirrorAcrossPlane(head, {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0});
            shellfeatures::SymmetryDistanceField field;
            shellfeatures::computeSymmetryDeviationArray(field, head, mirror, nullptr, nullptr);
            written = head->GetPointData()->GetArray(shellfeatures::kCranialSymmetryArray)->GetNumberOfTuples();
        });
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = threads;
    state.counters["values"] = static_cast<double>(written);
}
BENCHMARK(BM_SymmetryDeviationArray)
    ->Arg(1)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// VTK's: the same mirror and one query per vertex on every thread of the pool, each thread with
// its own vtkImplicitPolyDataDistance (and so its own locator, built on that thread).
void BM_SymmetryDeviationArrayVtkAllCores(benchmark::State& state)
{
    vtkPolyData* head = symmetryBenchHead();
    vtkIdType written = 0;
    for (auto _ : state) {
        vtkSmartPointer<vtkPolyData> mirror = shellfeatures::mirrorAcrossPlane(head, {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0});
        mirror->BuildCells();
        vtkNew<vtkFloatArray> values;
        values->SetNumberOfTuples(head->GetNumberOfPoints());
        float* out = values->GetPointer(0);
        vtkSMPThreadLocal<vtkSmartPointer<vtkImplicitPolyDataDistance>> evaluators;
        vtkPoints* points = head->GetPoints();
        vtkSMPTools::For(0, head->GetNumberOfPoints(), [&](vtkIdType begin, vtkIdType end) {
            vtkSmartPointer<vtkImplicitPolyDataDistance>& distance = evaluators.Local();
            if (!distance) {
                distance = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
                distance->SetInput(mirror);
            }
            double p[3];
            for (vtkIdType i = begin; i < end; ++i) {
                points->GetPoint(i, p);
                out[i] = static_cast<float>(distance->EvaluateFunction(p));
            }
        });
        written = values->GetNumberOfTuples();
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = kAllThreads;
    state.counters["values"] = static_cast<double>(written);
}
BENCHMARK(BM_SymmetryDeviationArrayVtkAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// What the symmetry handler's worker runs when symmetry is switched on without landmarks: the
// plane search, the mirror, the deviation array and the reference field (mirrored start shape
// and start shape); with the second argument 1 also the predicted target (ratio and local
// weight 0.5, cephalic index 82 %), which runs serially.
void BM_WholeSymmetryDeviation(benchmark::State& state)
{
    vtkPolyData* head = symmetryBenchHead();
    const int threads = benchThreads(state);
    for (auto _ : state) {
        state.PauseTiming();
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->DeepCopy(head);
        shellfeatures::SymmetryDeviationState deviation;
        if (state.range(1) == 1) {
            deviation.ratio = 0.5;
            deviation.local = 0.5;
            deviation.cephalicIndexPct = 82.0;
        }
        state.ResumeTiming();
        vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, [&] {
            shellfeatures::computeSymmetryDeviation(deviation, mesh, shellfeatures::SymmetryLandmarkPositions{}, {});
        });
        benchmark::DoNotOptimize(deviation.referenceField.isReady());
    }
    state.counters["threads"] = threads;
    state.counters["predictedTarget"] = static_cast<double>(state.range(1));
}
BENCHMARK(BM_WholeSymmetryDeviation)
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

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
