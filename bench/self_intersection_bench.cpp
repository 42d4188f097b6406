// Our self-intersection test against CGAL's parallel Polygon_mesh_processing::
// self_intersections on the same closed sphere of about one million triangles.
// Prints both times and their ratio (goal: ours at most 1.5 times CGAL's).
#define CGAL_LINKED_WITH_TBB 1

#include "BenchSurfaces.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "support/CgalReference.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <vector>

using namespace fendral;

namespace {

using bench::FaceIndex;
using bench::Kernel;
using bench::millionTriangleSphere;
using bench::SurfaceMesh;
using bench::toSurfaceMesh;

struct Fixture {
    vtkSmartPointer<vtkPolyData> sphere = millionTriangleSphere();
    SurfaceMesh surface = toSurfaceMesh(sphere);
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

double runOurs(std::int64_t& pairs)
{
    const auto start = std::chrono::steady_clock::now();
    const mesh::SelfIntersectionReport report = mesh::detectSelfIntersections(fixture().sphere, [](int) {});
    const auto end = std::chrono::steady_clock::now();
    pairs = report.intersectingPairs;
    return std::chrono::duration<double>(end - start).count();
}

double runCgal(std::size_t& pairs)
{
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::pair<FaceIndex, FaceIndex>> found = bench::selfIntersections(fixture().surface);
    const auto end = std::chrono::steady_clock::now();
    pairs = found.size();
    return std::chrono::duration<double>(end - start).count();
}

void BM_OurSelfIntersectionTest(benchmark::State& state)
{
    std::int64_t pairs = 0;
    for (auto _ : state) {
        state.SetIterationTime(runOurs(pairs));
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_OurSelfIntersectionTest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CgalParallelSelfIntersections(benchmark::State& state)
{
    std::size_t pairs = 0;
    for (auto _ : state) {
        state.SetIterationTime(runCgal(pairs));
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_CgalParallelSelfIntersections)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    double ours = 1e9;
    double cgal = 1e9;
    std::int64_t ourPairs = 0;
    std::size_t cgalPairs = 0;
    for (int i = 0; i < 3; ++i) {
        ours = std::min(ours, runOurs(ourPairs));
        cgal = std::min(cgal, runCgal(cgalPairs));
    }
    std::printf("sphere of %lld triangles: ours %.1f ms (%lld pairs), CGAL parallel %.1f ms (%zu pairs), ratio %.2f\n",
                static_cast<long long>(fixture().sphere->GetNumberOfCells()), ours * 1e3,
                static_cast<long long>(ourPairs), cgal * 1e3, cgalPairs, ours / cgal);
    return 0;
}
