// The wall-thickness step's worker job (refine where needed, offset by 3 mm, close with the
// rounded rim; the optional finishing passes off, as by default; one thread) on generated open limb
// scans of about 500,000 and 1,000,000 triangles with scanner noise and small holes, against
// the earlier job that refined the whole surface to 0.6 mm first (like with like: the same
// offset and rim after it). The counters state the triangles in and out and the peak
// resident memory of the job (reset before each run). BM_CancelLatency stops the job at
// several moments and reports the longest wait from the stop request to its return.
#include "ScanCorpus.h"
#include "tools/MeshDensityService.h"
#include "tools/volume/VolumeSolid.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>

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

tools::volume::VolumeSolidParams defaultParams()
{
    tools::volume::VolumeSolidParams params;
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
            [](vtkPolyData* scan) { return tools::volume::buildVolumeSolid(scan, defaultParams(), {}, nullptr); });
}
BENCHMARK(BM_VolumeStep)->Arg(500)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The earlier job: the whole surface refined to 0.6 mm edges, then the same offset and rim.
void BM_VolumeStepRefiningEverythingTo06mm(benchmark::State& state)
{
    measure(state, [](vtkPolyData* scan) {
        tools::MeshDensityService density;
        vtkSmartPointer<vtkPolyData> dense = density.densifyToEdgeLength(scan, 0.6);
        return tools::volume::buildVolumeSolid(dense, defaultParams(), {}, nullptr);
    });
}
BENCHMARK(BM_VolumeStepRefiningEverythingTo06mm)
    ->Arg(500)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The job on the 1M scan stopped 0.2 s, 0.5 s, 1 s, 2 s and 3 s after it started: the
// longest and the mean wait from the stop request to the job's return.
void BM_CancelLatency(benchmark::State& state)
{
    vtkPolyData* scan = limbScan(1000);
    double longest = 0.0;
    double sum = 0.0;
    int stops = 0;
    for (auto _ : state) {
        for (double delay : {0.2, 0.5, 1.0, 2.0, 3.0}) {
            std::atomic<bool> cancel{false};
            std::atomic<bool> done{false};
            Clock::time_point returned;
            std::thread job([&] {
                tools::volume::buildVolumeSolid(scan, defaultParams(), {}, &cancel);
                returned = Clock::now();
                done.store(true);
            });
            const auto started = Clock::now();
            while (!done.load() && Clock::now() - started < std::chrono::duration<double>(delay)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const auto requested = Clock::now();
            cancel.store(true);
            job.join();
            if (returned > requested) {
                const double wait = std::chrono::duration<double>(returned - requested).count();
                longest = std::max(longest, wait);
                sum += wait;
                ++stops;
            }
        }
        state.SetIterationTime(longest);
    }
    state.counters["longest_wait_s"] = longest;
    state.counters["mean_wait_s"] = stops > 0 ? sum / stops : 0.0;
    state.counters["stops_while_running"] = stops;
}
BENCHMARK(BM_CancelLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Both jobs run on the calling thread: our loops are serial and so are the VTK filters
    // they use (cleaning, triangulation, adaptive subdivision); the pool size is printed to
    // show what they leave unused.
    std::printf("threads: volume step 1, whole-surface 0.6 mm job 1 (vtkSMPTools pool of %d, backend %s, unused); "
                "hardware threads %u\n",
                vtkSMPTools::GetEstimatedNumberOfThreads(), vtkSMPTools::GetBackend(),
                std::thread::hardware_concurrency());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
