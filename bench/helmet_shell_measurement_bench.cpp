// "Measure and check" of a finished helmet shell of about a million triangles (a noisy solid
// dome with slivers and needles, its rim below the head's equator) against a noisy head scan
// of about 130 000 points: cleaning, topology, orientation, wall thickness, fit and donning.
// The wall probes and the fit's rays run over vtkSMPTools' pool, the rest on the calling thread.

#include "HelmetShellSolids.h"
#include "ScanCorpus.h"
#include "geometry/helmet/ShellMeasurement.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <cstdio>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

struct ShellBenchScene {
    vtkSmartPointer<vtkPolyData> shell;
    vtkSmartPointer<vtkPolyData> head;
};

const ShellBenchScene& shellBenchScene()
{
    static const ShellBenchScene scene = [] {
        ShellBenchScene made;
        made.shell = test::thickDomeShell(100.0, 4.0, 115.0, 250, 1000);
        corpus::addScanNoise(made.shell, 0.2, 0.05, 31);
        made.shell = corpus::withSliversAndNeedles(made.shell, 200, 32);
        made.head = corpus::sphere(94.0, 255, 510);
        corpus::addScanNoise(made.head, 0.2, 0.1, 33);
        std::printf("shell: %lld triangles; head: %lld points; threads: %d (vtkSMPTools)\n",
                    static_cast<long long>(made.shell->GetNumberOfPolys()),
                    static_cast<long long>(made.head->GetNumberOfPoints()), vtkSMPTools::GetEstimatedNumberOfThreads());
        return made;
    }();
    return scene;
}

void BM_MeasureRailShell(benchmark::State& state)
{
    const ShellBenchScene& scene = shellBenchScene();
    validation::RailShellMeasurement last;
    for (auto _ : state) {
        last = validation::measureRailShell(scene.shell, scene.head, {});
        benchmark::DoNotOptimize(last.clearanceByPoint.data());
    }
    std::printf("thinnest wall %.3f mm from %d samples, smallest clearance %.3f mm, %d ring levels\n",
                last.checks.minWallMm, last.wallSampleCount, last.checks.minClearanceMm, last.checks.closedRingLevels);
}
BENCHMARK(BM_MeasureRailShell)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
