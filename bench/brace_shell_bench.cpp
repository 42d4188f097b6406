// The brace shell build on a 150k-triangle scan-like brace with 300 hexagonal holes, 10 strap
// slots and a line of 10 letters: time per stage (cut, clean-up, densify, offset, rim,
// letters), peak memory, how soon a cancel stops the shell step's job, and the densify stage beside
// vtkAdaptiveSubdivisionFilter brought to the same cell count.

#include "BraceShellSurfaces.h"
#include "torso/brace/BraceFeatureCutter.h"
#include "torso/brace/BraceShellBuilder.h"
#include "geometry/surface/MeshDensityService.h"
#include "torso/design/BraceFeatureLayout.h"
#include "tools/scoliosis/BraceShellJob.h"
#include "tools/scoliosis/BraceTextOutlines.h"

#include <benchmark/benchmark.h>

#include <vtkAdaptiveSubdivisionFilter.h>
#include <vtkAppendPolyData.h>
#include <vtkMassProperties.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <map>
#include <random>
#include <string>
#include <thread>

// After VTK's thread pool headers: Qt's "emit" keyword would break them.
#include <QGuiApplication>

using namespace fendral::geometry::scoliosis;
using namespace fendral::tools::scoliosis;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kBracePi = 3.14159265358979323846;
// The surface, the feature positions and the axis samples share this radius; if one of them used
// another value, the holes, slots and letters would be placed off the trunk's wall.
constexpr double kBraceRadius = 150.0;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes. It is the high-water
// mark of the whole process and never falls, so memory used by a benchmark that ran earlier is
// included.
double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// 375 x 200 quads over 300 degrees of a 150 mm trunk, 400 mm high: 150,000 triangles with
// noise and slivers; with gaps for the cut and the build, without them for the letters, which
// fail on any gap under them.
vtkSmartPointer<vtkPolyData> braceSurface(int gapEvery = 97)
{
    return fendral::testing::scanLikeArc(kBraceRadius, 400.0, 300.0, 375, 200, 0.3, 7, gapEvery);
}

// The 15 x 20 holes span 40 to 268 degrees and heights 50 to 344; the slots stand clear of them at
// 12 and 288 degrees.
fendral::scoliosis::BraceFeatureLayout braceFeatures()
{
    fendral::scoliosis::BraceFeatureLayout layout;
    // Puts an angle and a height on the cylinder of the shared radius: 90 degrees at height 50
    // gives (0, 150, 50).
    const auto at = [](double angleDeg, double z) {
        const double a = angleDeg * kBracePi / 180.0;
        return std::array<double, 3>{kBraceRadius * std::cos(a), kBraceRadius * std::sin(a), z};
    };
    // The unit radial direction at that angle, with no height component because the trunk is a
    // straight cylinder.
    const auto outward = [](double angleDeg) {
        const double a = angleDeg * kBracePi / 180.0;
        return std::array<double, 3>{std::cos(a), std::sin(a), 0.0};
    };
    for (int row = 0; row < 15; ++row)
        for (int column = 0; column < 20; ++column) {
            const double angle = 40.0 + column * 12.0;
            layout.features.push_back(
                fendral::scoliosis::makeBraceFeature(1, at(angle, 50.0 + row * 21.0), outward(angle), 5.0, 5.0, false));
        }
    for (int k = 0; k < 10; ++k) {
        // Even slots go to one side and odd ones to the other, five each. Heights rise by 34 per
        // slot, so neighbours on one side are 68 apart, and the last slot is at 346.
        const double angle = k % 2 == 0 ? 12.0 : 288.0;
        layout.features.push_back(
            fendral::scoliosis::makeBraceFeature(2, at(angle, 40.0 + k * 34.0), outward(angle), 15.0, 2.5, true));
    }
    // These totals are set by hand and must follow the loops above: 15 rows of 20 holes, and 10
    // slots.
    layout.holeCount = 300;
    layout.slotCount = 10;
    return layout;
}

// A straight axis through x = y = 0, sampled every 10 mm from -10 to 410, so that it runs 10 mm
// past both ends of a brace 400 mm high.
fendral::scoliosis::TorsoAxis braceAxis()
{
    fendral::scoliosis::TorsoAxis axis;
    for (double z = -10.0; z <= 410.0; z += 10.0)
        axis.samples.push_back({z, 0.0, 0.0, kBraceRadius});
    return axis;
}

// The stage benchmark and the whole job both take their wall from here, so their times describe
// the same shell.
ShellBuildParams braceParams()
{
    ShellBuildParams params;
    params.wall = 4.0;
    params.edgeWall = 2.5;
    params.edgeFalloff = 25.0;
    return params;
}

// Stage times come from the builder's progress reports: each report is credited with the time
// since the one before. Reports of 10 after 200 ms and of 35 after 900 ms give a clean-up of 200
// ms and a densify of 700 ms.
void BM_ShellBuildStages(benchmark::State& state)
{
    auto surface = braceSurface(0);
    const auto layout = braceFeatures();
    // Made before the timed part, so the outlining of the text counts in neither letters_ms nor
    // total_ms.
    const auto outlines = embossTextOutlines("FENDRAL 26", 12.0);
    for (auto _ : state) {
        const auto start = Clock::now();
        auto cut = BraceFeatureCutter::cut(surface, layout, nullptr);
        const double cutMs = msSince(start);
        double last = 0.0;
        const auto buildStart = Clock::now();
        std::map<int, double> stageMs;
        const auto result = buildSolidShell(
            cut, braceParams(),
            [&](int percent, const char*) {
                const double now = msSince(buildStart);
                // Keyed by percent, so a second report of the same percent replaces the first
                // interval instead of adding to it.
                stageMs[percent] = now - last;
                last = now;
            },
            nullptr);
        const auto embossStart = Clock::now();
        std::string error;
        // The letters are a mesh of their own here and are not joined to the shell; a null result
        // shows as letters_ok 0.
        auto letters = embossText(outlines, result.shell, braceAxis(), 150.0, 378.0, 1.2, &error);
        const double embossMs = msSince(embossStart);
        state.counters["cut_ms"] = cutMs;
        // The keys 10, 35, 65, 90 and 100 must match the percents the builder reports. A key that
        // was never reported reads as 0 ms without any error, because the map's operator[] inserts
        // it.
        state.counters["cleanup_ms"] = stageMs[10];
        state.counters["densify_ms"] = stageMs[35];
        state.counters["offset_ms"] = stageMs[65];
        state.counters["rim_ms"] = stageMs[90];
        state.counters["validate_ms"] = stageMs[100];
        state.counters["letters_ms"] = embossMs;
        state.counters["total_ms"] = msSince(start);
        state.counters["input_tris"] = static_cast<double>(surface->GetNumberOfCells());
        state.counters["densified_tris"] = static_cast<double>(result.densifiedTriangles);
        state.counters["shell_tris"] = static_cast<double>(result.shellTriangles);
        state.counters["closed"] = result.closed ? 1.0 : 0.0;
        state.counters["letters_ok"] = letters != nullptr ? 1.0 : 0.0;
        state.counters["boundary_loops"] = result.inputBoundaryLoops;
    }
    state.counters["peak_rss_mb"] = peakRssMb();
}
// One iteration, since the counters are assigned and not summed; more would leave just the last
// run's figures.
BENCHMARK(BM_ShellBuildStages)->Unit(benchmark::kMillisecond)->Iterations(1);

// The shell step's whole job (torso piece, cut, build, letters joined by the exact boolean) on
// the gapless brace: its uncancelled run, then the same job stopped at moments drawn evenly at
// random over that run's time. Each wait runs from the stop request to the job's return; the
// last progress key before the longest wait's stop names where the job did not look.
BraceShellJob braceJob()
{
    // The same brace, text, angle, height and relief as in the stage benchmark. The text height of
    // 378 lies above the top row of holes at 344 and the last slot at 346.
    BraceShellJob job;
    job.surface = braceSurface(0);
    job.features = braceFeatures();
    job.axis = braceAxis();
    job.outlines = embossTextOutlines("FENDRAL 26", 12.0);
    job.textHeight = 378.0;
    job.textAngle = 150.0;
    job.design.emboss.relief = 1.2;
    job.params = braceParams();
    return job;
}

struct CancelPair {
    double uncancelledS = 0.0;
    double longestWaitS = 0.0;
    double meanWaitS = 0.0;
    std::string longestStage;
};
// Carries results between benchmarks and on to main. The uncancelled run is registered first, so
// its time is normally ready when the cancel benchmark draws its moments.
CancelPair shellJobPair;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Both sides run the job on one thread of its own, as the step's worker does; its point loops
// share the vtkSMPTools pool.
void countThreads(benchmark::State& state)
{
    state.counters["job_threads"] = 1;
    state.counters["smp_pool_threads"] = vtkSMPTools::GetEstimatedNumberOfThreads();
}

void BM_ShellJobUncancelled(benchmark::State& state)
{
    const BraceShellJob job = braceJob();
    std::atomic<bool> never{false};
    for (auto _ : state) {
        const auto start = Clock::now();
        const BraceShellOutcome out = buildBraceShell(job, &never, [](int, const char*) {});
        // Manual timing reports just the job itself, and the same figure is kept as the range for
        // the cancel moments.
        shellJobPair.uncancelledS = secondsSince(start);
        state.SetIterationTime(shellJobPair.uncancelledS);
        state.counters["shell_tris"] = static_cast<double>(out.result.shellTriangles);
        state.counters["letters_joined"] = out.embossFailed ? 0.0 : 1.0;
    }
    countThreads(state);
}
BENCHMARK(BM_ShellJobUncancelled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ShellJobCancel(benchmark::State& state)
{
    const BraceShellJob job = braceJob();
    // Reached when a benchmark filter left out the uncancelled run. Without this measurement the
    // range would be empty and every stop would fall at the job's start.
    if (shellJobPair.uncancelledS <= 0.0) {
        std::atomic<bool> never{false};
        const auto start = Clock::now();
        buildBraceShell(job, &never, [](int, const char*) {});
        shellJobPair.uncancelledS = secondsSince(start);
    }
    const int stopCount = static_cast<int>(state.range(0));
    // The fixed seed repeats the same fractions of the run each time; the moments in seconds still
    // scale with the measured run time.
    std::mt19937 random(29u);
    std::uniform_real_distribution<double> moment(0.0, shellJobPair.uncancelledS);
    double longest = 0.0, sum = 0.0;
    int stops = 0, cancelled = 0;
    std::string longestStage;
    for (auto _ : state) {
        for (int i = 0; i < stopCount; ++i) {
            const double delay = moment(random);
            std::atomic<bool> cancel{false};
            std::atomic<bool> done{false};
            // Holds just the pointer to the progress key, which is read again after the job has
            // returned, so the keys must outlive the call.
            std::atomic<const char*> stage{"none"};
            Clock::time_point returned;
            std::string error;
            std::thread worker([&] {
                error = buildBraceShell(job, &cancel, [&stage](int, const char* key) { stage = key; }).result.error;
                // The time and the error are plain variables written by the worker; the main
                // thread reads them after join, which makes that safe without a lock. The flag is
                // set last.
                returned = Clock::now();
                done = true;
            });
            const auto started = Clock::now();
            // Sleeps in steps of 1 ms instead of the whole delay, so a job that ends early is
            // noticed; the stop may come slightly after the drawn moment.
            while (!done.load() && secondsSince(started) < delay)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto requested = Clock::now();
            // Read before the flag is set, so the key names the stage the stop fell in and not one
            // reported afterwards.
            const char* askedIn = stage.load();
            cancel = true;
            worker.join();
            // The job had finished before the stop was requested, so there is no wait to measure;
            // the draw is left out of the mean and the count instead of entering as zero.
            if (returned <= requested)
                continue;
            const double wait = std::chrono::duration<double>(returned - requested).count();
            if (wait > longest) {
                longest = wait;
                longestStage = askedIn;
            }
            sum += wait;
            ++stops;
            // A job may run to its end although the stop came while it was running. Its wait still
            // counts, and the gap between stops_while_running and stops_cancelled shows how often
            // this happened.
            cancelled += error == kShellCancelled ? 1 : 0;
            if (error != kShellCancelled)
                std::printf("a stop %.2f s in returned \"%s\" after \"%s\"\n", delay, error.c_str(), askedIn);
        }
        // The reported time is the longest wait, not the time the 40 runs took.
        state.SetIterationTime(longest);
    }
    shellJobPair.longestWaitS = longest;
    shellJobPair.meanWaitS = stops > 0 ? sum / stops : 0.0;
    shellJobPair.longestStage = longestStage;
    state.counters["uncancelled_run_s"] = shellJobPair.uncancelledS;
    state.counters["longest_wait_ms"] = 1000.0 * longest;
    state.counters["mean_wait_ms"] = 1000.0 * shellJobPair.meanWaitS;
    state.counters["stops_while_running"] = stops;
    state.counters["stops_cancelled"] = cancelled;
    countThreads(state);
}
BENCHMARK(BM_ShellJobCancel)->Arg(40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The densify stage alone (ours, 1.8 mm target) and VTK's adaptive subdivision with its
// maximum edge chosen to reach about the same cell count.
void BM_DensifyStage(benchmark::State& state)
{
    auto surface = braceSurface();
    fendral::geometry::surface::MeshDensityService density;
    density.cellLimit = 900000 * 3 / 2;
    for (auto _ : state) {
        const auto start = Clock::now();
        // Runs once; its cell count is the target for the search below.
        auto ours = density.densifyToEdgeLength(surface, 1.8);
        const double oursMs = msSince(start);
        // Binary search of VTK's maximum edge length for the same cell count.
        double low = 0.5, high = 6.0, vtkMs = 0.0;
        vtkIdType vtkCells = 0;
        for (int step = 0; step < 12; ++step) {
            // The first try is 3.25. Too many cells means the edge is too short, so low moves up
            // to 3.25 and the next try is 4.625; too few moves high down.
            const double edge = 0.5 * (low + high);
            auto filter = vtkSmartPointer<vtkAdaptiveSubdivisionFilter>::New();
            filter->SetInputData(surface);
            filter->SetMaximumEdgeLength(edge);
            filter->SetMaximumNumberOfPasses(16);
            const auto vtkStart = Clock::now();
            filter->Update();
            // Overwritten at each step, so vtk_ms is the time of the last edge tried and not of
            // the whole search.
            vtkMs = msSince(vtkStart);
            vtkCells = filter->GetOutput()->GetNumberOfCells();
            // Stops within 2 percent: for 800,000 cells of ours, a difference below 16,000. If
            // twelve steps do not get there, the last try stands, so compare the two cell counters
            // before the times.
            if (std::abs(static_cast<double>(vtkCells - ours->GetNumberOfCells())) < 0.02 * ours->GetNumberOfCells())
                break;
            (vtkCells > ours->GetNumberOfCells() ? low : high) = edge;
        }
        state.counters["ours_ms"] = oursMs;
        state.counters["ours_cells"] = static_cast<double>(ours->GetNumberOfCells());
        state.counters["vtk_ms"] = vtkMs;
        state.counters["vtk_cells"] = static_cast<double>(vtkCells);
    }
}
// The benchmark's own time column includes the search; the comparison is in the ours_ms and vtk_ms
// counters.
BENCHMARK(BM_DensifyStage)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform plugin when constructed;
    // offscreen lets the bench run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the letters' font
    std::printf("threads: shell build 1 (ours, single thread), VTK filters %d (vtkSMPTools), adaptive subdivision 1\n",
                vtkSMPTools::GetEstimatedNumberOfThreads());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stays zero when the cancel benchmark was filtered out or no stop met a running job, and then
    // there is no pair to print.
    if (shellJobPair.longestWaitS > 0.0)
        std::printf(
            "shell job cancel: uncancelled %.2f s on 1 job thread + %d pool threads; stopped on 1 job thread + %d "
            "pool threads: longest wait %.0f ms (last progress before the stop: \"%s\"), mean %.0f ms\n",
            shellJobPair.uncancelledS, vtkSMPTools::GetEstimatedNumberOfThreads(),
            vtkSMPTools::GetEstimatedNumberOfThreads(), 1000.0 * shellJobPair.longestWaitS,
            shellJobPair.longestStage.c_str(), 1000.0 * shellJobPair.meanWaitS);
    return 0;
}
