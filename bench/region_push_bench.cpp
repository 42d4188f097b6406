// One apply of the region push tool on the million-triangle torso scan: a deep copy of the
// whole surface, its point normals and the displacement of the region's points, as every
// depth or profile change of the preview computes it. The region is the cap above 60 % of the
// height (about a fifth of the surface), the loop and the ridge have 48 and 8 points; the
// counters report how many points moved. Single-threaded (VTK's normals filter runs serially);
// the handler runs it on one worker thread, one push at a time.

#include "ScanCorpus.h"
#include "geometry/region/RegionPush.h"

#include <benchmark/benchmark.h>

#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <vector>

using namespace fendral;

namespace {

struct CapRegion {
    vtkSmartPointer<vtkPolyData> scan;
    std::vector<vtkIdType> cells;
    std::vector<geometry::region::PolylinePoint> loop;
    std::vector<geometry::region::PolylinePoint> line;
};

const CapRegion& capRegion()
{
    static const CapRegion region = [] {
        CapRegion r;
        r.scan = corpus::millionTriangleScan();
        double bounds[6];
        r.scan->GetBounds(bounds);
        const double cut = bounds[4] + 0.6 * (bounds[5] - bounds[4]);
        vtkNew<vtkIdList> ids;
        for (vtkIdType c = 0; c < r.scan->GetNumberOfCells(); ++c) {
            r.scan->GetCellPoints(c, ids);
            bool above = true;
            for (vtkIdType k = 0; k < ids->GetNumberOfIds() && above; ++k) {
                above = r.scan->GetPoint(ids->GetId(k))[2] > cut;
            }
            if (above) {
                r.cells.push_back(c);
            }
        }
        // The semi-axes of the scan give the rim of the cap at the cut height.
        const double a = (bounds[1] - bounds[0]) / 2;
        const double b = (bounds[3] - bounds[2]) / 2;
        const double c = (bounds[5] - bounds[4]) / 2;
        const double zc = (bounds[4] + bounds[5]) / 2;
        const double rim = std::sqrt(std::max(0.0, 1.0 - std::pow((cut - zc) / c, 2)));
        for (int k = 0; k < 48; ++k) {
            const double angle = 2.0 * M_PI * k / 48;
            r.loop.push_back({a * rim * std::cos(angle), b * rim * std::sin(angle), cut});
        }
        for (int k = 0; k < 8; ++k) {
            r.line.push_back({-0.3 * a * rim + 0.6 * a * rim * k / 7, 0.0, bounds[5]});
        }
        return r;
    }();
    return region;
}

void BM_RegionPushApply(benchmark::State& state)
{
    const CapRegion& region = capRegion();
    vtkIdType moved = 0;
    for (auto _ : state) {
        vtkSmartPointer<vtkPolyData> pushed =
            geometry::region::pushRegion(region.scan, region.cells, region.loop, region.line, 6.0, 1.5);
        benchmark::DoNotOptimize(pushed.Get());
        moved = 0;
        for (vtkIdType i = 0; i < pushed->GetNumberOfPoints(); ++i) {
            const double* p = pushed->GetPoint(i);
            const double* q = region.scan->GetPoint(i);
            moved += (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ? 1 : 0;
        }
    }
    state.counters["triangles"] = static_cast<double>(region.scan->GetNumberOfCells());
    state.counters["region_cells"] = static_cast<double>(region.cells.size());
    state.counters["moved_points"] = static_cast<double>(moved);
    state.counters["threads"] = 1;
}

// What the GUI thread still does per apply of the live preview now that the push runs on a
// worker: the pushed surface copied into the displayed mesh (the handler also moves its few
// markers and renders, not measured here). The request itself only starts the worker.
void BM_RegionPushShowOnGuiThread(benchmark::State& state)
{
    const CapRegion& region = capRegion();
    vtkSmartPointer<vtkPolyData> pushed =
        geometry::region::pushRegion(region.scan, region.cells, region.loop, region.line, 6.0, 1.5);
    auto displayed = vtkSmartPointer<vtkPolyData>::New();
    for (auto _ : state) {
        displayed->DeepCopy(pushed);
        displayed->Modified();
        benchmark::DoNotOptimize(displayed.Get());
    }
    state.counters["triangles"] = static_cast<double>(region.scan->GetNumberOfCells());
    state.counters["threads"] = 1;
}

} // namespace

BENCHMARK(BM_RegionPushApply)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RegionPushShowOnGuiThread)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
