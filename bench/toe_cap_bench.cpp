// The toe cap preview on a foot scan of about 500 000 points: what the toe cap handler runs on
// every pick and parameter change (box fit, contour, band join without the rest of the foot,
// the foot statistics). Goal: 300 ms.
//   Preview: the whole preview as the handler runs it.
//   ContourStage: sampling the box's field on a grid of about 1.2 million points (VTK SMP
//     thread pool) plus flying edges, as contourToeBox does.
//   FlyingEdgesOnly: vtkFlyingEdges3D alone on the same, already sampled grid.
// The counters print the SMP back-end's thread count for the parallel field sampling; flying
// edges uses the same pool.
#include "ScanCorpus.h"
#include "geometry/toecap/ToeBoxFit.h"
#include "geometry/toecap/ToeBoxJoin.h"
#include "geometry/toecap/ToeBoxSurface.h"
#include "tools/toecap/ToeCapHandler.h"

#include <benchmark/benchmark.h>

#include <vtkFlyingEdges3D.h>
#include <vtkImageData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <cstdio>

using namespace fendral;
using namespace fendral::tools::toecap;
using namespace fendral::geometry::toecap;
using core::Vec3;

namespace {

// A foot-sized egg (90 x 250 x 60 mm, heel at y = -125) with a flat sole, 500 x 1000 samples.
vtkSmartPointer<vtkPolyData> halfMillionPointFoot()
{
    vtkSmartPointer<vtkPolyData> egg = corpus::ellipsoid(45.0, 125.0, 30.0, 500, 1000);
    vtkPoints* points = egg->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        p[2] = std::max(p[2], -20.0);
        points->SetPoint(i, p);
    }
    return egg;
}

vtkPolyData* benchFoot()
{
    static vtkSmartPointer<vtkPolyData> foot = halfMillionPointFoot();
    return foot;
}

// A box shape whose grid is capped at about 1.2 million points.
ToeBoxShape gridFillingShape()
{
    ToeBoxShape shape;
    shape.buildOutline(0.0, 90.0, 0.0, 90.0, 10.0);
    shape.floorZ = 0.0;
    shape.roofBase = 60.0;
    shape.roofSlope = -0.2;
    shape.edgeRadius = 4.0;
    return shape;
}

void countThreads(benchmark::State& state)
{
    state.counters["threads"] = vtkSMPTools::GetEstimatedNumberOfThreads();
}

void Preview(benchmark::State& state)
{
    vtkPolyData* foot = benchFoot();
    const Vec3 m1{-30.0, 40.0, -20.0};
    const Vec3 m5{30.0, 32.0, -20.0};
    const Vec3 heel{0.0, -110.0, -20.0};
    const ::fendral::geometry::toecap::ToeCapShapeParams params;
    for (auto _ : state) {
        const std::optional<CutPlane> plane = computeCutPlane(m1, m5, heel, 0.0);
        const Vec3 lateral = core::normalized(m5 - m1);
        Vec3 sum{};
        const vtkIdType stride = std::max<vtkIdType>(1, foot->GetNumberOfPoints() / 20000);
        vtkIdType count = 0;
        for (vtkIdType i = 0; i < foot->GetNumberOfPoints(); i += stride, ++count) {
            const double* p = foot->GetPoint(i);
            sum = sum + Vec3{p[0], p[1], p[2]};
        }
        const Vec3 offset = sum * (1.0 / count) - plane->origin;
        ::fendral::geometry::toecap::ToeCapBoxMetricsEvent metrics;
        vtkSmartPointer<vtkPolyData> box =
            buildToeBox(foot, plane->origin, lateral, plane->normal, params, &offset, &metrics);
        const Vec3 g = core::normalized((m1 + m5) * 0.5 - heel);
        benchmark::DoNotOptimize(footLengthRatio(foot, heel, m1, g) + footLengthRatio(foot, heel, m5, g));
        vtkSmartPointer<vtkPolyData> joined =
            joinToeBoxToFoot(foot, box, plane->origin, plane->normal, lateral, 15.0, false);
        if (!joined) {
            state.SkipWithError("no preview");
            return;
        }
        benchmark::DoNotOptimize(joined->GetNumberOfPoints());
    }
    state.counters["foot_points"] = static_cast<double>(foot->GetNumberOfPoints());
    countThreads(state);
}

// The two halves of the preview alone: the box fit with its contour, and the band join.
void FitAndJoinStages(benchmark::State& state)
{
    vtkPolyData* foot = benchFoot();
    const std::optional<CutPlane> plane =
        computeCutPlane({-30.0, 40.0, -20.0}, {30.0, 32.0, -20.0}, {0.0, -110.0, -20.0}, 0.0);
    const Vec3 lateral = core::normalized(Vec3{60.0, -8.0, 0.0});
    const Vec3 offset = Vec3{0.0, 0.0, 5.0} - plane->origin;
    const ::fendral::geometry::toecap::ToeCapShapeParams params;
    vtkSmartPointer<vtkPolyData> box =
        buildToeBox(foot, plane->origin, lateral, plane->normal, params, &offset, nullptr);
    for (auto _ : state) {
        if (state.range(0) == 0) {
            benchmark::DoNotOptimize(
                buildToeBox(foot, plane->origin, lateral, plane->normal, params, &offset, nullptr).Get());
        } else {
            benchmark::DoNotOptimize(
                joinToeBoxToFoot(foot, box, plane->origin, plane->normal, lateral, 15.0, false).Get());
        }
    }
    state.SetLabel(state.range(0) == 0 ? "fit+contour" : "join");
    countThreads(state);
}

void ContourStage(benchmark::State& state)
{
    const ToeBoxShape shape = gridFillingShape();
    const double lo[3] = {0.0, -7.0, 0.0};
    const double hi[3] = {90.0, 90.0, 60.0};
    const ToeBoxGrid grid = toeBoxGrid(lo, hi, 0.3);
    for (auto _ : state) {
        vtkSmartPointer<vtkImageData> field = sampleToeBoxField(shape, grid);
        auto contour = vtkSmartPointer<vtkFlyingEdges3D>::New();
        contour->SetInputData(field);
        contour->SetValue(0, 0.0);
        contour->ComputeNormalsOff();
        contour->Update();
        benchmark::DoNotOptimize(contour->GetOutput()->GetNumberOfPoints());
    }
    state.counters["grid_points"] = static_cast<double>(grid.cells[0] + 1) * (grid.cells[1] + 1) * (grid.cells[2] + 1);
    countThreads(state);
}

void FlyingEdgesOnly(benchmark::State& state)
{
    const ToeBoxShape shape = gridFillingShape();
    const double lo[3] = {0.0, -7.0, 0.0};
    const double hi[3] = {90.0, 90.0, 60.0};
    const ToeBoxGrid grid = toeBoxGrid(lo, hi, 0.3);
    vtkSmartPointer<vtkImageData> field = sampleToeBoxField(shape, grid);
    for (auto _ : state) {
        auto contour = vtkSmartPointer<vtkFlyingEdges3D>::New();
        contour->SetInputData(field);
        contour->SetValue(0, 0.0);
        contour->ComputeNormalsOff();
        contour->Update();
        benchmark::DoNotOptimize(contour->GetOutput()->GetNumberOfPoints());
    }
    state.counters["grid_points"] = static_cast<double>(grid.cells[0] + 1) * (grid.cells[1] + 1) * (grid.cells[2] + 1);
    countThreads(state);
}

} // namespace

BENCHMARK(Preview)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FitAndJoinStages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ContourStage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FlyingEdgesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    std::printf("vtkSMPTools back-end %s, %d threads\n", vtkSMPTools::GetBackend(),
                vtkSMPTools::GetEstimatedNumberOfThreads());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
