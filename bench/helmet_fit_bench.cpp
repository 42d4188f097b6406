// The helmet fit step: signed distances of a noisy head scan of about 260 000 points to a
// closed liner contact surface of about 500 000 triangles, ours on one thread and on
// vtkSMPTools' default count, against CGAL's AABB tree with accelerated distance queries and
// Side_of_triangle_mesh for the sign (one thread). The whole foam fit report (which adds the
// zone mapping, the vertex areas and the statistics to the same distances) runs beside them.
// Every run prints its thread count.

#include "ScanCorpus.h"
#include "support/CgalReference.h"
#include "geometry/helmet/FoamFit.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

struct FitBenchScene {
    vtkSmartPointer<vtkPolyData> head; // about 260 000 points, radius 80 with noise
    vtkSmartPointer<vtkPolyData> liner; // about 500 000 triangles, radius 82
    bench::SurfaceMesh linerMesh;
    std::vector<bench::Kernel::Point_3> headPoints;
};

const FitBenchScene& fitBenchScene()
{
    static const FitBenchScene scene = [] {
        FitBenchScene made;
        made.head = corpus::sphere(80.0, 360, 720);
        corpus::addScanNoise(made.head, 0.2, 0.2, 41);
        made.liner = corpus::sphere(82.0, 500, 500);
        made.linerMesh = bench::toSurfaceMesh(made.liner);
        for (vtkIdType i = 0; i < made.head->GetNumberOfPoints(); ++i) {
            double p[3];
            made.head->GetPoint(i, p);
            made.headPoints.emplace_back(p[0], p[1], p[2]);
        }
        std::printf("head: %lld points; liner: %lld triangles\n",
                    static_cast<long long>(made.head->GetNumberOfPoints()),
                    static_cast<long long>(made.liner->GetNumberOfPolys()));
        return made;
    }();
    return scene;
}

int fitBenchThreads(const benchmark::State& state)
{
    static const int defaultThreads = vtkSMPTools::GetEstimatedNumberOfThreads();
    return state.range(0) == 1 ? 1 : defaultThreads;
}

double medianOf(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

void BM_SignedDistancesOurs(benchmark::State& state)
{
    const FitBenchScene& scene = fitBenchScene();
    const int threads = fitBenchThreads(state);
    vtkSMPTools::Initialize(threads);
    std::vector<double> distances;
    for (auto _ : state) {
        distances = validation::signedPointSurfaceDistances(scene.head, scene.liner);
        benchmark::DoNotOptimize(distances.data());
    }
    std::printf("ours: threads %d, median clearance %.3f mm\n", threads, -medianOf(distances));
}
BENCHMARK(BM_SignedDistancesOurs)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FoamFitReport(benchmark::State& state)
{
    const FitBenchScene& scene = fitBenchScene();
    const int threads = fitBenchThreads(state);
    vtkSMPTools::Initialize(threads);
    HelmetFitReport report;
    for (auto _ : state) {
        auto head = vtkSmartPointer<vtkPolyData>::New();
        head->ShallowCopy(scene.head);
        validation::PointMask considered;
        validation::PointMask held;
        validation::mapZoneTypes(head, scene.liner, considered, held, 30.0);
        report =
            validation::analyzeFoamFit(head, scene.liner, nullptr, &held, validation::FoamFitParams{}, &considered);
        benchmark::DoNotOptimize(report.medianClearanceMm);
    }
    std::printf("foam fit report: threads %d, median clearance %.3f mm, valid %d\n", threads, report.medianClearanceMm,
                report.valid ? 1 : 0);
}
BENCHMARK(BM_FoamFitReport)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SignedDistancesCgalAabb(benchmark::State& state)
{
    const FitBenchScene& scene = fitBenchScene();
    std::vector<double> distances;
    for (auto _ : state) {
        distances = bench::aabbSignedDistances(scene.linerMesh, scene.headPoints);
        benchmark::DoNotOptimize(distances.data());
    }
    std::printf("CGAL AABB tree: threads 1, median clearance %.3f mm\n", -medianOf(distances));
}
BENCHMARK(BM_SignedDistancesCgalAabb)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
