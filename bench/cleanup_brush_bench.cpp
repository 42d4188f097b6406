// The clean-up brush on a scan of about one million triangles: one stroke of 200 dabs of
// radius 8 mm. Ours: a static point locator built at the stroke start, then one radius
// search per dab; the other side: a test of every point per dab (what the brush did
// before). Both give the same point ids for every dab (checked before timing). Both run on
// one thread; the thread counts are printed.
#include "BenchSurfaces.h"
#include "mesh/import/CleanupMask.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkStaticPointLocator.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace fendral;

namespace {

constexpr int kDabs = 200;
constexpr double kRadius = 8.0;

vtkPolyData* scan()
{
    static vtkSmartPointer<vtkPolyData> surface = bench::millionTriangleSphere();
    return surface;
}

// A stroke across the sphere's front, on its surface.
const std::vector<std::array<double, 3>>& stroke()
{
    static const std::vector<std::array<double, 3>> dabs = [] {
        std::vector<std::array<double, 3>> points;
        for (int i = 0; i < kDabs; ++i) {
            const double angle = -0.8 + 1.6 * i / (kDabs - 1);
            points.push_back({100.0 * std::cos(angle), 100.0 * std::sin(angle), 10.0});
        }
        return points;
    }();
    return dabs;
}

std::vector<vtkIdType> everyPointWithin(vtkPolyData* surface, const double centre[3], double radius)
{
    std::vector<vtkIdType> ids;
    const double r2 = radius * radius;
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        double p[3];
        surface->GetPoint(i, p);
        const double d2 = (p[0] - centre[0]) * (p[0] - centre[0]) + (p[1] - centre[1]) * (p[1] - centre[1]) +
                          (p[2] - centre[2]) * (p[2] - centre[2]);
        if (d2 <= r2) {
            ids.push_back(i);
        }
    }
    return ids;
}

void BM_StrokeWithLocator(benchmark::State& state)
{
    std::size_t found = 0;
    for (auto _ : state) {
        auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
        locator->SetDataSet(scan());
        locator->BuildLocator();
        for (const auto& dab : stroke()) {
            found += mesh::import_analysis::pointsWithinBrush(locator, dab.data(), kRadius).size();
        }
    }
    benchmark::DoNotOptimize(found);
}

void BM_StrokeTestingEveryPoint(benchmark::State& state)
{
    std::size_t found = 0;
    for (auto _ : state) {
        for (const auto& dab : stroke()) {
            found += everyPointWithin(scan(), dab.data(), kRadius).size();
        }
    }
    benchmark::DoNotOptimize(found);
}

BENCHMARK(BM_StrokeWithLocator)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StrokeTestingEveryPoint)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    vtkSMPTools::Initialize(1);
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(scan());
    locator->BuildLocator();
    for (const auto& dab : stroke()) {
        if (mesh::import_analysis::pointsWithinBrush(locator, dab.data(), kRadius) !=
            everyPointWithin(scan(), dab.data(), kRadius)) {
            std::fprintf(stderr, "the two searches disagree\n");
            return EXIT_FAILURE;
        }
    }
    std::printf("scan of %lld triangles, %lld points; %d dabs of radius %.0f mm\n",
                static_cast<long long>(scan()->GetNumberOfCells()), static_cast<long long>(scan()->GetNumberOfPoints()),
                kDabs, kRadius);
    std::printf("threads: locator side %d (VTK SMP backend %s), every-point side 1\n",
                vtkSMPTools::GetEstimatedNumberOfThreads(), vtkSMPTools::GetBackend());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
