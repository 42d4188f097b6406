// The toe cap preview on a foot scan of about 500 000 points: what the toe cap handler runs on
// every pick and parameter change (box fit, contour, band join without the rest of the foot,
// the foot statistics). Goal: 300 ms for a preview after a change on the page.
//   FirstPreview: the preview with nothing kept yet (the first one after the third point).
//   ParameterChange/<which>: the preview after one change on the page, through the handler's
//     cache: a shape value (clearance; the dimensions, edge radius and toe shape take the same
//     path), the transition band, the cut offset (a new cut plane: everything but the mesh
//     statistics again).
//   FitAndJoinStages: the two halves of the uncached preview.
//   ContourStage: sampling the box's field on a grid of about 1.2 million points (VTK SMP
//     thread pool) plus flying edges, as contourToeBox does.
//   FlyingEdgesOnly: vtkFlyingEdges3D alone on the same, already sampled grid.
// The counters print the SMP back-end's thread count for the parallel field sampling; flying
// edges uses the same pool. Everything else runs on one thread, the uncached stages too.
// The toes, the band edge and the box are cut by one pass of our own over the triangles
// (clipTrianglesBeyondPlane): the band edge is read off the cut edges and the toe region needs no
// connectivity filter when the toes are one piece. Pinned to one core (taskset -c 3, 1 SMP
// thread, load average 3-4, min of 5, two runs), before that pass and with it: the first preview
// 630-654 -> 275-285 ms, a shape change 131-133 -> 110-114 ms, a band change 382-398 ->
// 138-150 ms, a cut offset change 583-617 -> 282-293 ms; all within the goal, the cut offset
// change only just. On six cores (6 SMP threads): 578 -> 260, 100 -> 85, 353 -> 151, 549 -> 269.
#include "ScanCorpus.h"
#include "geometry/toecap/ToeBoxFit.h"
#include "geometry/toecap/ToeBoxJoin.h"
#include "geometry/toecap/ToeBoxSurface.h"
#include "tools/toecap/ToeCapHandler.h"
#include "tools/toecap/ToeCapPreviewCache.h"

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

const Vec3 kFirstMtp{-30.0, 40.0, -20.0};
const Vec3 kFifthMtp{30.0, 32.0, -20.0};
const Vec3 kHeel{0.0, -110.0, -20.0};

// What the handler adds to the cached box and band: the foot statistics for the too-far-back
// warning.
void footStatistics(vtkPolyData* foot)
{
    const Vec3 g = core::normalized((kFirstMtp + kFifthMtp) * 0.5 - kHeel);
    benchmark::DoNotOptimize(footLengthRatio(foot, kHeel, kFirstMtp, g) + footLengthRatio(foot, kHeel, kFifthMtp, g));
}

void FirstPreview(benchmark::State& state)
{
    vtkPolyData* foot = benchFoot();
    const ::fendral::geometry::toecap::ToeCapShapeParams params;
    for (auto _ : state) {
        ToeCapPreviewCache cache;
        const ToeCapPreview preview = cache.preview(foot, {kFirstMtp, kFifthMtp, kHeel}, 0.0, params, 15.0);
        footStatistics(foot);
        if (!preview.joined) {
            state.SkipWithError("no preview");
            return;
        }
        benchmark::DoNotOptimize(preview.joined->GetNumberOfPoints());
    }
    state.counters["foot_points"] = static_cast<double>(foot->GetNumberOfPoints());
    countThreads(state);
}

// Each iteration flips one value between two settings, so every preview has something to redo.
void ParameterChange(benchmark::State& state)
{
    vtkPolyData* foot = benchFoot();
    ::fendral::geometry::toecap::ToeCapShapeParams params;
    double band = 15.0;
    double offset = 0.0;
    ToeCapPreviewCache cache;
    cache.preview(foot, {kFirstMtp, kFifthMtp, kHeel}, offset, params, band);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        switch (state.range(0)) {
        case 0:
            params.clearanceMm = flip ? 4.0 : 3.0;
            break;
        case 1:
            band = flip ? 20.0 : 15.0;
            break;
        default:
            offset = flip ? 3.0 : 0.0;
            break;
        }
        const ToeCapPreview preview = cache.preview(foot, {kFirstMtp, kFifthMtp, kHeel}, offset, params, band);
        footStatistics(foot);
        if (!preview.joined) {
            state.SkipWithError("no preview");
            return;
        }
        benchmark::DoNotOptimize(preview.joined->GetNumberOfPoints());
    }
    state.SetLabel(state.range(0) == 0 ? "clearance" : state.range(0) == 1 ? "band" : "cut offset");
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

BENCHMARK(FirstPreview)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ParameterChange)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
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
