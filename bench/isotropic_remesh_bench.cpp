// Uniform remeshing of two noisy scan-like ellipsoids with small holes, of about 250,000 and
// 1,000,000 triangles, with the uniform remesh command's settings (2 cycles asked for, target =
// mean edge length): ours on one thread (VTK's sequential backend), on eight and on every
// thread of VTK's pool, beside CGAL's Polygon_mesh_processing::isotropic_remeshing, which has
// no parallel form (one thread), with the same target and the number of cycles ours actually
// ran (its stats say when the surface's size capped them). Prints the thread counts, the
// triangle counts and the work done.
#include "BenchSurfaces.h"
#include "GeneratedScans.h"
#include "ProcessCores.h"
#include "geometry/surface/IsotropicRemesher.h"
#include "mesh/geom/OneThreadScope.h"
#include "support/CgalReference.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

using namespace fendral;

namespace {

using bench::Kernel;
using bench::SurfaceMesh;
using bench::toSurfaceMesh;

constexpr int kIterations = 2;
// Every thread of VTK's pool, taken before any benchmark narrows the pool.
const int kAllThreads = vtkSMPTools::GetEstimatedNumberOfThreads();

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

using bench::kGeneratedScans;

struct Fixture {
    vtkSmartPointer<vtkPolyData> sphere;
    double target = 0.0;
    int cyclesRun = kIterations;
};

Fixture& fixture(int scan)
{
    static Fixture instances[std::size(kGeneratedScans)];
    Fixture& instance = instances[scan];
    if (!instance.sphere) {
        instance.sphere = kGeneratedScans[scan].build();
        instance.target = meanEdgeLength(instance.sphere);
    }
    return instance;
}

double runOurs(Fixture& scan, int threads, vtkIdType& triangles)
{
    geometry::surface::RemeshStats stats;
    vtkSmartPointer<vtkPolyData> result;
    const auto run = [&] {
        result = geometry::surface::isotropicRemesh({kIterations, scan.target, {}}, scan.sphere, &stats).value;
    };
    const auto start = std::chrono::steady_clock::now();
    // On one thread VTK's sequential backend: the TBB backend's sorts run over every core
    // whatever thread count it is given.
    if (threads == 1) {
        mesh::geom::runInOneThreadScope(run);
    } else {
        vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, run);
    }
    const auto end = std::chrono::steady_clock::now();
    triangles = result ? result->GetNumberOfCells() : 0;
    scan.cyclesRun = stats.cyclesRun;
    return std::chrono::duration<double>(end - start).count();
}

double runCgal(Fixture& scan, std::size_t& triangles)
{
    SurfaceMesh mesh = toSurfaceMesh(scan.sphere);
    const auto start = std::chrono::steady_clock::now();
    bench::isotropicRemeshing(mesh, scan.target, scan.cyclesRun);
    const auto end = std::chrono::steady_clock::now();
    triangles = mesh.number_of_faces();
    return std::chrono::duration<double>(end - start).count();
}

void BM_OurIsotropicRemesh(benchmark::State& state)
{
    Fixture& scan = fixture(static_cast<int>(state.range(0)));
    state.SetLabel(kGeneratedScans[state.range(0)].name);
    const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : kAllThreads;
    vtkIdType triangles = 0;
    for (auto _ : state) {
        state.SetIterationTime(runOurs(scan, threads, triangles));
    }
    state.counters["ours_threads"] = threads;
    state.counters["cores"] = bench::usableCores();
    state.counters["cycles_asked"] = kIterations;
    state.counters["cycles_run"] = scan.cyclesRun;
    state.counters["input_triangles"] = static_cast<double>(scan.sphere->GetNumberOfCells());
    state.counters["triangles"] = static_cast<double>(triangles);
}
// Per scan: 1 thread, 8 threads (the goal's count), then every thread of the pool (0).
BENCHMARK(BM_OurIsotropicRemesh)
    ->ArgsProduct({{0, 1}, {1, 8, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Runs after ours, with the cycles ours ran.
void BM_CgalIsotropicRemeshing(benchmark::State& state)
{
    Fixture& scan = fixture(static_cast<int>(state.range(0)));
    state.SetLabel(kGeneratedScans[state.range(0)].name);
    std::size_t triangles = 0;
    for (auto _ : state) {
        state.SetIterationTime(runCgal(scan, triangles));
    }
    state.counters["cgal_threads"] = 1;
    state.counters["cycles_run"] = scan.cyclesRun;
    state.counters["input_triangles"] = static_cast<double>(scan.sphere->GetNumberOfCells());
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_CgalIsotropicRemeshing)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    std::printf("threads: ours 1, 8 and %d (vtkSMPTools, backend %s); CGAL 1 (no parallel form); the process may "
                "use %d cores, so no more than that many threads of ours run at once\n",
                kAllThreads, vtkSMPTools::GetBackend(), bench::usableCores());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
