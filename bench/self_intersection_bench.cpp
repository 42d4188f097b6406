// Our self-intersection test against CGAL's Polygon_mesh_processing::self_intersections on the
// generated scans (noisy scan-like ellipsoids with small holes, about 250,000 and 1,000,000
// triangles, no crossings), a clean million-triangle sphere and two noisy shells through each
// other (hundreds of thousands of crossing pairs), each side's count of pairs printed beside the
// other's. Both sides on the same number of threads: one (CGAL's sequential form, its fastest
// there; ours on VTK's sequential backend) and eight, or every core when there are fewer (CGAL's
// TBB parallel path; ours on VTK's pool limited by vtkSMPTools, and TBB's global limit set to the
// same count around both sides, so the parallel sorts VTK hands straight to TBB stay within it).
// The two sides run in turns, the fastest of several rounds of each is compared; neither side's
// time includes converting the mesh (CGAL's surface mesh is built once beforehand, as ours reads
// the polydata it is given). Prints per surface and count: both thread counts, the triangles,
// both times, the pairs each side found and the ratio (goal: ours at most 0.25 times CGAL's on one
// thread and on eight).

#include "BenchStatistics.h"
#include "BenchSurfaces.h"
#include "BenchThreads.h"
#include "GeneratedScans.h"
#include "ProcessCores.h"
#include "ScanCorpus.h"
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
using bench::SurfaceMesh;
using bench::toSurfaceMesh;

// The fastest run of each side, per surface and per count (0: one thread, 1: parallel), for the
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

vtkSmartPointer<vtkPolyData> shellsThroughEachOther()
{
    auto rough = corpus::sphere(40.0, 300, 600);
    corpus::addScanNoise(rough, 0.1, 0.6, 3u);
    return corpus::twoShells(corpus::sphere(40.0, 300, 600), rough);
}

struct Surface {
    const char* name;
    vtkSmartPointer<vtkPolyData> (*build)();
};

const Surface kSurfaces[] = {
    {bench::kGeneratedScans[0].name, bench::kGeneratedScans[0].build},
    {bench::kGeneratedScans[1].name, bench::kGeneratedScans[1].build},
    {"1M clean sphere", bench::millionTriangleSphere},
    {"two noisy shells through each other", shellsThroughEachOther},
};
constexpr int kSurfaceCount = static_cast<int>(std::size(kSurfaces));

// Each surface is built on first use, outside the times measured.
Fixture& fixture(int index)
{
    static Fixture instances[kSurfaceCount];
    Fixture& instance = instances[index];
    if (!instance.polyData) {
        instance.polyData = kSurfaces[index].build();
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

constexpr int kRounds = 5;

void BM_OursAgainstCgalInTurns(benchmark::State& state)
{
    Fixture& measured = fixture(static_cast<int>(state.range(0)));
    const int threads = threadsOf(state);
    Measured& ours = measured.ours[threads == 1 ? 0 : 1];
    Measured& cgal = measured.cgal[threads == 1 ? 0 : 1];
    for (auto _ : state) {
        long long pairs = 0;
        int used = 0;
        const bench::PairedBest best = bench::interleavedBest(
            kRounds,
            [&] {
                const double seconds = runOurs(measured.polyData, threads, pairs, used);
                keepFastest(ours, seconds, pairs, used);
                return seconds;
            },
            [&] {
                const double seconds = runCgal(measured.surface, threads, pairs, used);
                keepFastest(cgal, seconds, pairs, used);
                return seconds;
            });
        state.SetIterationTime(best.ours);
        state.counters["ratio"] = best.ratio();
    }
    state.SetLabel(std::string(kSurfaces[state.range(0)].name) + "; CGAL: " + cgalForm(threads));
    state.counters["ours_pairs"] = static_cast<double>(ours.pairs);
    state.counters["cgal_pairs"] = static_cast<double>(cgal.pairs);
    state.counters["ours_threads"] = ours.threads;
    state.counters["cgal_threads"] = cgal.threads;
    state.counters["triangles"] = static_cast<double>(measured.polyData->GetNumberOfCells());
}
// Per surface: 1 thread, or 8 (fewer on a smaller machine).
BENCHMARK(BM_OursAgainstCgalInTurns)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 8}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-36s %10s %12s %12s %11s %11s %11s %11s\n", "surface (fastest of 5 rounds in turns)", "triangles",
                "ours threads", "CGAL threads", "ours ms", "CGAL ms", "ours pairs", "CGAL pairs");
    for (int index = 0; index < kSurfaceCount; ++index) {
        const Fixture& measured = fixture(index);
        for (int count = 0; count < 2; ++count) {
            const Measured& ours = measured.ours[count];
            const Measured& cgal = measured.cgal[count];
            if (ours.pairs < 0 || cgal.pairs < 0) {
                continue;
            }
            std::printf("%-36s %10lld %12d %12d %11.1f %11.1f %11lld %11lld  ", kSurfaces[index].name,
                        static_cast<long long>(measured.polyData->GetNumberOfCells()), ours.threads, cgal.threads,
                        ours.seconds * 1e3, cgal.seconds * 1e3, ours.pairs, cgal.pairs);
            bench::printRatioAgainstGoal(ours.seconds / cgal.seconds, 0.25);
            std::printf("\n");
        }
    }
    std::printf("ours on vtkSMPTools (backend %s on more than one thread, Sequential on one); CGAL: %s on more "
                "than one thread\n",
                vtkSMPTools::GetBackend(), cgalForm(2));
    return 0;
}
