// One plane cut of a head scan of about a million triangles: the helmet slicer's own cut and
// chaining against vtkCutter + vtkStripper on the same surface and plane (both give the cut
// as polylines), and the convex-hull measures of the cut contour.

// clang-format off
// First: TBB behind vtkSMPTools must not see Qt's emit macro.
#include <vtkSMPTools.h>
// clang-format on

#include "ScanCorpus.h"
#include "geometry/helmet/PlaneSlicing.h"

#include <benchmark/benchmark.h>

#include <vtkCutter.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStripper.h>

#include <cstdio>

using namespace fendral;
using namespace fendral::geometry::helmet;

namespace {

// A noisy head-sized ellipsoid (semi-axes 70, 85, 75 mm) of 2 x 1000 x 500 = 1,000,000 triangles.
vtkSmartPointer<vtkPolyData> helmetSlicingHead()
{
    // Built once, on the first call, and shared by the benchmarks below. Each of them asks for it
    // before its timed loop, so making the mesh and printing its size are never measured.
    static vtkSmartPointer<vtkPolyData> head = [] {
        auto mesh = corpus::ellipsoid(70.0, 85.0, 75.0, 501, 1000);
        corpus::addScanNoise(mesh, 0.3, 0.1, 5);
        std::printf("head: %lld triangles, %lld points\n", static_cast<long long>(mesh->GetNumberOfPolys()),
                    static_cast<long long>(mesh->GetNumberOfPoints()));
        std::printf("threads: helmet slicer 1 (serial); vtkCutter side %d (vtkSMPTools backend %s)\n",
                    vtkSMPTools::GetEstimatedNumberOfThreads(), vtkSMPTools::GetBackend());
        return mesh;
    }();
    return head;
}

// All three benchmarks cut at this height, so their contour counts describe the same section and
// can be compared.
constexpr double kHelmetSliceHeight = 12.3;

// Times the cut and the chaining together, since one call returns finished polylines. The counts
// are overwritten in each pass, so the counters report the last cut.
void BM_HelmetSliceOwnCut(benchmark::State& state)
{
    auto head = helmetSlicingHead();
    vtkIdType points = 0;
    vtkIdType cells = 0;
    for (auto _ : state) {
        auto lines = sliceMeshToPolylines(head, {0.0, 0.0, kHelmetSliceHeight}, {0.0, 0.0, 1.0});
        points = lines->GetNumberOfPoints();
        cells = lines->GetNumberOfLines();
        benchmark::DoNotOptimize(points);
    }
    state.counters["contour_points"] = static_cast<double>(points);
    state.counters["contour_cells"] = static_cast<double>(cells);
    state.counters["threads"] = 1;
}
BENCHMARK(BM_HelmetSliceOwnCut)->Unit(benchmark::kMillisecond);

void BM_HelmetSliceVtkCutter(benchmark::State& state)
{
    auto head = helmetSlicingHead();
    vtkIdType points = 0;
    vtkIdType cells = 0;
    for (auto _ : state) {
        // The filters are made anew in each pass because a VTK pipeline runs again only when
        // something in it has changed. One kept across passes would cut once and then hand back
        // its stored output.
        auto plane = vtkSmartPointer<vtkPlane>::New();
        plane->SetOrigin(0.0, 0.0, kHelmetSliceHeight);
        plane->SetNormal(0.0, 0.0, 1.0);
        auto cutter = vtkSmartPointer<vtkCutter>::New();
        cutter->SetInputData(head);
        cutter->SetCutFunction(plane);
        // vtkCutter leaves loose two-point segments, which the stripper joins so that this side
        // also ends in polylines. Its default maximum length of 1000 splits a longer contour, so
        // contour_cells can exceed the number of loops.
        auto stripper = vtkSmartPointer<vtkStripper>::New();
        stripper->SetInputConnection(cutter->GetOutputPort());
        // Nothing has run until here: updating the last filter pulls the cutter along with it.
        stripper->Update();
        points = stripper->GetOutput()->GetNumberOfPoints();
        cells = stripper->GetOutput()->GetNumberOfLines();
        benchmark::DoNotOptimize(points);
    }
    state.counters["contour_points"] = static_cast<double>(points);
    state.counters["contour_cells"] = static_cast<double>(cells);
    state.counters["threads"] = vtkSMPTools::GetEstimatedNumberOfThreads();
}
BENCHMARK(BM_HelmetSliceVtkCutter)->Unit(benchmark::kMillisecond);

void BM_HelmetSliceHullMeasures(benchmark::State& state)
{
    // Cut once outside the loop, so only the hull measures are timed.
    auto lines = sliceMeshToPolylines(helmetSlicingHead(), {0.0, 0.0, kHelmetSliceHeight}, {0.0, 0.0, 1.0});
    std::vector<ContourPoint2D> contour;
    for (vtkIdType i = 0; i < lines->GetNumberOfPoints(); ++i) {
        double p[3];
        lines->GetPoint(i, p);
        // The plane is horizontal, so dropping z loses no shape. Points go in by storage order,
        // not by following the polylines, and several loops would merge into one set.
        contour.push_back({p[0], p[1]});
    }
    int hullPoints = 0;
    for (auto _ : state) {
        const ContourHullMetrics metrics = measureContourHull(contour);
        hullPoints = metrics.hullPointCount;
        benchmark::DoNotOptimize(hullPoints);
    }
    state.counters["contour_points"] = static_cast<double>(contour.size());
    state.counters["hull_points"] = hullPoints;
    state.counters["threads"] = 1;
}
BENCHMARK(BM_HelmetSliceHullMeasures)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
