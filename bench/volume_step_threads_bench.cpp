// The volume step's wall (offset by 3 mm, rounded rims, local crossing repair; no finishing
// passes, as by default) on one thread against eight, on the generated scans of about 250,000
// and 1,000,000 triangles (GeneratedScans.h: noisy ellipsoids with small holes). One
// thread is VTK's sequential backend; eight is VTK's pool and TBB's global limit both set to
// eight. The two counts run in turns in one process, the fastest of several rounds of each is
// compared (goal: eight threads at least 3 x faster than one on the 1M scan). Each run also
// states the longest stretch without a change of its percentage (goal: at most 1 s).
#include "BenchStatistics.h"
#include "BenchThreads.h"
#include "GeneratedScans.h"
#include "ProcessCores.h"
#include "geometry/volume/VolumeSolid.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>

using namespace fendral;

namespace {

using Clock = std::chrono::steady_clock;

using bench::kGeneratedScans;

vtkPolyData* scan(int index)
{
    static vtkSmartPointer<vtkPolyData> built[std::size(kGeneratedScans)];
    if (!built[index]) {
        built[index] = kGeneratedScans[index].build();
    }
    return built[index];
}

struct WallRun {
    double seconds = 0.0;
    double longestStill = 0.0; // the longest stretch without a change of the percentage
    int stillFrom = -1; // the percentage that stretch started from (-1: the start)
    int threads = 0; // as VTK's pool reports inside the run
    vtkIdType triangles = 0;
};

WallRun runWall(vtkPolyData* surface, int threads)
{
    WallRun run;
    const auto build = [&] {
        run.threads = vtkSMPTools::GetEstimatedNumberOfThreads();
        geometry::volume::VolumeSolidParams params;
        params.thickness = 3.0;
        const auto start = Clock::now();
        auto last = start;
        int lastPercent = -1;
        const auto stretchEnds = [&] {
            const double still = std::chrono::duration<double>(Clock::now() - last).count();
            if (still > run.longestStill) {
                run.longestStill = still;
                run.stillFrom = lastPercent;
            }
        };
        const vtkSmartPointer<vtkPolyData> solid =
            geometry::volume::buildVolumeSolid(surface, params, {}, nullptr, [&](int percent) {
                if (percent != lastPercent) {
                    if (std::getenv("VOLUME_BENCH_TIMELINE")) {
                        std::fprintf(stderr, "  %d thread(s) %6.2f s: %d %%\n", run.threads,
                                     std::chrono::duration<double>(Clock::now() - start).count(), percent);
                    }
                    stretchEnds();
                    last = Clock::now();
                    lastPercent = percent;
                }
            });
        stretchEnds();
        run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        run.triangles = solid ? solid->GetNumberOfCells() : 0;
    };
    bench::runOnThreads(threads, build);
    return run;
}

constexpr int kRounds = 3;
constexpr double kSpeedUpGoal = 3.0;

void BM_WallOnOneAgainstEightThreads(benchmark::State& state)
{
    const int index = static_cast<int>(state.range(0));
    vtkPolyData* surface = scan(index);
    WallRun one;
    WallRun eight;
    double longestStill = 0.0;
    const auto keep = [&](WallRun& kept, const WallRun& run) {
        longestStill = std::max(longestStill, run.longestStill);
        kept = run;
        return run.seconds;
    };
    bench::PairedBest best;
    for (auto _ : state) {
        best = bench::interleavedBest(
            kRounds, [&] { return keep(eight, runWall(surface, 8)); }, [&] { return keep(one, runWall(surface, 1)); });
        state.SetIterationTime(best.ours);
    }
    state.SetLabel(kGeneratedScans[index].name);
    state.counters["threads_ours"] = eight.threads;
    state.counters["threads_anchor"] = one.threads;
    state.counters["cores"] = bench::usableCores();
    state.counters["eight_ms"] = best.ours * 1e3;
    state.counters["one_ms"] = best.anchor * 1e3;
    state.counters["speed_up"] = 1.0 / best.ratio();
    state.counters["longest_still_s"] = longestStill;
    state.counters["input_triangles"] = static_cast<double>(surface->GetNumberOfCells());
    state.counters["output_triangles"] = static_cast<double>(eight.triangles);
    std::printf("%s (%lld triangles), fastest of %d interleaved rounds: %d threads %.0f ms, %d thread %.0f ms, %lld "
                "and %lld triangles built; speed-up %.2f x (goal: at least %.1f x on the 1M scan, %s); longest "
                "stretch without progress %.2f s (goal: at most 1 s; from %d %% at %d thread(s) in the last round)\n",
                kGeneratedScans[index].name, static_cast<long long>(surface->GetNumberOfCells()), kRounds, eight.threads,
                best.ours * 1e3, one.threads, best.anchor * 1e3, static_cast<long long>(eight.triangles),
                static_cast<long long>(one.triangles), 1.0 / best.ratio(), kSpeedUpGoal,
                1.0 / best.ratio() >= kSpeedUpGoal ? "met" : "not met", longestStill,
                eight.longestStill >= one.longestStill ? eight.stillFrom : one.stillFrom,
                eight.longestStill >= one.longestStill ? eight.threads : one.threads);
}
BENCHMARK(BM_WallOnOneAgainstEightThreads)
    ->DenseRange(0, bench::kGeneratedScanCount - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    std::printf("threads: 1 (VTK's sequential backend) and 8 (vtkSMPTools, backend %s, TBB's limit set alike); the "
                "process may use %d cores\n",
                vtkSMPTools::GetBackend(), bench::usableCores());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
