// One landmark pick on an aligned torso scan of about a million points: the scan frame,
// the staged torso frame, side fixing and the automatic landmark estimate that a pick on an
// aligned scan re-runs (goal: 100 ms). Anchor: vtkCutter cutting the same mesh at the
// heights the estimate reads (its fixed slices and the 5 mm rows of the spine trace), in one
// pass. Both sides run on one thread; the thread counts are printed.

#include "../tests/torso/analysis/CodeBuiltTorso.h"
#include "torso/analysis/TorsoFrames.h"
#include "torso/analysis/TorsoLandmarkEstimate.h"

#include <benchmark/benchmark.h>

#include <vtkCutter.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkSMPTools.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace fendral::scoliosis;

fixture::TorsoShape shape()
{
    fixture::TorsoShape s;
    s.around = 1600;
    s.rowStep = 0.625;
    s.noise = 0.5;
    s.holesUnderArms = true;
    s.arms = true;
    s.grooveX = [](double z) { return z > 110 && z < 560 ? 20 * std::sin(M_PI * (z - 110) / 450) : 0.0; };
    return s;
}

vtkPolyData* torso()
{
    static vtkSmartPointer<vtkPolyData> mesh = fixture::buildTorso(shape());
    return mesh;
}

std::vector<double> sliceHeights()
{
    std::vector<double> heights{30, 110, 125, 164.4, 172, 353, 376, 468, 540};
    for (double z = 110; z <= 560; z += 5)
        heights.push_back(z);
    return heights;
}

void BM_LandmarkPickOnAlignedTorso(benchmark::State& state)
{
    UserLandmarks lm = fixture::torsoLandmarks(shape());
    lm.placed[axillaL] = true;
    lm.points[axillaL] = {-150, 0, 468};
    for (auto _ : state) {
        const ScanFrame scan = estimateScanFrame(torso());
        UserLandmarks picked = lm;
        const TorsoFrame sides = buildTorsoFrame(torso(), scan, picked, 2);
        fixLandmarkSides(sides, picked);
        const TorsoFrame frame = buildTorsoFrame(torso(), scan, picked, 4);
        const TorsoLandmarks estimate = estimateTorsoLandmarks(torso(), picked);
        benchmark::DoNotOptimize(frame.stage);
        benchmark::DoNotOptimize(estimate.valid);
    }
}

void BM_VtkCutterAtTheSameHeights(benchmark::State& state)
{
    const std::vector<double> heights = sliceHeights();
    for (auto _ : state) {
        vtkNew<vtkPlane> plane;
        plane->SetOrigin(0, 0, 0);
        plane->SetNormal(0, 0, 1);
        vtkNew<vtkCutter> cutter;
        cutter->SetInputData(torso());
        cutter->SetCutFunction(plane);
        for (size_t i = 0; i < heights.size(); ++i)
            cutter->SetValue(static_cast<int>(i), heights[i]);
        cutter->Update();
        benchmark::DoNotOptimize(cutter->GetOutput()->GetNumberOfPoints());
    }
}

BENCHMARK(BM_LandmarkPickOnAlignedTorso)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_VtkCutterAtTheSameHeights)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    vtkSMPTools::Initialize(1);
    if (!estimateTorsoLandmarks(torso(), fixture::torsoLandmarks(shape())).valid) {
        std::fprintf(stderr, "the estimate failed on the benchmark torso\n");
        return EXIT_FAILURE;
    }
    std::printf("torso of %lld points, %lld cells; %zu cut heights\n",
                static_cast<long long>(torso()->GetNumberOfPoints()),
                static_cast<long long>(torso()->GetNumberOfCells()), sliceHeights().size());
    std::printf("threads: pick side 1 (plain loops), cutter side %d (VTK SMP backend %s)\n",
                vtkSMPTools::GetEstimatedNumberOfThreads(), vtkSMPTools::GetBackend());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
