// Local brush dabs and measurements on scan-sized surfaces. The brush strokes run 200 dabs
// 2 mm apart along the equator of a 500k-triangle sphere and report the median and the 95th
// percentile of one dab (goal: p95 at most 16 ms, one dab per frame); the box volume clips
// a million-triangle scan (run off the GUI thread by the volume tool); the surface path
// reports the one-off index build and one pick on the built index; the ray pick that finds
// the clicked surface point reports its locator build (once per surface edit) and one ray.
// Everything here runs on one thread.

#include "ScanCorpus.h"
#include "geometry/brushes/LocalInflateEngine.h"
#include "geometry/brushes/LocalRemeshEngine.h"
#include "geometry/measure/BoxVolume.h"
#include "geometry/measure/SurfacePath.h"
#include "geometry/sculpt/Brush.h"
#include "mesh/PickLocators.h"

#include <benchmark/benchmark.h>

#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSMPTools.h>
#include <vtkStaticCellLocator.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::brushes;
using namespace fendral::geometry::sculpt;
using namespace fendral::geometry::measure;

namespace {

constexpr double kRadius = 150.0;
constexpr int kDabs = 200;

vtkSmartPointer<vtkPolyData> halfMillionSphere()
{
    static vtkSmartPointer<vtkPolyData> sphere = [] {
        auto mesh = corpus::sphere(kRadius, 354, 708); // 499,848 triangles, edges of about 1.3 mm
        vtkNew<vtkPolyDataNormals> normals;
        normals->SetInputData(mesh);
        normals->SplittingOff();
        normals->Update();
        auto out = vtkSmartPointer<vtkPolyData>::New();
        out->DeepCopy(normals->GetOutput());
        return out;
    }();
    return sphere;
}

vtkSmartPointer<vtkPolyData> millionScan()
{
    static vtkSmartPointer<vtkPolyData> scan = corpus::millionTriangleScan();
    return scan;
}

std::array<double, 3> dabCentre(int i)
{
    const double angle = i * 2.0 / kRadius;
    return {kRadius * std::cos(angle), kRadius * std::sin(angle), 0.0};
}

void reportPercentiles(benchmark::State& state, std::vector<double>& millis)
{
    std::sort(millis.begin(), millis.end());
    state.counters["dab_p50_ms"] = millis[millis.size() / 2];
    state.counters["dab_p95_ms"] = millis[millis.size() * 95 / 100];
    state.counters["dab_max_ms"] = millis.back();
    state.counters["threads"] = 1;
}

void BM_LocalRemeshStroke500k(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> surface = halfMillionSphere();
    Brush brush(10.0f, 0.0);
    std::vector<double> millis;
    for (auto _ : state) {
        LocalRemeshState remesh;
        remesh.reset(&brush);
        RemeshDiff diff;
        millis.clear();
        for (int i = 0; i < kDabs; ++i) {
            const auto centre = dabCentre(i);
            const auto start = std::chrono::steady_clock::now();
            localRemeshDab(remesh, diff, surface, &brush, kDefaultTargetEdgeLength, centre.data());
            millis.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            benchmark::DoNotOptimize(diff.newPoints.data());
        }
    }
    // The first dab builds the stroke's working copy; the percentiles cover all 200.
    reportPercentiles(state, millis);
}
BENCHMARK(BM_LocalRemeshStroke500k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LocalInflateStroke500k(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> surface = halfMillionSphere();
    std::vector<double> millis;
    for (auto _ : state) {
        PointCells links;
        links.build(surface);
        vtkNew<vtkStaticPointLocator> locator;
        locator->SetDataSet(surface);
        locator->BuildLocator();
        LocalInflateMemory memory;
        vtkNew<vtkIdList> found;
        millis.clear();
        for (int i = 0; i < kDabs; ++i) {
            const auto centre = dabCentre(i);
            const auto start = std::chrono::steady_clock::now();
            locator->FindPointsWithinRadius(10.0, centre.data(), found);
            std::vector<std::int64_t> ids(found->GetPointer(0), found->GetPointer(0) + found->GetNumberOfIds());
            auto moves = localInflateDab(surface, links, ids, centre.data(), 10.0, 1.5, kLocalInflateApproach, memory);
            millis.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            benchmark::DoNotOptimize(moves.data());
        }
    }
    reportPercentiles(state, millis);
}
BENCHMARK(BM_LocalInflateStroke500k)->Unit(benchmark::kMillisecond)->Iterations(1);

// The pick of each pointer move during an inflate stroke on the 500k sphere, the dab applied to
// the surface in place before it as the brush does. Rebuilding the pick locator because the
// points moved (what a stamp-checked locator does by itself) against one locator kept for the
// stroke and re-stamped after each dab (what the local brushes do). Same surface, same 200
// dabs and the same rays on both sides; one thread each, the locator build itself using VTK's
// thread pool (its size is printed).
void strokePicks(benchmark::State& state, bool keepForStroke)
{
    std::vector<double> millis;
    for (auto _ : state) {
        state.PauseTiming();
        // As in the brush: the dabs read the stroke's copy, their moves land on the displayed surface.
        vtkSmartPointer<vtkPolyData> copy = halfMillionSphere();
        auto surface = vtkSmartPointer<vtkPolyData>::New();
        surface->DeepCopy(copy);
        PointCells links;
        links.build(copy);
        vtkNew<vtkStaticPointLocator> points;
        points->SetDataSet(copy);
        points->BuildLocator();
        LocalInflateMemory memory;
        mesh::SurfaceRayLocator picks;
        picks.refresh(surface);
        vtkSmartPointer<vtkStaticCellLocator> strokeLocator =
            keepForStroke ? mesh::detachedPickLocator(surface) : nullptr;
        if (strokeLocator) {
            picks.adopt(surface, strokeLocator);
        }
        vtkNew<vtkIdList> found;
        millis.clear();
        state.ResumeTiming();
        for (int i = 0; i < kDabs; ++i) {
            const auto centre = dabCentre(i);
            points->FindPointsWithinRadius(10.0, centre.data(), found);
            std::vector<std::int64_t> ids(found->GetPointer(0), found->GetPointer(0) + found->GetNumberOfIds());
            for (const MovedPoint& move :
                 localInflateDab(copy, links, ids, centre.data(), 10.0, 1.5, kLocalInflateApproach, memory)) {
                surface->GetPoints()->SetPoint(move.id, move.position.data());
            }
            surface->GetPoints()->Modified();
            if (strokeLocator) {
                picks.adopt(surface, strokeLocator);
            }
            const auto next = dabCentre(i + 1);
            const double from[3] = {3.0 * next[0], 3.0 * next[1], 0.0};
            double hit[3];
            const auto start = std::chrono::steady_clock::now();
            picks.refresh(surface);
            benchmark::DoNotOptimize(picks.firstHit(from, next.data(), hit));
            millis.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::sort(millis.begin(), millis.end());
    state.counters["pick_p50_ms"] = millis[millis.size() / 2];
    state.counters["pick_p95_ms"] = millis[millis.size() * 95 / 100];
    state.counters["threads"] = 1;
    state.counters["vtk_smp_threads"] = vtkSMPTools::GetEstimatedNumberOfThreads();
}

void BM_StrokePicksRebuildingTheLocator500k(benchmark::State& state)
{
    strokePicks(state, false);
}
BENCHMARK(BM_StrokePicksRebuildingTheLocator500k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StrokePicksOnTheStrokeLocator500k(benchmark::State& state)
{
    strokePicks(state, true);
}
BENCHMARK(BM_StrokePicksOnTheStrokeLocator500k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BoxVolume1M(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> scan = millionScan();
    double bounds[6];
    scan->GetBounds(bounds);
    const VolumeBox upperHalf{bounds[0], bounds[1], bounds[2], bounds[3], (bounds[4] + bounds[5]) / 2, bounds[5]};
    for (auto _ : state) {
        const BoxVolumeResult result = measureBoxVolume(scan, upperHalf);
        benchmark::DoNotOptimize(result.volume);
    }
    state.counters["triangles"] = static_cast<double>(scan->GetNumberOfCells());
    state.counters["threads"] = 1;
}
BENCHMARK(BM_BoxVolume1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SurfacePathIndexBuild1M(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> scan = millionScan();
    for (auto _ : state) {
        SurfacePathIndex index(scan);
        benchmark::DoNotOptimize(index.usable());
    }
    state.counters["threads"] = 1;
}
BENCHMARK(BM_SurfacePathIndexBuild1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SurfacePathPick1M(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> scan = millionScan();
    static SurfacePathIndex index(scan);
    double bounds[6];
    scan->GetBounds(bounds);
    // About 150 mm apart over the side of the torso.
    const PathPoint from{bounds[1], 0.0, 0.0};
    const PathPoint to{bounds[1] * std::cos(0.4), bounds[3] * std::sin(0.4), 40.0};
    for (auto _ : state) {
        const SurfacePath path = surfacePath(&index, from, to);
        benchmark::DoNotOptimize(path.length);
        state.counters["path_mm"] = path.length;
    }
    state.counters["threads"] = 1;
}
BENCHMARK(BM_SurfacePathPick1M)->Unit(benchmark::kMillisecond)->Iterations(5);

// The click itself: a locator over a copy of the scan's geometry, then the first hit of a view
// ray from outside the torso toward its axis.
void BM_SurfaceRayLocatorBuild1M(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> scan = millionScan();
    for (auto _ : state) {
        mesh::SurfaceRayLocator locator;
        benchmark::DoNotOptimize(locator.refresh(scan));
    }
    state.counters["threads"] = 1;
    state.counters["vtk_smp_threads"] = vtkSMPTools::GetEstimatedNumberOfThreads();
}
BENCHMARK(BM_SurfaceRayLocatorBuild1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SurfaceRayPick1M(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> scan = millionScan();
    static mesh::SurfaceRayLocator locator;
    locator.refresh(scan);
    int ray = 0;
    int hits = 0;
    for (auto _ : state) {
        const double angle = 0.1 * ray++;
        const double from[3] = {1000.0 * std::cos(angle), 1000.0 * std::sin(angle), 40.0 * std::sin(3 * angle)};
        const double to[3] = {0.0, 0.0, from[2]};
        double hit[3];
        hits += locator.firstHit(from, to, hit) ? 1 : 0;
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hits"] = hits;
    state.counters["threads"] = 1;
}
BENCHMARK(BM_SurfaceRayPick1M)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The edge path alone, before it is pulled taut.
void BM_SurfaceEdgePath1M(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> scan = millionScan();
    static SurfacePathIndex index(scan);
    double bounds[6];
    scan->GetBounds(bounds);
    const PathPoint from{bounds[1], 0.0, 0.0};
    const PathPoint to{bounds[1] * std::cos(0.4), bounds[3] * std::sin(0.4), 40.0};
    const std::int64_t a = index.closestVertex(from);
    const std::int64_t b = index.closestVertex(to);
    for (auto _ : state) {
        const auto path = index.shortestEdgePath(a, b);
        benchmark::DoNotOptimize(path.data());
        state.counters["vertices"] = static_cast<double>(path.size());
    }
    state.counters["threads"] = 1;
}
BENCHMARK(BM_SurfaceEdgePath1M)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
