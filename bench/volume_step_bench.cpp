// The wall-thickness step's worker job (refine where needed, offset by 3 mm, close with the
// rounded rim; the optional finishing passes off, as by default; one thread) on generated open limb
// scans of about 500,000 and 1,000,000 triangles with scanner noise and small holes, against
// the earlier job that refined the whole surface to 0.6 mm first (like with like: the same
// offset and rim after it). The counters state the triangles in and out and the peak
// resident memory of the job (reset before each run). BM_CancelLatency stops the job at 20
// random moments of its run and reports the longest wait from the stop request to its return
// (goal: at most 1 s); BM_ProgressGaps reports the longest stretch without a change of its
// percentage (goal: at most 2 s), printing each stretch over a second with the percentage it
// started from (VOLUME_BENCH_TIMELINE=1 prints every change with its time). Both run on the
// 1M leg, with and without the finishing passes, on a 300k forearm with a flange merged
// in (the wall built on the forearm, then the flange united with it, as the step does), and
// on a noisy crown with the hole step's vents cut through it (a helmet wall); their job ends
// with the worker's measure of the built solid.
#include "ScanCorpus.h"
#include "geometry/surface/MeshDensityService.h"
#include "geometry/volume/VolumeSolid.h"
#include "tools/cutting/PatternCuttingService.h"
#include "tools/limb/flange/FlangeAssembly.h"
#include "tools/limb/flange/FlangeEdgeSelection.h"
#include "tools/limb/flange/FlangeSolid.h"
#include "tools/shellfeatures/holes/HoleLayout.h"
#include "tools/volume/FlangeJoin.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>

// After vtkSMPTools.h: it brings in Qt, whose emit keyword breaks the TBB headers included there.
#include "mesh/ExportGate.h"

using namespace fendral;

namespace {

using Clock = std::chrono::steady_clock;

// An open tube the size of a lower leg (radius 60 mm, 400 mm long) sampled with about
// 2 x rings x 500 triangles, noisy, with 40 small holes and a pinched pair.
vtkPolyData* limbScan(int rings)
{
    static std::map<int, vtkSmartPointer<vtkPolyData>> scans;
    auto& scan = scans[rings];
    if (!scan) {
        auto tube = corpus::openCylinder(60.0, 400.0, rings, 500);
        corpus::addScanNoise(tube, 0.2, 0.1, 21u);
        scan = corpus::punchHoles(tube, {40, 1, 4}, 5u).mesh;
    }
    return scan;
}

void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakMemoryMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

geometry::volume::VolumeSolidParams defaultParams()
{
    geometry::volume::VolumeSolidParams params;
    params.thickness = 3.0;
    return params;
}

// Runs job on the limb scan of state.range(0) rings, timing each run and stating the
// triangles in and out and the peak resident memory of the last run.
template <typename Job> void measure(benchmark::State& state, Job job)
{
    vtkPolyData* scan = limbScan(static_cast<int>(state.range(0)));
    vtkSmartPointer<vtkPolyData> solid;
    double peak = 0.0;
    for (auto _ : state) {
        resetPeakMemory();
        const auto start = Clock::now();
        solid = job(scan);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        peak = peakMemoryMb();
    }
    const double in = static_cast<double>(scan->GetNumberOfCells());
    const double out = solid ? static_cast<double>(solid->GetNumberOfCells()) : 0.0;
    state.counters["input_triangles"] = in;
    state.counters["output_triangles"] = out;
    state.counters["output_per_input"] = out / in;
    state.counters["peak_rss_mb"] = peak;
}

void BM_VolumeStep(benchmark::State& state)
{
    measure(state,
            [](vtkPolyData* scan) { return geometry::volume::buildVolumeSolid(scan, defaultParams(), {}, nullptr); });
}
BENCHMARK(BM_VolumeStep)->Arg(500)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The earlier job: the whole surface refined to 0.6 mm edges, then the same offset and rim.
void BM_VolumeStepRefiningEverythingTo06mm(benchmark::State& state)
{
    measure(state, [](vtkPolyData* scan) {
        geometry::surface::MeshDensityService density;
        vtkSmartPointer<vtkPolyData> dense = density.densifyToEdgeLength(scan, 0.6);
        return geometry::volume::buildVolumeSolid(dense, defaultParams(), {}, nullptr);
    });
}
BENCHMARK(BM_VolumeStepRefiningEverythingTo06mm)
    ->Arg(500)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A forearm (radius 40 mm, 300 mm long, about 300,000 triangles, noisy) with the flange
// tool's default flange merged on its upper rim.
vtkPolyData* flangedForearm()
{
    static vtkSmartPointer<vtkPolyData> scan;
    if (!scan) {
        auto arm = corpus::openCylinder(40.0, 300.0, 300, 500);
        corpus::addScanNoise(arm, 0.1, 0.05, 7u);
        tools::flange::FlangeEdgeSelector selector;
        selector.mesh = arm;
        selector.selectLoop();
        tools::flange::FlangeApplyInput input;
        input.loopPointIds = selector.loopPointIds;
        input.angleMaps = selector.angleMaps;
        scan = tools::flange::mergeFlangeIntoShell(arm, tools::flange::buildFlangePieces(arm, input));
    }
    return scan;
}

// A noisy open crown (a dome of radius 45 mm, 112 rings of 180 points: about the area and the
// edge length of the crown a helmet is cut from) with the vents the hole step lays out on it,
// cut as that step cuts them into an open surface (edges down to a twelfth of the smallest
// vent's radius along every rim): a few hundred finely cut rims.
vtkPolyData* ventedDome()
{
    static vtkSmartPointer<vtkPolyData> scan;
    if (!scan) {
        namespace holes = tools::shellfeatures;
        auto dome = corpus::openDome(45.0, 112, 180);
        corpus::addScanNoise(dome, 0.2, 0.3, 38u);
        const vtkSmartPointer<vtkPolyData> surface = holes::triangulateWithNormals(dome);
        const holes::HsdHoleParams params;
        const std::vector<tools::PatternPoint> vents = holes::computeHoleLayout(surface, params, nullptr, {});
        const double radius = (params.minRadiusMm + params.maxRadiusMm) / 2.0;
        scan = tools::PatternCuttingService::cut(surface, vents, radius, radius,
                                                 std::max(params.minRadiusMm / 12.0, 0.0625), params.shapeSides, {},
                                                 nullptr);
        std::printf("vented dome: %zu vents, %lld triangles\n", vents.size(),
                    static_cast<long long>(scan ? scan->GetNumberOfCells() : 0));
    }
    return scan;
}

// The scans and settings both measures run on: 0 the 1M leg, 1 the 1M leg with the
// finishing passes, 2 the flanged forearm, 3 the vented dome as a helmet wall.
struct Case {
    vtkPolyData* scan;
    geometry::volume::VolumeSolidParams params;
};

// The step's worker job: the wall built on the scan without its flanges, then those united
// with it (a scan without flanges: the wall alone), then measured as the worker measures it for
// the export gate (pieces, edges, the crossings unless the build counted them, and for a limb
// the wall by rays against the 3 mm it was built with). The union's progress is counted on from
// 100, the measure's from 200.
void runJob(const Case& c, const std::atomic<bool>* cancel, const geometry::volume::VolumeProgress& progress)
{
    const tools::volume::FlangeSplit split = tools::volume::separateFlanges(c.scan);
    const auto joining = [&progress](int percent) {
        if (progress) {
            progress(100 + percent);
        }
    };
    std::int64_t crossings = -1;
    const vtkSmartPointer<vtkPolyData> solid =
        tools::volume::buildWallWithFlanges(split.rest, split.flanges, c.params, {}, cancel, progress, joining, nullptr,
                                            &crossings)
            .solid;
    if (!solid || (cancel && cancel->load())) {
        return;
    }
    mesh::ExportExpectations built;
    if (c.params.helmetMode == 0) {
        built.builtWall = {c.params.thickness, c.params.thickness};
    }
    mesh::SolidMeasureOptions options = mesh::measureOptionsFor(built);
    options.knownCrossingPairs = crossings;
    options.cancel = cancel;
    options.progress = [&progress](int measured) {
        if (progress) {
            progress(200 + measured);
        }
    };
    benchmark::DoNotOptimize(mesh::measureSolid(solid, options).triangles);
}

Case caseOf(std::int64_t index)
{
    Case c{index == 3 ? ventedDome() : index == 2 ? flangedForearm() : limbScan(1000), defaultParams()};
    c.params.finish = index == 1;
    c.params.helmetMode = index == 3 ? 1 : 0;
    return c;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The job stopped at 20 moments drawn evenly at random over its uncancelled run time: the
// longest and the mean wait from the stop request to the job's return.
void BM_CancelLatency(benchmark::State& state)
{
    const Case c = caseOf(state.range(0));
    const auto fullStart = Clock::now();
    runJob(c, nullptr, {});
    const double fullRun = secondsSince(fullStart);
    std::mt19937 random(11u);
    std::uniform_real_distribution<double> moment(0.0, fullRun);
    double longest = 0.0;
    // The percentage last reported before the stop that waited longest: its stage.
    int longestAtPercent = -1;
    double sum = 0.0;
    int stops = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            const double delay = moment(random);
            std::atomic<bool> cancel{false};
            std::atomic<bool> done{false};
            std::atomic<int> percent{0};
            Clock::time_point returned;
            std::thread job([&] {
                runJob(c, &cancel, [&percent](int reported) { percent.store(reported); });
                returned = Clock::now();
                done.store(true);
            });
            const auto started = Clock::now();
            while (!done.load() && secondsSince(started) < delay) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const auto requested = Clock::now();
            const int stoppedAt = percent.load();
            cancel.store(true);
            job.join();
            if (returned > requested) {
                const double wait = std::chrono::duration<double>(returned - requested).count();
                if (wait > longest) {
                    longestAtPercent = stoppedAt;
                }
                longest = std::max(longest, wait);
                sum += wait;
                ++stops;
            }
        }
        state.SetIterationTime(longest);
    }
    state.counters["uncancelled_run_s"] = fullRun;
    state.counters["longest_wait_s"] = longest;
    state.counters["longest_wait_after_percent"] = longestAtPercent;
    state.counters["mean_wait_s"] = stops > 0 ? sum / stops : 0.0;
    state.counters["stops_while_running"] = stops;
    state.counters["input_triangles"] = static_cast<double>(c.scan->GetNumberOfCells());
}
BENCHMARK(BM_CancelLatency)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// One whole job: the longest stretch between two changes of its percentage (from the start
// to the first report and from the last one to the end included).
void BM_ProgressGaps(benchmark::State& state)
{
    const Case c = caseOf(state.range(0));
    double longest = 0.0;
    // The percentage the longest stretch started from (-1: the start): its stage.
    int longestFromPercent = -1;
    int reports = 0;
    int overGoal = 0;
    for (auto _ : state) {
        auto last = Clock::now();
        int lastPercent = -1;
        const auto start = last;
        const auto stretchEnds = [&] {
            // Every stretch past a second, with the percentage it started from.
            if (secondsSince(last) > 1.0) {
                std::fprintf(stderr, "  stretch of %.2f s from %d %%\n", secondsSince(last), lastPercent);
            }
            if (secondsSince(last) > 2.0) {
                ++overGoal;
            }
            if (secondsSince(last) > longest) {
                longest = secondsSince(last);
                longestFromPercent = lastPercent;
            }
        };
        runJob(c, nullptr, [&](int percent) {
            if (percent != lastPercent) {
                if (std::getenv("VOLUME_BENCH_TIMELINE")) {
                    std::fprintf(stderr, "  %6.2f s: %d %%\n", secondsSince(start), percent);
                }
                stretchEnds();
                last = Clock::now();
                lastPercent = percent;
                ++reports;
            }
        });
        stretchEnds();
        state.SetIterationTime(secondsSince(start));
    }
    state.counters["longest_gap_s"] = longest;
    state.counters["longest_gap_from_percent"] = longestFromPercent;
    state.counters["progress_changes"] = reports;
    state.counters["stretches_over_2s"] = overGoal;
    state.counters["input_triangles"] = static_cast<double>(c.scan->GetNumberOfCells());
}
BENCHMARK(BM_ProgressGaps)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Both jobs run on the calling thread: our loops are serial and so are the VTK filters
    // they use (cleaning, triangulation, adaptive subdivision); the crossing test of the
    // volume step alone runs on the vtkSMPTools pool. The cancel and progress measures run
    // the volume step alone, on the same threads.
    std::printf("threads: volume step 1 (its crossing test on the vtkSMPTools pool of %d, backend %s), "
                "whole-surface 0.6 mm job 1; hardware threads %u\n",
                vtkSMPTools::GetEstimatedNumberOfThreads(), vtkSMPTools::GetBackend(),
                std::thread::hardware_concurrency());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
