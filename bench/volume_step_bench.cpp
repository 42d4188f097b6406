// The wall-thickness step on an open, noisy limb-sized scan of about 500,000 triangles with
// small holes: densify to 0.6 mm, offset by 3 mm, close with the rounded rim (the worker's
// whole job without the optional finishing passes), and the offset and rim alone on the
// undensified scan. Our code runs on one thread (VTK's cleaning filters may use its pool);
// there is no outside anchor for this operation, so the counters state the work and the
// peak resident memory of the job (the peak is reset before each run).
#include "ScanCorpus.h"
#include "tools/volume/VolumeSolid.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

using namespace fendral;

namespace {

struct Fixture {
    vtkSmartPointer<vtkPolyData> scan;
    Fixture()
    {
        auto tube = corpus::openCylinder(60.0, 400.0, 500, 500);
        corpus::addScanNoise(tube, 0.2, 0.1, 21u);
        scan = corpus::punchHoles(tube, {40, 1, 4}, 5u).mesh;
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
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

void run(benchmark::State& state, bool densify)
{
    tools::volume::VolumeSolidParams params;
    params.thickness = 3.0;
    vtkIdType triangles = 0;
    double peak = 0.0;
    for (auto _ : state) {
        resetPeakMemory();
        const auto start = std::chrono::steady_clock::now();
        vtkSmartPointer<vtkPolyData> surface =
            densify ? tools::volume::densifyForVolume(fixture().scan) : fixture().scan;
        vtkSmartPointer<vtkPolyData> solid = tools::volume::buildVolumeSolid(surface, params, {}, nullptr);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        triangles = solid ? solid->GetNumberOfCells() : 0;
        peak = peakMemoryMb();
    }
    state.counters["input_triangles"] = static_cast<double>(fixture().scan->GetNumberOfCells());
    state.counters["output_triangles"] = static_cast<double>(triangles);
    state.counters["peak_rss_mb"] = peak;
}

void BM_VolumeStepOnOpenScan(benchmark::State& state)
{
    run(state, true);
}
BENCHMARK(BM_VolumeStepOnOpenScan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OffsetAndRimOnOpenScan(benchmark::State& state)
{
    run(state, false);
}
BENCHMARK(BM_OffsetAndRimOnOpenScan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    std::printf("threads: ours 1, VTK filters %d (vtkSMPTools, backend %s); no anchor\n",
                vtkSMPTools::GetEstimatedNumberOfThreads(), vtkSMPTools::GetBackend());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
