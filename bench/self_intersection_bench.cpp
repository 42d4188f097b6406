// Our self-intersection test against CGAL's Polygon_mesh_processing::self_intersections on
// the same closed sphere of about one million triangles, both sides on the same number of
// threads: one (CGAL's sequential form, its fastest there) and eight, or every core when there
// are fewer (CGAL's parallel path). Ours runs on VTK's thread pool limited by vtkSMPTools,
// CGAL's on TBB limited by its global control; the thread counts printed are the limits each
// side reports inside its run; ours on one thread runs on VTK's sequential backend. Prints both thread counts, both
// times and their ratio for each count (goals: ours at most 0.25 times CGAL's on one thread and on eight).

#include "BenchSurfaces.h"
#include "mesh/geom/OneThreadScope.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "support/CgalReference.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <thread>
#include <vector>

using namespace fendral;

namespace {

using bench::FaceIndex;
using bench::Kernel;
using bench::millionTriangleSphere;
using bench::SurfaceMesh;
using bench::toSurfaceMesh;

struct Fixture {
    vtkSmartPointer<vtkPolyData> sphere = millionTriangleSphere();
    SurfaceMesh surface = toSurfaceMesh(sphere);
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// The counts both sides are compared on.
int parallelThreads()
{
    return static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
}

// The threads VTK's pool may use under the limit.
int ourThreads(int threads)
{
    int used = 0;
    vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, [&] { used = vtkSMPTools::GetEstimatedNumberOfThreads(); });
    return used;
}

double runOurs(int threads, std::int64_t& pairs)
{
    // The sphere is built on first use, outside the time measured.
    vtkPolyData* sphere = fixture().sphere;
    double seconds = 0.0;
    const auto run = [&] {
        const auto start = std::chrono::steady_clock::now();
        const mesh::SelfIntersectionReport report = mesh::detectSelfIntersections(sphere, [](int) {});
        const auto end = std::chrono::steady_clock::now();
        pairs = report.intersectingPairs;
        seconds = std::chrono::duration<double>(end - start).count();
    };
    // On one thread VTK's sequential backend: the TBB backend's sorts run over every core
    // whatever thread count it is given.
    if (threads == 1) {
        mesh::geom::runInOneThreadScope(run);
    } else {
        vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, run);
    }
    return seconds;
}

// The threads CGAL may use under the limit: one on its sequential form or without its
// parallel path.
int cgalThreads(int threads)
{
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    return threads > 1 && bench::selfIntersectionsRunInParallel()
               ? static_cast<int>(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism))
               : 1;
}

const char* cgalForm(int threads)
{
    if (threads == 1) {
        return "sequential form";
    }
    return bench::selfIntersectionsRunInParallel() ? "TBB parallel path" : "sequential, no parallel path built";
}

double runCgal(int threads, std::size_t& pairs)
{
    const SurfaceMesh& surface = fixture().surface;
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::pair<FaceIndex, FaceIndex>> found =
        threads == 1 ? bench::selfIntersectionsSequential(surface) : bench::selfIntersections(surface);
    const auto end = std::chrono::steady_clock::now();
    pairs = found.size();
    return std::chrono::duration<double>(end - start).count();
}

int threadsOf(const benchmark::State& state)
{
    return state.range(0) == 1 ? 1 : parallelThreads();
}

void BM_OurSelfIntersectionTest(benchmark::State& state)
{
    const int threads = threadsOf(state);
    std::int64_t pairs = 0;
    for (auto _ : state) {
        state.SetIterationTime(runOurs(threads, pairs));
    }
    state.counters["pairs"] = static_cast<double>(pairs);
    state.counters["threads"] = ourThreads(threads);
}
// Arg: 1 thread, or 8 (fewer on a smaller machine).
BENCHMARK(BM_OurSelfIntersectionTest)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CgalSelfIntersections(benchmark::State& state)
{
    const int threads = threadsOf(state);
    std::size_t pairs = 0;
    for (auto _ : state) {
        state.SetIterationTime(runCgal(threads, pairs));
    }
    state.counters["pairs"] = static_cast<double>(pairs);
    state.counters["threads"] = cgalThreads(threads);
    state.SetLabel(cgalForm(threads));
}
BENCHMARK(BM_CgalSelfIntersections)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const int threads : {1, parallelThreads()}) {
        double ours = 1e9;
        double cgal = 1e9;
        std::int64_t ourPairs = 0;
        std::size_t cgalPairs = 0;
        for (int i = 0; i < 3; ++i) {
            ours = std::min(ours, runOurs(threads, ourPairs));
            cgal = std::min(cgal, runCgal(threads, cgalPairs));
        }
        std::printf("sphere of %lld triangles, threads: ours %d (vtkSMPTools, backend %s), CGAL %d (%s): ours %.1f ms "
                    "(%lld pairs), CGAL %.1f ms (%zu pairs), ratio %.2f\n",
                    static_cast<long long>(fixture().sphere->GetNumberOfCells()), ourThreads(threads),
                    threads == 1 ? "Sequential" : vtkSMPTools::GetBackend(), cgalThreads(threads), cgalForm(threads),
                    ours * 1e3, static_cast<long long>(ourPairs), cgal * 1e3, cgalPairs, ours / cgal);
    }
    return 0;
}
