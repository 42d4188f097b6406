// Slicing a head scan of about a million triangles: the widest-slice scan (every whole
// millimetre of the head in one pass), the same scan served from its cache, seven slices of
// the head slicer with their metrics rows (widths, perimeters, band and quadrant volumes),
// and one horizontal contour cut by the slicer's own cut against vtkCutter + vtkStripper on
// the same surface and plane.

// clang-format off
// First: TBB behind vtkSMPTools must not see Qt's emit macro.
#include <vtkSMPTools.h>
// clang-format on

#include "geometry/head/MaxCircumferenceScan.h"
#include "geometry/head/SliceContourMetrics.h"
#include "tools/head/HeadSlicer.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkCutter.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStripper.h>

#include <cmath>
#include <cstdio>
#include <random>

using namespace fendral::tools::headanalysis;
using namespace fendral::geometry::head;

namespace {

// An ellipsoid head (semi-axes 60, 70, 65 mm) of 2 x 500 x 1000 = 1,000,000 triangles with
// 0.1 mm radial noise, as a scanner gives it.
vtkSmartPointer<vtkPolyData> millionTriangleHead()
{
    // Built on the first call and kept for the whole run, so all the benchmarks here cut the same
    // mesh object and its construction falls outside their timed loops. The returned pointer
    // shares that mesh rather than copying it: a benchmark that changed it would change the input
    // of those after it.
    static vtkSmartPointer<vtkPolyData> head = [] {
        const int rings = 501;
        const int segments = 1000;
        const double pi = 3.14159265358979323846;
        // The fixed seed gives the same noise, and so the same surface, on each run with the same
        // standard library.
        std::mt19937 random(3);
        std::uniform_real_distribution<double> noise(-0.1, 0.1);
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->InsertNextPoint(0.0, 0.0, 65.0);
        // Rings 0 and 501 would collapse onto the poles, which are single points instead, so i
        // runs from 1 to 500. With 501 steps no ring lies at z = 0: i = 250 and i = 251 sit about
        // 0.2 mm above and below it, so the contour benchmarks cut through edges and not through
        // vertices.
        for (int i = 1; i < rings; ++i) {
            const double theta = pi * i / rings;
            for (int j = 0; j < segments; ++j) {
                const double phi = 2.0 * pi * j / segments;
                const double n = noise(random);
                const double ux = std::sin(theta) * std::cos(phi);
                const double uy = std::sin(theta) * std::sin(phi);
                const double uz = std::cos(theta);
                // One noise value moves all three coordinates, which amounts to lengthening each
                // semi-axis by n for this point.
                points->InsertNextPoint(60.0 * ux + n * ux, 70.0 * uy + n * uy, 65.0 * uz + n * uz);
            }
        }
        const vtkIdType south = points->InsertNextPoint(0.0, 0.0, -65.0);
        // Ring 0 here is the first ring below the north pole, whose id 0 accounts for the leading
        // 1. The modulo closes the seam: at(0, 1000) is at(0, 0), id 1.
        auto at = [&](int ring, int j) { return static_cast<vtkIdType>(1 + ring * segments + (j % segments)); };
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        for (int j = 0; j < segments; ++j) {
            const vtkIdType cap[3] = {0, at(0, j), at(0, j + 1)};
            polys->InsertNextCell(3, cap);
        }
        // The 500 stored rings have 499 gaps, so i ends at 498 and at(i + 1, j) stays on the last
        // ring, 499. That gives 998,000 triangles, and the two caps add 1000 each.
        for (int i = 0; i + 1 < rings - 1; ++i) {
            for (int j = 0; j < segments; ++j) {
                const vtkIdType a[3] = {at(i, j), at(i + 1, j), at(i + 1, j + 1)};
                const vtkIdType b[3] = {at(i, j), at(i + 1, j + 1), at(i, j + 1)};
                polys->InsertNextCell(3, a);
                polys->InsertNextCell(3, b);
            }
        }
        for (int j = 0; j < segments; ++j) {
            // j + 1 comes before j, the reverse of the north cap, so that the winding faces
            // outwards here too.
            const vtkIdType cap[3] = {south, at(rings - 2, j + 1), at(rings - 2, j)};
            polys->InsertNextCell(3, cap);
        }
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->SetPoints(points);
        mesh->SetPolys(polys);
        std::printf("head: %lld triangles, %lld points\n", static_cast<long long>(mesh->GetNumberOfPolys()),
                    static_cast<long long>(mesh->GetNumberOfPoints()));
        std::printf("threads: slicer and scan 1 (serial); vtkCutter side %d (vtkSMPTools backend %s)\n",
                    vtkSMPTools::GetEstimatedNumberOfThreads(), vtkSMPTools::GetBackend());
        return mesh;
    }();
    return head;
}

void BM_MaxCircumferenceScan(benchmark::State& state)
{
    auto head = millionTriangleHead();
    for (auto _ : state) {
        MaxCircumferenceScanResult result = scanMaxCircumference(head);
        benchmark::DoNotOptimize(result.found);
    }
    state.counters["threads"] = 1;
}
BENCHMARK(BM_MaxCircumferenceScan)->Unit(benchmark::kMillisecond);

void BM_MaxCircumferenceScanCacheHit(benchmark::State& state)
{
    auto head = millionTriangleHead();
    // Fills the cache before timing starts; otherwise the first iteration would include a full
    // scan.
    scanMaxCircumferenceCached(head);
    for (auto _ : state) {
        MaxCircumferenceScanResult result = scanMaxCircumferenceCached(head);
        benchmark::DoNotOptimize(result.found);
    }
    state.counters["threads"] = 1;
}
BENCHMARK(BM_MaxCircumferenceScanCacheHit)->Unit(benchmark::kMicrosecond);

void BM_SevenSliceMetrics(benchmark::State& state)
{
    auto head = millionTriangleHead();
    for (auto _ : state) {
        // A new slicer in each iteration, so the time includes handing over the mesh and adding
        // the slices as well as the metrics.
        HeadSlicer slicer;
        setHeadSlicerMesh(slicer, head, false);
        for (double z : {-30.0, -15.0, 0.0, 10.0, 20.0, 35.0, 50.0}) {
            slicer.addSlice(z);
        }
        auto rows = slicer.collectSliceMetrics();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["threads"] = 1;
}
BENCHMARK(BM_SevenSliceMetrics)->Unit(benchmark::kMillisecond);

void BM_OneContourOwnCut(benchmark::State& state)
{
    auto head = millionTriangleHead();
    // Converted once outside the loop: the timing covers the cut and the choice of the largest
    // loop, not the conversion.
    const fendral::mesh::TriangleSoup soup = fendral::mesh::triangleSoupOf(head);
    std::size_t points = 0;
    for (auto _ : state) {
        const auto loops = cutAtHeights(soup, {0.0});
        // One height was asked for, so its loops are at index 0.
        points = largestLoop(loops[0]).size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["contour_points"] = static_cast<double>(points);
    state.counters["threads"] = 1;
}
BENCHMARK(BM_OneContourOwnCut)->Unit(benchmark::kMillisecond);

void BM_OneContourVtkCutter(benchmark::State& state)
{
    auto head = millionTriangleHead();
    vtkIdType points = 0;
    for (auto _ : state) {
        // The pipeline is rebuilt each time because VTK filters with unchanged input and settings
        // would not execute again on Update.
        auto plane = vtkSmartPointer<vtkPlane>::New();
        plane->SetOrigin(0.0, 0.0, 0.0);
        plane->SetNormal(0.0, 0.0, 1.0);
        auto cutter = vtkSmartPointer<vtkCutter>::New();
        cutter->SetInputData(head);
        cutter->SetCutFunction(plane);
        auto stripper = vtkSmartPointer<vtkStripper>::New();
        stripper->SetInputConnection(cutter->GetOutputPort());
        // Updating the last filter also runs the cutter upstream; the stripper then joins the
        // cut's separate segments into polylines.
        stripper->Update();
        // Counts the points of the whole cut, whereas the slicer's side counts its largest loop
        // only.
        points = stripper->GetOutput()->GetNumberOfPoints();
        benchmark::DoNotOptimize(points);
    }
    state.counters["contour_points"] = static_cast<double>(points);
    // The size of VTK's thread pool, not a measure of how many threads the cut used.
    state.counters["threads"] = vtkSMPTools::GetEstimatedNumberOfThreads();
}
BENCHMARK(BM_OneContourVtkCutter)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
