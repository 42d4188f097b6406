// Uniform remeshing of a latitude-longitude sphere of 1,000,000 triangles with the uniform
// remesh command's settings (2 iterations, automatic target = mean edge length): ours
// against CGAL's Polygon_mesh_processing::isotropic_remeshing with the same target and
// iterations. Ours caps a surface of more than 200,000 triangles at one cycle, so CGAL is
// also timed with one iteration. Reports the times and the triangle counts.
#include "BenchSurfaces.h"
#include "tools/IsotropicRemesher.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

using namespace fendral;

namespace {

using bench::Kernel;
using bench::millionTriangleSphere;
using bench::SurfaceMesh;
using bench::toSurfaceMesh;

constexpr int kIterations = 2;

double meanEdgeLength(vtkPolyData* mesh)
{
    std::set<std::pair<vtkIdType, vtkIdType>> edges;
    auto cells = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        for (vtkIdType i = 0; i < size; ++i) {
            const vtkIdType a = ids[i];
            const vtkIdType b = ids[(i + 1) % size];
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    }
    double sum = 0.0;
    for (const auto& [a, b] : edges) {
        double p[3];
        double q[3];
        mesh->GetPoint(a, p);
        mesh->GetPoint(b, q);
        sum += std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
    }
    return sum / static_cast<double>(edges.size());
}

struct Fixture {
    vtkSmartPointer<vtkPolyData> sphere = millionTriangleSphere();
    double target = meanEdgeLength(sphere);
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

double runOurs(vtkIdType& triangles)
{
    const auto start = std::chrono::steady_clock::now();
    const vtkSmartPointer<vtkPolyData> result = isotropicRemesh({kIterations, 0.0}, fixture().sphere).value;
    const auto end = std::chrono::steady_clock::now();
    triangles = result ? result->GetNumberOfCells() : 0;
    return std::chrono::duration<double>(end - start).count();
}

double runCgal(int iterations, std::size_t& triangles)
{
    SurfaceMesh mesh = toSurfaceMesh(fixture().sphere);
    const auto start = std::chrono::steady_clock::now();
    CGAL::Polygon_mesh_processing::isotropic_remeshing(faces(mesh), fixture().target, mesh,
                                                       CGAL::parameters::number_of_iterations(iterations));
    const auto end = std::chrono::steady_clock::now();
    triangles = mesh.number_of_faces();
    return std::chrono::duration<double>(end - start).count();
}

void BM_OurIsotropicRemesh(benchmark::State& state)
{
    vtkIdType triangles = 0;
    for (auto _ : state) {
        state.SetIterationTime(runOurs(triangles));
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_OurIsotropicRemesh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CgalIsotropicRemeshing(benchmark::State& state)
{
    std::size_t triangles = 0;
    for (auto _ : state) {
        state.SetIterationTime(runCgal(static_cast<int>(state.range(0)), triangles));
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_CgalIsotropicRemeshing)
    ->Arg(kIterations)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
