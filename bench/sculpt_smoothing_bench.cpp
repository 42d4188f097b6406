// Live smoothing dabs on flat grids from about 65 thousand to 1 million points, with the
// neighbour lists and the point locator handed over beforehand as the sculpt index build does.
// A dab itself touches only the ~80 vertices under a 5 mm brush; the locator is rebuilt over a
// copy of the points every ninth dab, so the mean time per dab still grows with the mesh, at a
// ninth of one locator build. BM_SculptBuildTopology shows the one-off cost of the neighbour lists.

#include "geometry/sculpt/Brush.h"
#include "geometry/sculpt/SculptPointLocator.h"
#include "mesh/Mesh.h"
#include "geometry/sculpt/SculptSmoothingService.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>

#include <cmath>
#include <memory>

using namespace fendral;

namespace {

// A square grid of side x side points 1 mm apart with a small ripple in z, two triangles per square.
vtkSmartPointer<vtkPolyData> makeGrid(int side)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(side) * side);
    vtkIdType id = 0;
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            points->SetPoint(id++, i, j, 0.3 * std::sin(1.7 * i) * std::cos(2.3 * j));
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int j = 0; j + 1 < side; ++j) {
        for (int i = 0; i + 1 < side; ++i) {
            const vtkIdType a = static_cast<vtkIdType>(j) * side + i;
            const vtkIdType lower[3] = {a, a + 1, a + side + 1};
            const vtkIdType upper[3] = {a, a + side + 1, a + side};
            polys->InsertNextCell(3, lower);
            polys->InsertNextCell(3, upper);
        }
    }
    auto grid = vtkSmartPointer<vtkPolyData>::New();
    grid->SetPoints(points);
    grid->SetPolys(polys);
    return grid;
}

int sideFor(benchmark::State& state)
{
    return static_cast<int>(std::sqrt(static_cast<double>(state.range(0))));
}

void BM_SculptSmoothDab(benchmark::State& state)
{
    const int side = sideFor(state);
    mesh::Mesh mesh(makeGrid(side));
    vtkPolyData* polyData = mesh.polyData;
    const vtkIdType n = polyData->GetNumberOfPoints();
    tools::SculptSmoothingService service;
    service.adoptTopology(tools::SculptSmoothingService::buildTopology(polyData, n));
    service.adoptLocator(polyData, geometry::sculpt::buildPointLocator(polyData), n);
    geometry::sculpt::Brush brush(5.0f, 4.0);
    brush.type = geometry::sculpt::Brush::Smooth;
    service.beginStroke(&brush);

    // Dabs 1 mm apart along a row through the middle, turning back at the ends.
    const double y = side / 2.0;
    double x = 10.0;
    double step = 1.0;
    for (auto _ : state) {
        const double picked[3] = {x, y, 0.0};
        service.smoothDab(&mesh, &brush, picked);
        if (x + step < 10.0 || x + step > side - 10.0) {
            step = -step;
        }
        x += step;
        // The regions grow with every dab; keep them from dominating memory.
        if (brush.regions.size() > 1024) {
            brush.regions.clear();
        }
    }
    service.endStroke(&brush);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SculptSmoothDab)->RangeMultiplier(4)->Range(1 << 16, 1 << 20)->Complexity()->Unit(benchmark::kMicrosecond);

void BM_SculptBuildTopology(benchmark::State& state)
{
    auto grid = makeGrid(sideFor(state));
    const vtkIdType n = grid->GetNumberOfPoints();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tools::SculptSmoothingService::buildTopology(grid, n));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SculptBuildTopology)
    ->RangeMultiplier(4)
    ->Range(1 << 16, 1 << 20)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
