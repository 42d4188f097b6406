// The helmet engine's surface helpers on a head scan of about a million triangles: flattening
// one marked bump (a 15 mm region at the crown), the outward point normals, the enclosed
// volume and the open-edge count. Every function runs on the calling thread only.

#include "ScanCorpus.h"
#include "geometry/helmet/BumpFlattening.h"
#include "geometry/helmet/ShellSolidMeasures.h"
#include "geometry/helmet/SurfaceNormals.h"

#include <benchmark/benchmark.h>

#include <vtkFloatArray.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <cstdio>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

// The ids in crown index the points of mesh, so they hold only while its points keep their order
// and count.
struct HelmetBenchScan {
    vtkSmartPointer<vtkPolyData> mesh;
    std::vector<vtkIdType> crown;
};

// Builds the scan on the first call and returns the same object afterwards. Each benchmark fetches
// it before its timing loop, so the build is not timed, and all of them measure one shared mesh.
const HelmetBenchScan& helmetBenchScan()
{
    static const HelmetBenchScan scan = [] {
        HelmetBenchScan made;
        made.mesh = corpus::sphere(80.0, 501, 1000);
        // The noise goes on before the bump, so the region below is picked from noisy positions
        // and the lift itself stays smooth.
        corpus::addScanNoise(made.mesh, 0.2, 0.1, 5);
        for (vtkIdType i = 0; i < made.mesh->GetNumberOfPoints(); ++i) {
            double p[3];
            made.mesh->GetPoint(i, p);
            const double lateral = std::sqrt(p[0] * p[0] + p[1] * p[1]);
            // Lateral distance alone would also match points around the opposite pole; the height
            // test keeps the region at the crown.
            if (p[2] > 0.0 && lateral < 15.0) {
                // A bell-shaped lift that fades out towards the rim of the region: 3 mm on the
                // axis, about 1.8 mm at 5 mm out (3 * exp(-0.5)) and about 0.03 mm at 15 mm, so no
                // visible step is left at the edge.
                const double lift = 3.0 * std::exp(-lateral * lateral / 50.0);
                made.mesh->GetPoints()->SetPoint(i, p[0], p[1], p[2] + lift);
                made.crown.push_back(i);
            }
        }
        std::printf("scan: %lld triangles, %lld points, bump region %zu points, threads: 1\n",
                    static_cast<long long>(made.mesh->GetNumberOfPolys()),
                    static_cast<long long>(made.mesh->GetNumberOfPoints()), made.crown.size());
        return made;
    }();
    return scan;
}

void BM_FlattenOneBump(benchmark::State& state)
{
    const HelmetBenchScan& scan = helmetBenchScan();
    for (auto _ : state) {
        // Both outputs start empty in each iteration, so nothing carries over from the run before;
        // creating and freeing them counts towards the measured time.
        std::vector<double> relief;
        vtkSmartPointer<vtkPolyData> smoothed;
        auto flattened = flattenBumpRegions(scan.mesh, {scan.crown}, 6.0, 13.0, relief, smoothed);
        benchmark::DoNotOptimize(flattened.GetPointer());
    }
}
BENCHMARK(BM_FlattenOneBump)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OutwardPointNormals(benchmark::State& state)
{
    const HelmetBenchScan& scan = helmetBenchScan();
    for (auto _ : state) {
        auto normals = computePointNormals(scan.mesh);
        benchmark::DoNotOptimize(normals.GetPointer());
    }
}
BENCHMARK(BM_OutwardPointNormals)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClosedVolume(benchmark::State& state)
{
    const HelmetBenchScan& scan = helmetBenchScan();
    for (auto _ : state) {
        benchmark::DoNotOptimize(shell::closedVolumeMm3(scan.mesh));
    }
}
BENCHMARK(BM_ClosedVolume)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenEdgeCount(benchmark::State& state)
{
    const HelmetBenchScan& scan = helmetBenchScan();
    for (auto _ : state) {
        benchmark::DoNotOptimize(shell::countFeatureEdges(scan.mesh, shell::FeatureEdgeKind::Boundary));
    }
}
BENCHMARK(BM_OpenEdgeCount)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
