// Strap slots on splint-sized shells.
// Add: one strap part united with a noisy closed scan of about 200,000 triangles, ours
// (template copy, placing, triangulation, soup repair and orientation, exact corefinement,
// polydata out) against CGAL's corefinement called directly with the same kernel on the same
// two surfaces (converted from the same polydata inside the timing, without repair and
// without converting back). Goal: ours within 1.2 x of the direct call. Both one thread.
// Cut: four 25 x 4 slots through an open tube of about 250,000 triangles, refined near the
// slots only. Goal: within 2 s and at most 100,000 triangles more.
#include "ExactSurfaces.h"
#include "ScanCorpus.h"
#include "mesh/boolean/ExactCorefinement.h"
#include "tools/splint/StrapSlotGeometry.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

using namespace fendral;
using tools::splint::StrapSlot;

namespace {

using mesh::exact::SurfaceMesh;

using bench::toExactSurfaceMesh;

StrapSlot topSlot()
{
    StrapSlot slot;
    slot.center = {0.0, 0.0, 60.0};
    slot.normal = {0.0, 0.0, 1.0};
    slot.direction = {0.0, 1.0, 0.0};
    slot.extrusionMm = 6.0;
    slot.addMode = true;
    return slot;
}

struct Fixture {
    vtkSmartPointer<vtkPolyData> shell = [] {
        auto ball = corpus::sphere(60.0, 317, 317);
        corpus::addScanNoise(ball, 0.2, 0.05, 1u);
        return ball;
    }();
    vtkSmartPointer<vtkPolyData> part = tools::splint::makeStrapSlotShape(topSlot());
    vtkSmartPointer<vtkPolyData> tube = corpus::openCylinder(40.0, 120.0, 350, 360);
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

double oursSeconds = 0.0;
double cgalSeconds = 0.0;

void BM_StrapAddOurs(benchmark::State& state)
{
    vtkIdType triangles = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = tools::splint::addStrapSlots(fixture().shell, {topSlot()}, {}, nullptr);
        oursSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(oursSeconds);
        triangles = result.ok() ? result.value->GetNumberOfCells() : -1;
    }
    state.counters["shell_triangles"] = static_cast<double>(fixture().shell->GetNumberOfCells());
    state.counters["output_triangles"] = static_cast<double>(triangles);
    state.counters["threads"] = 1;
}
BENCHMARK(BM_StrapAddOurs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StrapAddCgalDirect(benchmark::State& state)
{
    std::size_t faces = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SurfaceMesh a = toExactSurfaceMesh(fixture().shell);
        SurfaceMesh b = toExactSurfaceMesh(fixture().part);
        mesh::exact::unite(a, b, false);
        cgalSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(cgalSeconds);
        faces = a.number_of_faces();
    }
    state.counters["output_triangles"] = static_cast<double>(faces);
    state.counters["threads"] = 1;
    state.counters["ours_over_cgal"] = cgalSeconds > 0 ? oursSeconds / cgalSeconds : 0.0;
}
BENCHMARK(BM_StrapAddCgalDirect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StrapCutFourSlots(benchmark::State& state)
{
    std::vector<StrapSlot> slots;
    for (int i = 0; i < 4; ++i) {
        const double a = i * 3.14159265358979323846 / 2.0;
        StrapSlot slot;
        slot.center = {40.0 * std::cos(a), 40.0 * std::sin(a), 60.0};
        slot.normal = {std::cos(a), std::sin(a), 0.0};
        slot.direction = {0.0, 0.0, 1.0};
        slot.rotationDeg = 90.0;
        slots.push_back(slot);
    }
    vtkIdType triangles = 0;
    for (auto _ : state) {
        auto cut = tools::splint::cutStrapSlots(fixture().tube, slots, {}, nullptr);
        triangles = cut ? cut->GetNumberOfCells() : -1;
    }
    state.counters["input_triangles"] = static_cast<double>(fixture().tube->GetNumberOfCells());
    state.counters["added_triangles"] = static_cast<double>(triangles - fixture().tube->GetNumberOfCells());
    state.counters["threads"] = static_cast<double>(std::max(1u, std::thread::hardware_concurrency()));
}
BENCHMARK(BM_StrapCutFourSlots)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    std::printf("threads: add ours 1, CGAL 1 (corefinement has no parallel form); cut: refinement %u, clip 1\n",
                std::max(1u, std::thread::hardware_concurrency()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
