// The volume step's wall (offset by 3 mm, rounded rims, local crossing repair; no finishing
// passes, as by default) on one thread against eight, on the generated scans of about 250,000
// and 1,000,000 triangles (GeneratedScans.h: noisy ellipsoids with small holes). One
// thread is VTK's sequential backend; eight is VTK's pool and TBB's global limit both set to
// eight. The two counts run in turns in one process, the fastest of several rounds of each is
// compared (goal: eight threads at least 3 x faster than one on the 1M scan). Each run also
// states the longest stretch without a change of its percentage (goal: at most 1 s).
// BM_WallAgainstOpenVdb sets it beside OpenVDB's distance-field offset on the same scan and
// thread count (TBB's limit): the unsigned distance field of the scan on voxels of its median
// edge length, in a band reaching past 3 mm, and its 3 mm iso-surface extracted (quads split
// into two triangles); both sides from polydata to polydata, so OpenVDB's time includes
// reading the scan into its arrays and writing its surface back. The two run in turns; goal:
// ours within 1.5 x OpenVDB's at eight threads.
#include "BenchStatistics.h"
#include "BenchThreads.h"
#include "GeneratedScans.h"
#include "ProcessCores.h"
#include "geometry/volume/VolumeSolid.h"
#include "mesh/holes/MedianEdgeLength.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <openvdb/openvdb.h>
#include <openvdb/tools/MeshToVolume.h>
#include <openvdb/tools/VolumeToMesh.h>

#include <tbb/global_control.h>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <set>
#include <thread>
#include <utility>
#include <vector>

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
    bool finished = true; // false: stopped after kGiveUpSeconds (seconds is then infinite)
    int stoppedAt = -1; // the percentage last heard before the stop
};

// A run that takes longer is stopped as Cancel stops it and counted as not finished; a scan
// and thread count that did not finish once is not run again. (A library call the stop gives
// up on may go on in the background for a while.)
constexpr double kGiveUpSeconds = 60.0;

WallRun runWall(vtkPolyData* surface, int threads)
{
    static std::set<std::pair<vtkPolyData*, int>> gaveUp;
    WallRun run;
    if (gaveUp.count({surface, threads})) {
        run.finished = false;
        run.seconds = std::numeric_limits<double>::infinity();
        return run;
    }
    std::atomic<bool> stop{false};
    std::atomic<bool> built{false};
    std::thread watchdog([&] {
        const auto start = Clock::now();
        while (!built.load() && std::chrono::duration<double>(Clock::now() - start).count() < kGiveUpSeconds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop.store(!built.load());
    });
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
            geometry::volume::buildVolumeSolid(surface, params, {}, &stop, [&](int percent) {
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
        run.stoppedAt = lastPercent;
    };
    bench::runOnThreads(threads, build);
    built.store(true);
    watchdog.join();
    if (stop.load()) {
        run.finished = false;
        run.seconds = std::numeric_limits<double>::infinity();
        gaveUp.insert({surface, threads});
    }
    return run;
}

constexpr int kRounds = 3;
constexpr double kSpeedUpGoal = 3.0;

// The last finished run is kept; an unfinished one only marks it so.
void keepFinished(WallRun& kept, const WallRun& run)
{
    if (run.finished) {
        kept = run;
    } else if (kept.finished) {
        kept.finished = false;
        kept.stoppedAt = run.stoppedAt;
    } else if (run.stoppedAt >= 0) {
        kept.stoppedAt = run.stoppedAt;
    }
}

void printUnfinished(const char* what, const WallRun& run)
{
    if (run.finished) {
        return;
    }
    if (run.stoppedAt < 0) {
        std::printf("  ours on %s was not run: it did not finish within %.0f s before\n", what, kGiveUpSeconds);
        return;
    }
    std::printf("  ours on %s did not finish within %.0f s in a round (stopped at %d %%); it was not run again\n",
                what, kGiveUpSeconds, run.stoppedAt);
}

double reportedSeconds(double seconds)
{
    return std::isfinite(seconds) ? seconds : kGiveUpSeconds;
}

void BM_WallOnOneAgainstEightThreads(benchmark::State& state)
{
    const int index = static_cast<int>(state.range(0));
    vtkPolyData* surface = scan(index);
    WallRun one;
    WallRun eight;
    double longestStill = 0.0;
    const auto keep = [&](WallRun& kept, const WallRun& run) {
        longestStill = std::max(longestStill, run.longestStill);
        keepFinished(kept, run);
        return run.seconds;
    };
    bench::PairedBest best;
    for (auto _ : state) {
        best = bench::interleavedBest(
            kRounds, [&] { return keep(eight, runWall(surface, 8)); }, [&] { return keep(one, runWall(surface, 1)); });
        state.SetIterationTime(reportedSeconds(best.ours));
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
    printUnfinished("8 threads", eight);
    printUnfinished("1 thread", one);
}
BENCHMARK(BM_WallOnOneAgainstEightThreads)
    ->DenseRange(0, bench::kGeneratedScanCount - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

struct VdbRun {
    double seconds = 0.0;
    vtkIdType triangles = 0;
};

constexpr double kOffsetMm = 3.0;

VdbRun runOpenVdb(vtkPolyData* surface, double voxel, int threads)
{
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    VdbRun run;
    vtkSmartPointer<vtkPolyData> result;
    run.seconds = bench::secondsOf([&] {
        std::vector<openvdb::Vec3s> points(static_cast<std::size_t>(surface->GetNumberOfPoints()));
        for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
            double p[3];
            surface->GetPoint(i, p);
            points[static_cast<std::size_t>(i)] = openvdb::Vec3s(float(p[0]), float(p[1]), float(p[2]));
        }
        std::vector<openvdb::Vec3I> triangles;
        triangles.reserve(static_cast<std::size_t>(surface->GetNumberOfPolys()));
        auto cells = vtk::TakeSmartPointer(surface->GetPolys()->NewIterator());
        for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
            vtkIdType size = 0;
            const vtkIdType* ids = nullptr;
            cells->GetCurrentCell(size, ids);
            triangles.emplace_back(openvdb::Index32(ids[0]), openvdb::Index32(ids[1]), openvdb::Index32(ids[2]));
        }
        const openvdb::math::Transform::Ptr transform = openvdb::math::Transform::createLinearTransform(voxel);
        const float band = static_cast<float>(std::ceil(kOffsetMm / voxel) + 2.0);
        const openvdb::FloatGrid::Ptr field =
            openvdb::tools::meshToUnsignedDistanceField<openvdb::FloatGrid>(*transform, points, triangles, {}, band);
        std::vector<openvdb::Vec3s> outPoints;
        std::vector<openvdb::Vec3I> outTriangles;
        std::vector<openvdb::Vec4I> outQuads;
        openvdb::tools::volumeToMesh(*field, outPoints, outTriangles, outQuads, kOffsetMm, 0.0);
        auto shellPoints = vtkSmartPointer<vtkPoints>::New();
        shellPoints->SetNumberOfPoints(static_cast<vtkIdType>(outPoints.size()));
        for (std::size_t i = 0; i < outPoints.size(); ++i) {
            shellPoints->SetPoint(static_cast<vtkIdType>(i), outPoints[i].x(), outPoints[i].y(), outPoints[i].z());
        }
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        polys->AllocateEstimate(static_cast<vtkIdType>(outTriangles.size() + 2 * outQuads.size()), 3);
        for (const openvdb::Vec3I& t : outTriangles) {
            const vtkIdType ids[3] = {t[0], t[1], t[2]};
            polys->InsertNextCell(3, ids);
        }
        for (const openvdb::Vec4I& q : outQuads) {
            const vtkIdType first[3] = {q[0], q[1], q[2]};
            const vtkIdType second[3] = {q[0], q[2], q[3]};
            polys->InsertNextCell(3, first);
            polys->InsertNextCell(3, second);
        }
        result = vtkSmartPointer<vtkPolyData>::New();
        result->SetPoints(shellPoints);
        result->SetPolys(polys);
    });
    run.triangles = result->GetNumberOfPolys();
    return run;
}

constexpr double kOpenVdbGoal = 1.5;

// The goal is set at eight threads only.
double openVdbGoalAt(int threads)
{
    return threads == 1 ? 0.0 : kOpenVdbGoal;
}

void BM_WallAgainstOpenVdb(benchmark::State& state)
{
    const int index = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    vtkPolyData* surface = scan(index);
    const double voxel = mesh::medianEdgeLength(surface);
    WallRun ours;
    VdbRun vdb;
    bench::PairedBest best;
    for (auto _ : state) {
        best = bench::interleavedBest(
            kRounds,
            [&] {
                const WallRun run = runWall(surface, threads);
                keepFinished(ours, run);
                return run.seconds;
            },
            [&] {
                vdb = runOpenVdb(surface, voxel, threads);
                return vdb.seconds;
            });
        state.SetIterationTime(reportedSeconds(best.ours));
    }
    state.SetLabel(kGeneratedScans[index].name);
    state.counters["ours_threads"] = ours.threads;
    state.counters["openvdb_threads"] = threads;
    state.counters["ours_ms"] = best.ours * 1e3;
    state.counters["openvdb_ms"] = best.anchor * 1e3;
    state.counters["ratio"] = best.ratio();
    state.counters["goal"] = openVdbGoalAt(threads);
    state.counters["voxel_mm"] = voxel;
    state.counters["ours_triangles"] = static_cast<double>(ours.triangles);
    state.counters["openvdb_triangles"] = static_cast<double>(vdb.triangles);
    std::printf("%s, fastest of %d interleaved rounds: ours %.0f ms on %d thread(s), %lld triangles; OpenVDB %.0f ms on "
                "%d thread(s) (TBB's limit), voxel %.2f mm, %lld triangles; ",
                kGeneratedScans[index].name, kRounds, best.ours * 1e3, ours.threads,
                static_cast<long long>(ours.triangles), best.anchor * 1e3, threads, voxel,
                static_cast<long long>(vdb.triangles));
    bench::printRatioAgainstGoal(best.ratio(), openVdbGoalAt(threads));
    std::printf("\n");
    printUnfinished(threads == 1 ? "1 thread" : "8 threads", ours);
}
BENCHMARK(BM_WallAgainstOpenVdb)
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    std::printf("threads: ours 1 (VTK's sequential backend) and 8 (vtkSMPTools, backend %s, TBB's limit set alike); "
                "OpenVDB %s on TBB with its limit set to the same count; the process may use %d cores\n",
                vtkSMPTools::GetBackend(), openvdb::getLibraryVersionString(), bench::usableCores());
    openvdb::initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
