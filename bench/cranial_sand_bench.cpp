// The sand brush and the auto-fill of the cranial symmetry step on a head-sized scan of about
// a million triangles with a flattened back-right quarter: one dab of the brush (the goal is
// well under one 60 Hz frame, 16 ms), the cache rebuild at a stroke's end, and one auto-fill
// of the upper head. A dab measures its vertices' reference distances on VTK's pool: the dabs
// run on 1 and 8 threads and on every thread of the pool (argument 0). Beside them the same
// measuring work by vtkImplicitPolyDataDistance on every thread of the pool (one evaluator per
// surface and thread, built before the timing, as the field is): the reference distance before
// the dab at every vertex the dab weighs and after it at every vertex it moved, the same points
// and as many values. The auto-fill measures its distances on the whole pool. Thread counts are
// printed and kept as counters.

// clang-format off
// First: TBB behind vtkSMPTools must not see Qt's emit macro.
#include <vtkSMPTools.h>
// clang-format on

#include "BenchStatistics.h"
#include "FlattenedBenchHead.h"
#include "geometry/shellfeatures/CranialSandBrush.h"

#include <benchmark/benchmark.h>

#include <vtkIdList.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPThreadLocal.h>
#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace fendral;
using namespace fendral::geometry::shellfeatures;

namespace {

// Every thread of VTK's pool, taken before any benchmark narrows the pool.
const int kAllThreads = vtkSMPTools::GetEstimatedNumberOfThreads();

int sandBenchThreads(const benchmark::State& state)
{
    return state.range(0) > 0 ? static_cast<int>(state.range(0)) : kAllThreads;
}

// The shared flattened head of about a million triangles.
vtkSmartPointer<vtkPolyData> sandBenchHead()
{
    static vtkSmartPointer<vtkPolyData> head = [] {
        vtkSmartPointer<vtkPolyData> mesh = fendral::bench::flattenedBenchHead();
        std::printf("threads: ours 1, 8 and %d (vtkSMPTools, backend %s) for the dabs, the pool for the fill's "
                    "distances, the rest serial; "
                    "vtkImplicitPolyDataDistance %d (one per surface and thread); head %lld points, %lld triangles\n",
                    kAllThreads, vtkSMPTools::GetBackend(), kAllThreads,
                    static_cast<long long>(mesh->GetNumberOfPoints()),
                    static_cast<long long>(mesh->GetNumberOfCells()));
        return mesh;
    }();
    return head;
}

struct SandBenchScene {
    vtkSmartPointer<vtkPolyData> head;
    SymmetryDeviationState symmetry;
    CranialSandState sand;
};

// A fresh copy of the head with the plane x = 0, its reference built and symmetry on.
void prepareSandScene(SandBenchScene& scene)
{
    scene.head = vtkSmartPointer<vtkPolyData>::New();
    scene.head->DeepCopy(sandBenchHead());
    scene.symmetry = SymmetryDeviationState{};
    scene.symmetry.plane.origin = {0.0, 0.0, 0.0};
    scene.symmetry.plane.captured = true;
    scene.symmetry.startShape = vtkSmartPointer<vtkPolyData>::New();
    scene.symmetry.startShape->DeepCopy(scene.head);
    computeSymmetryDeviation(scene.symmetry, scene.head, nullptr);
    scene.sand = CranialSandState{};
    scene.sand.enabled = true;
    scene.sand.stepActive = true;
}

// The vertex nearest the middle of the flattened quarter, half way up the head.
vtkIdType sandBenchHitVertex(vtkPolyData* head)
{
    const double target[3] = {45.0, -55.0, 0.0};
    vtkIdType best = 0;
    double nearest = std::numeric_limits<double>::max();
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        const double d = (p[0] - target[0]) * (p[0] - target[0]) + (p[1] - target[1]) * (p[1] - target[1]) +
                         (p[2] - target[2]) * (p[2] - target[2]);
        if (d < nearest) {
            nearest = d;
            best = i;
        }
    }
    return best;
}

void BM_SandDab(benchmark::State& state)
{
    SandBenchScene scene;
    prepareSandScene(scene);
    const vtkIdType hitId = sandBenchHitVertex(scene.head);
    beginSandStroke(scene.sand, scene.symmetry, scene.head, nullptr);
    const CranialSandHooks hooks;
    double hitXYZ[3];
    scene.head->GetPoint(hitId, hitXYZ);
    const core::Vec3 hit{hitXYZ[0], hitXYZ[1], hitXYZ[2]};
    std::int64_t moved = 0;
    const int threads = sandBenchThreads(state);
    std::vector<double> dabMs;
    // One scope around the whole run: a scope per dab would set up the pool again every time.
    vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, [&] {
        for (auto _ : state) {
            // Every dab starts from the stroke-start surface, so each one moves the same vertices.
            state.PauseTiming();
            vtkPoints* points = scene.head->GetPoints();
            for (std::size_t i = 0; i < scene.sand.strokeStartPoints.size(); ++i) {
                const core::Vec3& s = scene.sand.strokeStartPoints[i];
                points->SetPoint(static_cast<vtkIdType>(i), s[0], s[1], s[2]);
            }
            scene.sand.strokeDistances = SandReferenceCache{};
            state.ResumeTiming();
            const auto begin = std::chrono::steady_clock::now();
            moved = applySandDab(scene.sand, scene.symmetry, scene.head, hit, hooks).movedVertices;
            dabMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        }
    });
    state.counters["threads"] = threads;
    state.counters["movedVertices"] = static_cast<double>(moved);
    state.counters["p95DabMs"] = ::bench::percentile(dabMs, 0.95);
}
BENCHMARK(BM_SandDab)->Arg(1)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The measuring work of the first dab of a stroke (nothing cached) by vtkImplicitPolyDataDistance
// on every thread of the pool: the reference field's minimum over its surfaces before the dab
// at every vertex the dab weighs and after it at every vertex it moved.
void BM_SandDabMeasuringVtkAllCores(benchmark::State& state)
{
    SandBenchScene scene;
    prepareSandScene(scene);
    const vtkIdType hitId = sandBenchHitVertex(scene.head);
    beginSandStroke(scene.sand, scene.symmetry, scene.head, nullptr);
    double hitXYZ[3];
    scene.head->GetPoint(hitId, hitXYZ);
    const core::Vec3 hit{hitXYZ[0], hitXYZ[1], hitXYZ[2]};
    vtkNew<vtkIdList> ids;
    scene.sand.pointLocator->FindPointsWithinRadius(kSandBrushRadiusMm, hitXYZ, ids);
    std::vector<core::Vec3> probes;
    for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
        double p[3];
        scene.head->GetPoint(ids->GetId(k), p);
        const double dx = p[0] - hit[0], dy = p[1] - hit[1], dz = p[2] - hit[2];
        if (std::sqrt(dx * dx + dy * dy + dz * dz) < kSandBrushRadiusMm) {
            probes.push_back({p[0], p[1], p[2]});
        }
    }
    applySandDab(scene.sand, scene.symmetry, scene.head, hit, CranialSandHooks{});
    for (std::size_t i = 0; i < scene.sand.strokeStartPoints.size(); ++i) {
        double p[3];
        scene.head->GetPoint(static_cast<vtkIdType>(i), p);
        const core::Vec3& s = scene.sand.strokeStartPoints[i];
        if (p[0] != s[0] || p[1] != s[1] || p[2] != s[2]) {
            probes.push_back({p[0], p[1], p[2]});
        }
    }
    std::vector<vtkPolyData*> surfaces;
    for (int slot = 0; slot < 3; ++slot) {
        if (vtkPolyData* surface = scene.symmetry.referenceField.surface(slot)) {
            surface->BuildCells();
            surfaces.push_back(surface);
        }
    }
    vtkSMPThreadLocal<std::vector<vtkSmartPointer<vtkImplicitPolyDataDistance>>> evaluators;
    std::vector<double> values(probes.size());
    const auto measure = [&] {
        vtkSMPTools::For(0, static_cast<vtkIdType>(probes.size()), [&](vtkIdType begin, vtkIdType end) {
            auto& local = evaluators.Local();
            if (local.empty()) {
                for (vtkPolyData* surface : surfaces) {
                    local.push_back(vtkSmartPointer<vtkImplicitPolyDataDistance>::New());
                    local.back()->SetInput(surface);
                }
            }
            for (vtkIdType i = begin; i < end; ++i) {
                double p[3] = {probes[static_cast<std::size_t>(i)][0], probes[static_cast<std::size_t>(i)][1],
                               probes[static_cast<std::size_t>(i)][2]};
                double d = std::numeric_limits<double>::infinity();
                for (auto& evaluator : local) {
                    d = std::min(d, evaluator->EvaluateFunction(p));
                }
                values[static_cast<std::size_t>(i)] = d;
            }
        });
    };
    // Every thread of the pool builds its evaluators before the timing, once per thread.
    for (int warm = 0; warm < 3; ++warm) {
        measure();
    }
    std::vector<double> dabMs;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        measure();
        dabMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["threads"] = kAllThreads;
    state.counters["values"] = static_cast<double>(values.size());
    state.counters["p95DabMs"] = ::bench::percentile(dabMs, 0.95);
}
BENCHMARK(BM_SandDabMeasuringVtkAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A stroke of 40 dabs, the cursor moving 1 mm per dab across the flattened quarter; the time
// is per dab. Later dabs find most of their vertices' reference distances from earlier ones.
void BM_SandStrokeDab(benchmark::State& state)
{
    constexpr int dabsPerStroke = 40;
    SandBenchScene scene;
    prepareSandScene(scene);
    const vtkIdType hitId = sandBenchHitVertex(scene.head);
    double start[3];
    scene.head->GetPoint(hitId, start);
    const CranialSandHooks hooks;
    std::int64_t moved = 0;
    std::vector<double> dabMs;
    const int threads = sandBenchThreads(state);
    vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, [&] {
        for (auto _ : state) {
            state.PauseTiming();
            beginSandStroke(scene.sand, scene.symmetry, scene.head, nullptr);
            state.ResumeTiming();
            moved = 0;
            for (int dab = 0; dab < dabsPerStroke; ++dab) {
                const core::Vec3 hit{start[0], start[1], start[2] - 20.0 + dab};
                const auto begin = std::chrono::steady_clock::now();
                moved += applySandDab(scene.sand, scene.symmetry, scene.head, hit, hooks).movedVertices;
                dabMs.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
            }
            state.PauseTiming();
            vtkPoints* points = scene.head->GetPoints();
            for (std::size_t i = 0; i < scene.sand.strokeStartPoints.size(); ++i) {
                const core::Vec3& s = scene.sand.strokeStartPoints[i];
                points->SetPoint(static_cast<vtkIdType>(i), s[0], s[1], s[2]);
            }
            scene.sand.painting = false;
            state.ResumeTiming();
        }
    });
    state.SetItemsProcessed(state.iterations() * dabsPerStroke);
    state.counters["threads"] = threads;
    state.counters["secondsPerDab"] = benchmark::Counter(static_cast<double>(dabsPerStroke) * state.iterations(),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["movedPerDab"] = static_cast<double>(moved) / dabsPerStroke;
    state.counters["p95DabMs"] = ::bench::percentile(dabMs, 0.95);
    state.counters["maxDabMs"] = ::bench::percentile(dabMs, 1.0);
}
BENCHMARK(BM_SandStrokeDab)->Arg(1)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_SandStrokeEndCaches(benchmark::State& state)
{
    SandBenchScene scene;
    prepareSandScene(scene);
    for (auto _ : state) {
        rebuildBrushCaches(scene.sand, scene.head);
    }
    state.counters["threads"] = 1;
}
BENCHMARK(BM_SandStrokeEndCaches)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SandAutoFill(benchmark::State& state)
{
    SandBenchScene scene;
    SandFillOutcome outcome;
    for (auto _ : state) {
        state.PauseTiming();
        prepareSandScene(scene);
        state.ResumeTiming();
        outcome = autoFillUpperHead(scene.sand, scene.symmetry, scene.head, nullptr, CranialSandHooks{});
    }
    state.counters["threads"] = kAllThreads; // its distances on the whole pool; its normals passes serial
    state.counters["passes"] = outcome.passes;
    state.counters["vertexMoves"] = static_cast<double>(outcome.vertexMoves);
}
BENCHMARK(BM_SandAutoFill)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
