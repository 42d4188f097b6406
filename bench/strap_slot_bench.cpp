// Strap slots on splint-sized shells.
// Add: one strap part united with a noisy closed scan of about 200,000 triangles, ours
// (template copy, placing, triangulation, soup repair and orientation, exact corefinement
// that refuses inputs crossing themselves, polydata out in position order) against CGAL
// called directly with the same kernel on the same two surfaces for the same output: the
// soups repaired and made polygon meshes (repair_polygon_soup, orient_polygon_soup), turned
// into exact meshes bounding a volume, united with throw_on_self_intersection, and the union
// written back to polydata. Goal: ours within 1.2 x of that. The bare call (no repair, no
// check, no polydata out) is printed too, as the floor: the repair alone costs more than the
// union on this shell (measured on 2 cores beside other work: repair and orientation 300-700
// ms, the union 230 ms), so a goal against the bare call compared unlike work. All one
// thread; the ratios are medians of interleaved runs.
// Cut: four 25 x 4 slots through an open tube of about 250,000 triangles, refined near the
// slots only. Goal: within 2 s and at most 100,000 triangles more.
#include "BenchStatistics.h"
#include "ExactSurfaces.h"
#include "ScanCorpus.h"
#include "mesh/boolean/ExactCorefinement.h"
#include "support/CgalReference.h"
#include "tools/splint/StrapSlotGeometry.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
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

vtkIdType oursAdd()
{
    auto result = tools::splint::addStrapSlots(fixture().shell, {topSlot()}, {}, nullptr);
    return result.ok() ? result.value->GetNumberOfCells() : -1;
}

// The polydata's triangles as a soup of plain points.
void soupOf(vtkPolyData* polyData, std::vector<bench::Kernel::Point_3>& points,
            std::vector<std::array<std::size_t, 3>>& triangles)
{
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        points.emplace_back(p[0], p[1], p[2]);
    }
    vtkNew<vtkIdList> ids;
    for (polyData->GetPolys()->InitTraversal(); polyData->GetPolys()->GetNextCell(ids);)
        triangles.push_back({static_cast<std::size_t>(ids->GetId(0)), static_cast<std::size_t>(ids->GetId(1)),
                             static_cast<std::size_t>(ids->GetId(2))});
}

// Repaired and oriented as a soup, then an exact mesh bounding a volume; empty on refusal.
SurfaceMesh repairedExactMesh(vtkPolyData* polyData)
{
    std::vector<bench::Kernel::Point_3> points;
    std::vector<std::array<std::size_t, 3>> triangles;
    soupOf(polyData, points, triangles);
    SurfaceMesh mesh;
    if (!bench::repairToOrientedSoup(points, triangles))
        return mesh;
    std::vector<mesh::exact::Point> exactPoints;
    exactPoints.reserve(points.size());
    for (const auto& p : points)
        exactPoints.emplace_back(p.x(), p.y(), p.z());
    mesh::exact::soupToMesh(exactPoints, triangles, mesh);
    mesh::exact::orientToBoundAVolume(mesh);
    return mesh;
}

vtkIdType cgalSameSteps()
{
    SurfaceMesh a = repairedExactMesh(fixture().shell);
    SurfaceMesh b = repairedExactMesh(fixture().part);
    if (mesh::exact::unite(a, b, true) != mesh::exact::CorefinementOutcome::Done)
        return -1;
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(a.number_of_vertices()));
    a.collect_garbage();
    for (const auto v : a.vertices()) {
        const mesh::exact::Point& p = a.point(v);
        points->SetPoint(static_cast<vtkIdType>(v.idx()), CGAL::to_double(p.x()), CGAL::to_double(p.y()),
                         CGAL::to_double(p.z()));
    }
    vtkNew<vtkCellArray> polys;
    for (const auto f : a.faces()) {
        vtkIdType corner[3];
        int k = 0;
        for (const auto v : CGAL::vertices_around_face(a.halfedge(f), a))
            if (k < 3)
                corner[k++] = static_cast<vtkIdType>(v.idx());
        polys->InsertNextCell(3, corner);
    }
    auto united = vtkSmartPointer<vtkPolyData>::New();
    united->SetPoints(points);
    united->SetPolys(polys);
    return united->GetNumberOfCells();
}

vtkIdType cgalBare()
{
    SurfaceMesh a = toExactSurfaceMesh(fixture().shell);
    SurfaceMesh b = toExactSurfaceMesh(fixture().part);
    mesh::exact::unite(a, b, false);
    return static_cast<vtkIdType>(a.number_of_faces());
}

void timedAdd(benchmark::State& state, vtkIdType (*add)())
{
    vtkIdType triangles = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        triangles = add();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["shell_triangles"] = static_cast<double>(fixture().shell->GetNumberOfCells());
    state.counters["output_triangles"] = static_cast<double>(triangles);
    state.counters["threads"] = 1;
}

void BM_StrapAddOurs(benchmark::State& state)
{
    timedAdd(state, &oursAdd);
}
BENCHMARK(BM_StrapAddOurs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StrapAddCgalSameSteps(benchmark::State& state)
{
    timedAdd(state, &cgalSameSteps);
}
BENCHMARK(BM_StrapAddCgalSameSteps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StrapAddCgalBareUnion(benchmark::State& state)
{
    timedAdd(state, &cgalBare);
}
BENCHMARK(BM_StrapAddCgalBareUnion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

double milliseconds(vtkIdType (*add)())
{
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(add());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Interleaved, so that the three see the same machine load.
void printAddRatios()
{
    std::vector<double> ours, same, bare;
    for (int round = 0; round < 3; ++round) {
        ours.push_back(milliseconds(&oursAdd));
        same.push_back(milliseconds(&cgalSameSteps));
        bare.push_back(milliseconds(&cgalBare));
    }
    const double o = bench::median(ours), s = bench::median(same), b = bench::median(bare);
    std::printf("add, medians of 3 interleaved runs: ours %.0f ms, CGAL same steps %.0f ms, CGAL bare union %.0f ms; "
                "ours/same steps %.2f (goal <= 1.2), ours/bare %.2f\n",
                o, s, b, o / s, o / b);
}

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
    printAddRatios();
    return 0;
}
