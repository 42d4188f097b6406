// Our self-intersection test against CGAL's Polygon_mesh_processing::self_intersections on two
// noisy scan-like ellipsoids with small holes, of about 250,000 and 1,000,000 triangles (each
// side's count of crossing pairs is printed beside the other's; on these scans both find none),
// both sides on the same number of threads: one (CGAL's sequential form, its fastest there; ours on
// VTK's sequential backend) and eight, or every core when there are fewer (CGAL's TBB parallel
// path). Ours runs on VTK's thread pool limited by vtkSMPTools, and TBB's global limit is set
// to the same count around both sides, so the parallel sorts VTK hands straight to TBB stay
// within it too. The thread counts printed are the limits each side reports inside its run.
// Prints per scan and count: both thread counts, the triangles, both times (the fastest of the
// runs), the pairs each side found and the ratio (goal: ours at most 0.25 times CGAL's on one
// thread and on eight).

#include "BenchSurfaces.h"
#include "BenchThreads.h"
#include "GeneratedScans.h"
#include "ProcessCores.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "support/CgalReference.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

using namespace fendral;

namespace {

using bench::FaceIndex;
using bench::kGeneratedScans;
using bench::SurfaceMesh;
using bench::toSurfaceMesh;

// The fastest run of each side, per scan and per count (0: one thread, 1: parallel), for the
// table printed after the benchmarks.
struct Measured {
    double seconds = 0.0;
    long long pairs = -1;
    int threads = 0;
};

struct Fixture {
    vtkSmartPointer<vtkPolyData> polyData;
    SurfaceMesh surface;
    Measured ours[2];
    Measured cgal[2];
};

// Each scan is built on first use, outside the times measured.
Fixture& fixture(int scan)
{
    static Fixture instances[std::size(kGeneratedScans)];
    Fixture& instance = instances[scan];
    if (!instance.polyData) {
        instance.polyData = kGeneratedScans[scan].build();
        instance.surface = toSurfaceMesh(instance.polyData);
    }
    return instance;
}

// The count both sides are compared on: eight, or the cores this process may use when fewer.
int parallelThreads()
{
    return std::min(8, std::max(1, bench::usableCores()));
}

void keepFastest(Measured& kept, double seconds, long long pairs, int threads)
{
    if (kept.pairs < 0 || seconds < kept.seconds) {
        kept.seconds = seconds;
    }
    kept.pairs = pairs;
    kept.threads = threads;
}

// One run of ours; threads receives the count VTK's pool reports inside it.
double runOurs(vtkPolyData* polyData, int threads, long long& pairs, int& threadsUsed)
{
    double seconds = 0.0;
    const auto run = [&] {
        threadsUsed = vtkSMPTools::GetEstimatedNumberOfThreads();
        const auto start = std::chrono::steady_clock::now();
        const mesh::SelfIntersectionReport report = mesh::detectSelfIntersections(polyData, [](int) {});
        const auto end = std::chrono::steady_clock::now();
        pairs = static_cast<long long>(report.intersectingPairs);
        seconds = std::chrono::duration<double>(end - start).count();
    };
    bench::runOnThreads(threads, run);
    return seconds;
}

// One run of CGAL's; threads receives the count TBB allows inside it (one on the sequential
// form or without the parallel path).
double runCgal(const SurfaceMesh& surface, int threads, long long& pairs, int& threadsUsed)
{
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    threadsUsed =
        threads > 1 && bench::selfIntersectionsRunInParallel()
            ? static_cast<int>(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism))
            : 1;
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::pair<FaceIndex, FaceIndex>> found =
        threads == 1 ? bench::selfIntersectionsSequential(surface) : bench::selfIntersections(surface);
    const auto end = std::chrono::steady_clock::now();
    pairs = static_cast<long long>(found.size());
    return std::chrono::duration<double>(end - start).count();
}

const char* cgalForm(int threads)
{
    if (threads == 1) {
        return "sequential form";
    }
    return bench::selfIntersectionsRunInParallel() ? "TBB parallel path" : "sequential, no parallel path built";
}

int threadsOf(const benchmark::State& state)
{
    return state.range(1) == 1 ? 1 : parallelThreads();
}

void BM_OurSelfIntersectionTest(benchmark::State& state)
{
    Fixture& scan = fixture(static_cast<int>(state.range(0)));
    const int threads = threadsOf(state);
    Measured& kept = scan.ours[threads == 1 ? 0 : 1];
    for (auto _ : state) {
        long long pairs = 0;
        int used = 0;
        const double seconds = runOurs(scan.polyData, threads, pairs, used);
        keepFastest(kept, seconds, pairs, used);
        state.SetIterationTime(seconds);
    }
    state.SetLabel(kGeneratedScans[state.range(0)].name);
    state.counters["pairs"] = static_cast<double>(kept.pairs);
    state.counters["threads"] = kept.threads;
    state.counters["triangles"] = static_cast<double>(scan.polyData->GetNumberOfCells());
}
// Per scan: 1 thread, or 8 (fewer on a smaller machine).
BENCHMARK(BM_OurSelfIntersectionTest)
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_CgalSelfIntersections(benchmark::State& state)
{
    Fixture& scan = fixture(static_cast<int>(state.range(0)));
    const int threads = threadsOf(state);
    Measured& kept = scan.cgal[threads == 1 ? 0 : 1];
    for (auto _ : state) {
        long long pairs = 0;
        int used = 0;
        const double seconds = runCgal(scan.surface, threads, pairs, used);
        keepFastest(kept, seconds, pairs, used);
        state.SetIterationTime(seconds);
    }
    state.SetLabel(std::string(kGeneratedScans[state.range(0)].name) + ", " + cgalForm(threads));
    state.counters["pairs"] = static_cast<double>(kept.pairs);
    state.counters["threads"] = kept.threads;
    state.counters["triangles"] = static_cast<double>(scan.surface.number_of_faces());
}
BENCHMARK(BM_CgalSelfIntersections)
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-28s %10s %12s %12s %11s %11s %11s %11s %7s\n", "scan", "triangles", "ours threads", "CGAL threads",
                "ours ms", "CGAL ms", "ours pairs", "CGAL pairs", "ratio");
    for (int scan = 0; scan < bench::kGeneratedScanCount; ++scan) {
        const Fixture& measured = fixture(scan);
        for (int count = 0; count < 2; ++count) {
            const Measured& ours = measured.ours[count];
            const Measured& cgal = measured.cgal[count];
            if (ours.pairs < 0 || cgal.pairs < 0) {
                continue;
            }
            std::printf("%-28s %10lld %12d %12d %11.1f %11.1f %11lld %11lld %7.2f\n", kGeneratedScans[scan].name,
                        static_cast<long long>(measured.polyData->GetNumberOfCells()), ours.threads, cgal.threads,
                        ours.seconds * 1e3, cgal.seconds * 1e3, ours.pairs, cgal.pairs, ours.seconds / cgal.seconds);
        }
    }
    std::printf("ours on vtkSMPTools (backend %s on more than one thread, Sequential on one); CGAL: %s on more "
                "than one thread\n",
                vtkSMPTools::GetBackend(), cgalForm(2));
    return 0;
}
