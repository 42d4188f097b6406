// The mould's raise on a leg scan of about one million triangles: what the background job does
// after Apply (the raise with its band and smoothing, over the regions on show; with the loop's
// partition first when the regions were made for another mesh or loop), the deep copies the GUI
// thread makes before it starts, and vtkPolyDataNormals alone on the same mesh (the floor: the
// raise needs its normals). Every stage runs on one thread.
#include "ScanCorpus.h"
#include "geometry/crop/SplineLoopCut.h"
#include "geometry/mold/MoldRaise.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <cmath>
#include <thread>

using namespace fendral;

namespace {

constexpr double kLegRadius = 45.0;
constexpr double kLoopHeight = 200.3;

// A noisy open leg tube, 400 mm long, of about one million triangles.
vtkPolyData* leg()
{
    static vtkSmartPointer<vtkPolyData> mesh = [] {
        vtkSmartPointer<vtkPolyData> tube = corpus::openCylinder(kLegRadius, 400.0, 1001, 500);
        corpus::addScanNoise(tube, 0.2, 0.2, 17);
        return tube;
    }();
    return mesh;
}

// The loop as the crop spline samples it: 401 points around the leg, closed by repetition.
vtkPolyData* loop()
{
    static vtkSmartPointer<vtkPolyData> line = [] {
        auto points = vtkSmartPointer<vtkPoints>::New();
        constexpr int samples = 401;
        for (int i = 0; i < samples; ++i) {
            const double a = 2.0 * M_PI * (i % (samples - 1)) / (samples - 1);
            points->InsertNextPoint(kLegRadius * std::cos(a), kLegRadius * std::sin(a), kLoopHeight);
        }
        auto lines = vtkSmartPointer<vtkCellArray>::New();
        lines->InsertNextCell(samples);
        for (vtkIdType i = 0; i < samples; ++i) {
            lines->InsertCellPoint(i);
        }
        auto out = vtkSmartPointer<vtkPolyData>::New();
        out->SetPoints(points);
        out->SetLines(lines);
        return out;
    }();
    return line;
}

void report(benchmark::State& state)
{
    state.counters["triangles"] = static_cast<double>(leg()->GetNumberOfCells());
    state.counters["threads"] = 1;
    state.counters["hardware_threads"] = static_cast<double>(std::thread::hardware_concurrency());
}

void BM_MoldJobPartitionAndRaise(benchmark::State& state)
{
    const double seed[3] = {0.0, 0.0, kLoopHeight};
    const std::vector<core::Vec3> samples = geometry::mold::thinLoopSamples(loop());
    for (auto _ : state) {
        const geometry::crop::CellPartition partition =
            geometry::crop::SplineLoopCutService::partitionCells(leg(), loop(), seed);
        vtkSmartPointer<vtkPolyData> raised =
            geometry::mold::raiseMoldRegion(leg(), partition.otherSide, samples, 5.0, 8.0, 8);
        benchmark::DoNotOptimize(raised.Get());
    }
    report(state);
}

void BM_MoldJobOverTheRegionsOnShow(benchmark::State& state)
{
    const double seed[3] = {0.0, 0.0, kLoopHeight};
    const geometry::crop::CellPartition partition =
        geometry::crop::SplineLoopCutService::partitionCells(leg(), loop(), seed);
    const std::vector<core::Vec3> samples = geometry::mold::thinLoopSamples(loop());
    for (auto _ : state) {
        vtkSmartPointer<vtkPolyData> raised =
            geometry::mold::raiseMoldRegion(leg(), partition.otherSide, samples, 5.0, 8.0, 8);
        benchmark::DoNotOptimize(raised.Get());
    }
    state.counters["raised_cells"] = static_cast<double>(partition.otherSide.size());
    report(state);
}

void BM_MoldApplyStartCopies(benchmark::State& state)
{
    for (auto _ : state) {
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->DeepCopy(leg());
        auto line = vtkSmartPointer<vtkPolyData>::New();
        line->DeepCopy(loop());
        benchmark::DoNotOptimize(mesh.Get());
    }
    report(state);
}

void BM_PolyDataNormalsFloor(benchmark::State& state)
{
    for (auto _ : state) {
        auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
        normals->SetInputData(leg());
        normals->ComputePointNormalsOn();
        normals->ComputeCellNormalsOff();
        normals->SplittingOff();
        normals->ConsistencyOn();
        normals->Update();
        benchmark::DoNotOptimize(normals->GetOutput());
    }
    report(state);
}

} // namespace

BENCHMARK(BM_MoldJobPartitionAndRaise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoldJobOverTheRegionsOnShow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoldApplyStartCopies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyDataNormalsFloor)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
