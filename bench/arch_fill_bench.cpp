// The arch fill preview on a 300k-point plantar surface (0.23 mm apart, so the 4 mm smoothing
// reach asks for the full 200 passes): the region mask, the profile, the displacement field
// with its direction and displacement smoothing, and the moved copy the preview draws. Goal:
// 200 ms on the GUI thread.
//   FirstPreview: the GUI thread's share of the first preview of a baseline, as the handler
//     makes it: the copy handed to the worker that prepares the surface's normals and
//     adjacency, then computeArchFillField + applyArchFillField with them once they arrive.
//     The preparation itself runs on another thread while the GUI thread is free; it is not
//     counted, and prepare_ms reports it.
//   Preview: computeArchFillField + applyArchFillField with the surface prepared once
//     beforehand, as the handler runs every further preview of one baseline (amounts, blend,
//     boundary edits).
//   BareSmoothingFloor: only the 2 x 200 smoothing passes as plain loops over a compressed
//     adjacency of the region's points, precomputed outside the timing: the floor any
//     implementation of the same passes pays.
// Both at one thread and at VTK's default thread count (argument 0): the field is computed on
// the calling (GUI) thread, which hands its smoothing passes to VTK's threads (the first
// preview's preparation runs on the same count); the floor is single-threaded.
#include "geometry/insoles/ArchFillField.h"
#include "geometry/insoles/ArchRegion.h"

#include <benchmark/benchmark.h>

#include "mesh/DeepCopyPolyData.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using namespace fendral;
using namespace fendral::geometry::insoles;

namespace {

double archHeight(double x, double y)
{
    const auto ramp = [](double d) { return std::clamp(1.0 - d / 12.0, 0.0, 1.0); };
    const double dx = std::max({12.0 - x, x - 28.0, 0.0});
    const double dy = std::max({70.0 - y, y - 120.0, 0.0});
    return 10.0 * ramp(dx) * ramp(dy);
}

struct Scene {
    vtkSmartPointer<vtkPolyData> mesh;
    FootFrame frame;
    std::vector<core::Vec3> loop;
};

const Scene& scene()
{
    static const Scene s = [] {
        Scene out;
        const double step = 80.0 / 346.0;
        const int nx = 346;
        const int ny = 865;
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataTypeToDouble();
        for (int j = 0; j <= ny; ++j) {
            for (int i = 0; i <= nx; ++i) {
                const double x = -40.0 + i * step;
                const double y = j * step;
                points->InsertNextPoint(x, y, archHeight(x, y));
            }
        }
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i) {
                const vtkIdType a = j * (nx + 1) + i;
                const vtkIdType t1[3] = {a, a + nx + 2, a + 1};
                const vtkIdType t2[3] = {a, a + nx + 1, a + nx + 2};
                polys->InsertNextCell(3, t1);
                polys->InsertNextCell(3, t2);
            }
        }
        out.mesh = vtkSmartPointer<vtkPolyData>::New();
        out.mesh->SetPoints(points);
        out.mesh->SetPolys(polys);
        out.frame.origin = {0, 0, 0};
        out.frame.forward = {0, 1, 0};
        out.frame.medial = {1, 0, 0};
        out.frame.up = {0, 0, 1};
        for (int k = 0; k < 128; ++k) {
            const double a = 2.0 * M_PI * k / 128;
            const double x = 20.0 + 38.0 * std::cos(a);
            const double y = 95.0 + 38.0 * std::sin(a);
            out.loop.push_back({x, y, archHeight(x, y)});
        }
        return out;
    }();
    return s;
}

int benchThreads(const benchmark::State& state)
{
    static const int defaultThreads = vtkSMPTools::GetEstimatedNumberOfThreads();
    return state.range(0) == 1 ? 1 : defaultThreads;
}

// A further preview of the same baseline: the surface's normals and adjacency were prepared
// once, outside the timing.
void BM_ArchFillPreview(benchmark::State& state)
{
    const Scene& s = scene();
    const int threads = benchThreads(state);
    vtkSMPTools::Initialize(threads);
    const ArchFillSurface surface = prepareArchFillSurface(s.mesh);
    double largest = 0.0;
    for (auto _ : state) {
        const ArchFillField field = computeArchFillField(s.mesh, s.frame, {{s.loop, 5.0, 15.0}}, surface);
        vtkSmartPointer<vtkPolyData> preview = applyArchFillField(s.mesh, field);
        largest = field.largestDisplacement;
        benchmark::DoNotOptimize(preview.Get());
    }
    state.counters["points"] = static_cast<double>(s.mesh->GetNumberOfPoints());
    state.counters["largest_mm"] = largest;
    state.counters["threads"] = threads;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ArchFillFirstPreview(benchmark::State& state)
{
    const Scene& s = scene();
    const int threads = benchThreads(state);
    vtkSMPTools::Initialize(threads);
    double largest = 0.0;
    double preparing = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        vtkSmartPointer<vtkPolyData> copy = mesh::copySharingCells(s.mesh);
        double gui = secondsSince(start);
        ArchFillSurface surface;
        start = std::chrono::steady_clock::now();
        std::thread worker([&surface, copy = std::move(copy)]() mutable {
            surface = prepareArchFillSurface(copy);
            copy = nullptr;
        });
        worker.join();
        preparing += secondsSince(start);
        start = std::chrono::steady_clock::now();
        const ArchFillField field = computeArchFillField(s.mesh, s.frame, {{s.loop, 5.0, 15.0}}, surface);
        vtkSmartPointer<vtkPolyData> preview = applyArchFillField(s.mesh, field);
        benchmark::DoNotOptimize(preview.Get());
        gui += secondsSince(start);
        state.SetIterationTime(gui);
        largest = field.largestDisplacement;
    }
    state.counters["points"] = static_cast<double>(s.mesh->GetNumberOfPoints());
    state.counters["largest_mm"] = largest;
    state.counters["prepare_ms"] = 1000.0 * preparing / static_cast<double>(state.iterations());
    state.counters["threads"] = threads;
}

void BM_BareSmoothingFloor(benchmark::State& state)
{
    const Scene& s = scene();
    const PointMask mask = regionMaskFromLoop(s.mesh, s.loop);
    const mesh::PointAdjacency adjacency = mesh::buildPointAdjacency(s.mesh);
    std::vector<std::int64_t> slot(mask.size(), -1);
    std::vector<std::int64_t> region;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i]) {
            slot[i] = static_cast<std::int64_t>(region.size());
            region.push_back(static_cast<std::int64_t>(i));
        }
    }
    // Compressed adjacency of the region: neighbour slots (-1 for outside points).
    std::vector<std::int64_t> offsets{0};
    std::vector<std::int64_t> neighbours;
    for (const std::int64_t p : region) {
        std::vector<std::int64_t> list(adjacency.neighbours.begin() + adjacency.offsets[static_cast<std::size_t>(p)],
                                       adjacency.neighbours.begin() +
                                           adjacency.offsets[static_cast<std::size_t>(p) + 1]);
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        for (const std::int64_t q : list) {
            neighbours.push_back(slot[static_cast<std::size_t>(q)]);
        }
        offsets.push_back(static_cast<std::int64_t>(neighbours.size()));
    }
    const std::size_t m = region.size();
    for (auto _ : state) {
        std::vector<core::Vec3> dir(m, core::Vec3{0.0, 0.0, -1.0});
        std::vector<core::Vec3> nextDir(m);
        std::vector<double> value(m, 1.0);
        std::vector<double> nextValue(m);
        for (int pass = 0; pass < 200; ++pass) {
            for (std::size_t k = 0; k < m; ++k) {
                core::Vec3 mean{0, 0, 0};
                for (std::int64_t e = offsets[k]; e < offsets[k + 1]; ++e) {
                    const std::int64_t q = neighbours[static_cast<std::size_t>(e)];
                    mean = mean + (q >= 0 ? dir[static_cast<std::size_t>(q)] : core::Vec3{0.0, 0.0, -1.0});
                }
                const double count = static_cast<double>(offsets[k + 1] - offsets[k]);
                core::Vec3 b = dir[k] * 0.5 + mean * (0.5 / count);
                core::normalizeInPlace(b);
                nextDir[k] = b;
            }
            dir.swap(nextDir);
        }
        for (int pass = 0; pass < 200; ++pass) {
            for (std::size_t k = 0; k < m; ++k) {
                double sum = 0.0;
                for (std::int64_t e = offsets[k]; e < offsets[k + 1]; ++e) {
                    const std::int64_t q = neighbours[static_cast<std::size_t>(e)];
                    sum += q >= 0 ? value[static_cast<std::size_t>(q)] : 0.0;
                }
                nextValue[k] = 0.5 * value[k] + 0.5 * sum / static_cast<double>(offsets[k + 1] - offsets[k]);
            }
            value.swap(nextValue);
        }
        benchmark::DoNotOptimize(value.data());
        benchmark::DoNotOptimize(dir.data());
    }
    state.counters["region_points"] = static_cast<double>(m);
    state.counters["threads"] = 1;
}

} // namespace

BENCHMARK(BM_ArchFillFirstPreview)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ArchFillPreview)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BareSmoothingFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
