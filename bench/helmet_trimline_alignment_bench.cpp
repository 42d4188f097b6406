// The helmet liner's trim line and flare on a noisy open dome of about a million triangles
// (rim extraction, and the 15 degree lip of 8 mm after a 3 mm bend), and the principal-axes
// alignment of a turned, noisy million-triangle scan. Every function runs on the calling
// thread only.

#include "ScanCorpus.h"
#include "geometry/helmet/TrimlineFlare.h"
#include "workspace/PrincipalAxesAlignment.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cstdio>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

// The static smart pointer owns the dome and callers only borrow the raw pointer, so they must not
// delete it. Both trim line benchmarks use this one mesh.
vtkPolyData* trimlineBenchDome()
{
    static const vtkSmartPointer<vtkPolyData> dome = [] {
        auto made = corpus::openDome(90.0, 500, 1000);
        corpus::addScanNoise(made, 0.2, 0.1, 7);
        std::printf("dome: %lld triangles, %lld points, threads: 1\n", static_cast<long long>(made->GetNumberOfPolys()),
                    static_cast<long long>(made->GetNumberOfPoints()));
        return made;
    }();
    return dome;
}

// Turns the corpus scan by 40 degrees about the axis (1, 2, 3) through the origin. A rotation
// keeps the shape and size, so only the orientation differs from the source scan.
vtkPolyData* alignmentBenchScan()
{
    static const vtkSmartPointer<vtkPolyData> scan = [] {
        auto transform = vtkSmartPointer<vtkTransform>::New();
        transform->RotateWXYZ(40.0, 1.0, 2.0, 3.0);
        auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
        filter->SetInputData(corpus::millionTriangleScan());
        filter->SetTransform(transform);
        // Asks for double coordinates whatever the input's type, so the rotated points are not
        // rounded to float.
        filter->SetOutputPointsPrecision(vtkAlgorithm::DOUBLE_PRECISION);
        filter->Update();
        auto made = vtkSmartPointer<vtkPolyData>::New();
        // The deep copy has its own arrays and shares none with the filter's output.
        made->DeepCopy(filter->GetOutput());
        std::printf("scan: %lld triangles, %lld points, threads: 1\n", static_cast<long long>(made->GetNumberOfPolys()),
                    static_cast<long long>(made->GetNumberOfPoints()));
        return made;
    }();
    return scan;
}

void BM_ExtractTrimlineLoop(benchmark::State& state)
{
    vtkPolyData* dome = trimlineBenchDome();
    for (auto _ : state) {
        const shell::TrimlineLoop loop = shell::extractTrimlineLoop(dome);
        benchmark::DoNotOptimize(loop.perimeterMm);
    }
}
BENCHMARK(BM_ExtractTrimlineLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApplyTrimlineFlare(benchmark::State& state)
{
    vtkPolyData* dome = trimlineBenchDome();
    // The loop is extracted once, ahead of the timing, so the flare is measured without the rim
    // extraction. It has to come from the same dome that is passed with it below.
    const shell::TrimlineLoop loop = shell::extractTrimlineLoop(dome);
    int moved = 0;
    for (auto _ : state) {
        const shell::FlareResult flare = shell::applyTrimlineFlare(dome, loop, {15.0, 8.0, 3.0});
        moved = flare.movedPointCount;
        benchmark::DoNotOptimize(flare.mesh.GetPointer());
    }
    // Set after the loop, so the counter shows the last iteration's count.
    state.counters["movedPoints"] = moved;
}
BENCHMARK(BM_ApplyTrimlineFlare)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AlignToPrincipalAxes(benchmark::State& state)
{
    vtkPolyData* scan = alignmentBenchScan();
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    for (auto _ : state) {
        // Refilling surface from the turned scan gives each iteration the same input, whatever the
        // previous call did to it. Without this, later runs could start from an already aligned
        // mesh. The pause keeps the large copy out of the measured time.
        state.PauseTiming();
        surface->DeepCopy(scan);
        state.ResumeTiming();
        workspace::alignToPrincipalAxes(true, surface);
        benchmark::DoNotOptimize(surface.GetPointer());
    }
}
BENCHMARK(BM_AlignToPrincipalAxes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
