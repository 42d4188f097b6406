// Splint ventilation openings: the dart-throwing layout with a 5 mm border on a 301k-point
// plate (goal: within 150 ms), its border points (one counting pass over the edges) beside
// VTK's edge filter with a plain double loop matching edge points to mesh points, VTK's
// point-locator radius queries against the border on the same points, and the cut of a spacing-1 pattern (time and peak
// memory), and the wall measured under each opening of a closed 3 mm shell before the cut. Every run prints the thread
// counts of both sides: the layout itself runs on one thread; VTK's locator builds use vtkSMPTools.
#include "ScanCorpus.h"
#include "tools/cutting/PatternCuttingService.h"
#include "tools/splint/OpeningLayout.h"
#include "tools/splint/ThroughWall.h"

#include <benchmark/benchmark.h>

#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPlaneSource.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkStaticPointLocator.h>
#include <vtkTriangleFilter.h>

#include <sys/resource.h>

#include <algorithm>

using namespace fendral::tools;
using namespace fendral::tools::splint;

namespace {

// 200 x 100 mm, 776 x 388 = 301,088 points.
vtkSmartPointer<vtkPolyData> plate301k()
{
    static vtkSmartPointer<vtkPolyData> plate = [] {
        vtkNew<vtkPlaneSource> source;
        source->SetOrigin(0.0, 0.0, 0.0);
        source->SetPoint1(200.0, 0.0, 0.0);
        source->SetPoint2(0.0, 100.0, 0.0);
        source->SetResolution(775, 387);
        vtkNew<vtkTriangleFilter> triangles;
        triangles->SetInputConnection(source->GetOutputPort());
        triangles->Update();
        vtkSmartPointer<vtkPolyData> result = triangles->GetOutput();
        return result;
    }();
    return plate;
}

double vtkThreads()
{
    return static_cast<double>(vtkSMPTools::GetEstimatedNumberOfThreads());
}

OpeningLayoutParams params(double spacing, double border)
{
    OpeningLayoutParams p;
    p.spacing = spacing;
    p.borderOffset = border;
    p.halfWidth = 0.3 * spacing;
    p.halfHeight = 0.3 * spacing;
    return p;
}

void BM_LayoutWithFiveMillimetreBorder(benchmark::State& state)
{
    const auto plate = plate301k();
    std::size_t openings = 0;
    for (auto _ : state) {
        openings = layoutOpenings(plate, {}, params(10.0, 5.0)).size();
        benchmark::DoNotOptimize(openings);
    }
    state.counters["points"] = static_cast<double>(plate->GetNumberOfPoints());
    state.counters["openings"] = static_cast<double>(openings);
    state.counters["layout_threads"] = 1;
    state.counters["vtk_threads"] = vtkThreads();
}
BENCHMARK(BM_LayoutWithFiveMillimetreBorder)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ours: the points of edges used by one polygon, from one counting pass over the edges.
void BM_BorderPointsOpenEdgeCount(benchmark::State& state)
{
    const auto plate = plate301k();
    std::size_t count = 0;
    for (auto _ : state) {
        count = boundaryPointIds(plate).size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["border_points"] = static_cast<double>(count);
    state.counters["threads"] = vtkThreads();
}
BENCHMARK(BM_BorderPointsOpenEdgeCount)->Unit(benchmark::kMillisecond)->Iterations(3);

// The plain double loop: for each edge point the first mesh point within 1e-3 mm.
void BM_BorderPointsDoubleLoop(benchmark::State& state)
{
    const auto plate = plate301k();
    std::size_t count = 0;
    for (auto _ : state) {
        vtkNew<vtkFeatureEdges> edges;
        edges->SetInputData(plate);
        edges->BoundaryEdgesOn();
        edges->FeatureEdgesOff();
        edges->NonManifoldEdgesOff();
        edges->ManifoldEdgesOff();
        edges->Update();
        vtkPolyData* border = edges->GetOutput();
        count = 0;
        for (vtkIdType i = 0; i < border->GetNumberOfPoints(); ++i) {
            const double* e = border->GetPoint(i);
            const double ex = e[0], ey = e[1], ez = e[2];
            for (vtkIdType j = 0; j < plate->GetNumberOfPoints(); ++j) {
                const double* p = plate->GetPoint(j);
                const double dx = p[0] - ex, dy = p[1] - ey, dz = p[2] - ez;
                if (dx * dx + dy * dy + dz * dz < 1e-6) {
                    ++count;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["border_points"] = static_cast<double>(count);
    state.counters["threads"] = 1;
}
BENCHMARK(BM_BorderPointsDoubleLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

// VTK's radius queries alone: one per point of the plate against its border points, radius
// 8 mm (half size 3 + border 5), as the layout asks them.
void BM_VtkStaticPointLocatorBorderQueries(benchmark::State& state)
{
    const auto plate = plate301k();
    vtkNew<vtkPolyData> border;
    {
        vtkNew<vtkPoints> points;
        for (const vtkIdType id : boundaryPointIds(plate)) {
            points->InsertNextPoint(plate->GetPoint(id));
        }
        border->SetPoints(points);
    }
    vtkNew<vtkStaticPointLocator> locator;
    locator->SetDataSet(border);
    locator->BuildLocator();
    vtkNew<vtkIdList> found;
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (vtkIdType i = 0; i < plate->GetNumberOfPoints(); ++i) {
            locator->FindPointsWithinRadius(8.0, plate->GetPoint(i), found);
            hits += static_cast<std::size_t>(found->GetNumberOfIds());
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["threads"] = 1;
}
BENCHMARK(BM_VtkStaticPointLocatorBorderQueries)->Unit(benchmark::kMillisecond)->Iterations(3);

// The cut of the whole plate's spacing-1 pattern (half sizes 0.3 mm).
void BM_CutAtSpacingOne(benchmark::State& state)
{
    const auto plate = plate301k();
    const auto openings = layoutOpenings(plate, {}, params(1.0, 0.0));
    vtkIdType triangles = 0;
    for (auto _ : state) {
        const auto cut = PatternCuttingService::cut(plate, openings, 0.3, 0.3, -1.0, 0, {}, nullptr);
        triangles = cut ? cut->GetNumberOfCells() : 0;
        benchmark::DoNotOptimize(triangles);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["openings"] = static_cast<double>(openings.size());
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["threads"] = vtkThreads();
}
BENCHMARK(BM_CutAtSpacingOne)->Unit(benchmark::kMillisecond)->Iterations(1);

// The wall under every opening of a spacing-3 pattern on a closed 3 mm trough of about
// 320k triangles: one cell locator and two line queries per opening.
void BM_ThroughWallOnAClosedShell(benchmark::State& state)
{
    static const vtkSmartPointer<vtkPolyData> shell =
        fendral::corpus::curvedPalmPlate(160.0, 40.0, 100.0, 3.0, 200, 400);
    static const std::vector<PatternPoint> openings = layoutOpenings(shell, {}, params(3.0, 0.0));
    std::size_t measured = 0;
    for (auto _ : state) {
        const auto deep = throughWallOpenings(shell, openings, 10.0, 0.5);
        measured = static_cast<std::size_t>(
            std::count_if(deep.begin(), deep.end(), [](const PatternPoint& p) { return p.halfDepth > 0.0; }));
        benchmark::DoNotOptimize(measured);
    }
    state.counters["triangles"] = static_cast<double>(shell->GetNumberOfCells());
    state.counters["openings"] = static_cast<double>(openings.size());
    state.counters["through_wall"] = static_cast<double>(measured);
    state.counters["threads"] = 1;
}
BENCHMARK(BM_ThroughWallOnAClosedShell)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
