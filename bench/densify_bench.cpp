// Densifying a noisy trunk-sized scan of one million triangles to the densify tool's default
// target (surface area / 1.2^2 vertices) with the densify command's service. The refinement
// runs on one thread (the normals and cleaning filters may use VTK's pool); there is no
// outside anchor for this operation, so the counters state the work: input and output
// points and triangles and how far the output count lands from the target.
#include "ScanCorpus.h"
#include "geometry/surface/MeshDensityService.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

using namespace fendral;

namespace {

constexpr double kDefaultEdgeLength = 1.2;

struct Fixture {
    vtkSmartPointer<vtkPolyData> scan = corpus::millionTriangleScan();
    geometry::surface::MeshDensityStats stats = geometry::surface::MeshDensityService().analyze(scan);
    std::int64_t target = static_cast<std::int64_t>(stats.surfaceArea / (kDefaultEdgeLength * kDefaultEdgeLength));
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void BM_DensifyMillionTriangleScanToDefaultTarget(benchmark::State& state)
{
    const geometry::surface::MeshDensityService service;
    vtkIdType points = 0;
    vtkIdType triangles = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = service.resampleToVertexCount(fixture().scan, fixture().target);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        points = result->GetNumberOfPoints();
        triangles = result->GetNumberOfCells();
    }
    state.counters["input_points"] = static_cast<double>(fixture().stats.pointCount);
    state.counters["input_triangles"] = static_cast<double>(fixture().stats.cellCount);
    state.counters["target_points"] = static_cast<double>(fixture().target);
    state.counters["output_points"] = static_cast<double>(points);
    state.counters["output_triangles"] = static_cast<double>(triangles);
    state.counters["count_error_pct"] =
        100.0 * std::abs(static_cast<double>(points - fixture().target)) / static_cast<double>(fixture().target);
}
BENCHMARK(BM_DensifyMillionTriangleScanToDefaultTarget)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    std::printf("threads: ours refinement 1, VTK filters %d (vtkSMPTools); no anchor\n",
                vtkSMPTools::GetEstimatedNumberOfThreads());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
