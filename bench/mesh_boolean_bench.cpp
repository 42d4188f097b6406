// Union of two overlapping noisy closed scans of about 200,000 triangles each: our boolean
// (polydata in, soup repair and orientation, exact corefinement, polydata out) against CGAL's
// corefinement called directly with the same kernel on the same two surfaces (converted
// from the same polydata inside the timing, without repair and without converting back).
// Same output size. Ours also guards the corefinement against self-intersecting inputs,
// which the direct call skips (CGAL's default). Both orientate each input to bound a volume.
// The direct call goes through mesh/boolean/ExactCorefinement.h, CGAL's calls compiled once
// for the booleans and this benchmark, with the same flags. Both run on one thread; the ratio
// counter is ours / CGAL.
#include "ExactSurfaces.h"
#include "ScanCorpus.h"
#include "mesh/boolean/ExactCorefinement.h"
#include "mesh/boolean/MeshBooleans.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace fendral;

namespace {

using mesh::exact::SurfaceMesh;

vtkSmartPointer<vtkPolyData> shiftedBall(double dx, std::uint32_t seed)
{
    auto ball = corpus::sphere(60.0, 317, 317);
    corpus::addScanNoise(ball, 0.2, 0.05, seed);
    for (vtkIdType i = 0; i < ball->GetNumberOfPoints(); ++i) {
        double p[3];
        ball->GetPoint(i, p);
        ball->GetPoints()->SetPoint(i, p[0] + dx, p[1], p[2]);
    }
    return ball;
}

using bench::toExactSurfaceMesh;

struct Fixture {
    vtkSmartPointer<vtkPolyData> first = shiftedBall(0.0, 1u);
    vtkSmartPointer<vtkPolyData> second = shiftedBall(45.0, 2u);
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

double oursSeconds = 0.0;
double cgalSeconds = 0.0;

void BM_UnionOurs(benchmark::State& state)
{
    vtkIdType triangles = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const mesh::BooleanResult result = mesh::booleanMeshesCgal(fixture().first, nullptr, {fixture().second});
        oursSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(oursSeconds);
        triangles = result.ok() ? result.value->GetNumberOfCells() : -1;
    }
    state.counters["input_triangles_each"] = static_cast<double>(fixture().first->GetNumberOfCells());
    state.counters["output_triangles"] = static_cast<double>(triangles);
    state.counters["threads"] = 1;
}
BENCHMARK(BM_UnionOurs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_UnionCgalDirect(benchmark::State& state)
{
    std::size_t faces = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SurfaceMesh a = toExactSurfaceMesh(fixture().first);
        SurfaceMesh b = toExactSurfaceMesh(fixture().second);
        mesh::exact::unite(a, b, false);
        cgalSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(cgalSeconds);
        faces = a.number_of_faces();
    }
    state.counters["output_triangles"] = static_cast<double>(faces);
    state.counters["threads"] = 1;
    state.counters["ours_over_cgal"] = cgalSeconds > 0 ? oursSeconds / cgalSeconds : 0.0;
}
BENCHMARK(BM_UnionCgalDirect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    std::printf("threads: ours 1, CGAL 1 (corefinement has no parallel form)\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
