// The radial head field of a head scan of about a million triangles, as the growth shell and
// the spectral target request it, its one multi-height cut alone (most of its cost), and the
// whole growth shell target built on it. Beside them, the cranial page's volume profile
// (its own coarser field), the growth shell's profile of the field it has built anyway, and
// the copy of the scan the target step makes on the GUI thread once per version of the scan.

#include "ScanCorpus.h"
#include "geometry/head/HeadLineLoops.h"
#include "mesh/DeepCopyPolyData.h"
#include "geometry/helmet/CranialVolumeProfile.h"
#include "tools/helmet/CranialVolumeProfileRequests.h"
#include "geometry/helmet/GrowthShell.h"
#include "geometry/helmet/RadialHeadField.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cstdio>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

// A noisy head-sized ellipsoid (semi-axes 70, 85, 75 mm) of 2 x 1000 x 500 = 1,000,000 triangles.
vtkSmartPointer<vtkPolyData> radialFieldHead()
{
    static vtkSmartPointer<vtkPolyData> head = [] {
        auto mesh = corpus::ellipsoid(70.0, 85.0, 75.0, 501, 1000);
        corpus::addScanNoise(mesh, 0.3, 0.1, 5);
        std::printf("head: %lld triangles, %lld points; threads: 1 (the field is built serially)\n",
                    static_cast<long long>(mesh->GetNumberOfPolys()),
                    static_cast<long long>(mesh->GetNumberOfPoints()));
        return mesh;
    }();
    return head;
}

void BM_RadialField(benchmark::State& state)
{
    auto head = radialFieldHead();
    const RadialFieldParams params = headScanFieldParams(static_cast<int>(state.range(0)), 2.0, 0.12, 0.96, 1.0, 6);
    std::size_t slices = 0;
    for (auto _ : state) {
        const RadialField field = buildRadialField(head, params);
        slices = field.sliceZ.size();
        benchmark::DoNotOptimize(field.radii.data());
    }
    state.counters["slices"] = static_cast<double>(slices);
    state.counters["rays"] = static_cast<double>(state.range(0));
    state.counters["threads"] = 1;
}
BENCHMARK(BM_RadialField)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_RadialFieldCutOnly(benchmark::State& state)
{
    auto head = radialFieldHead();
    std::vector<double> heights;
    for (int i = 0; i < 28; ++i)
        heights.push_back(-57.0 + i * 4.0);
    std::size_t found = 0;
    for (auto _ : state) {
        const auto records = geometry::head::extractLineLoops(head, heights);
        found = 0;
        for (const auto& record : records)
            found += record.found ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["slices"] = static_cast<double>(found);
    state.counters["threads"] = 1;
}
BENCHMARK(BM_RadialFieldCutOnly)->Unit(benchmark::kMillisecond);

void BM_GrowthShell(benchmark::State& state)
{
    auto head = radialFieldHead();
    GrowthShellParams params;
    params.live = state.range(0) != 0;
    params.angularSamples = params.live ? 128 : 192;
    params.sliceStepMm = params.live ? 2.5 : 2.0;
    params.growthFloorZ = -40.0;
    double growth = 0.0;
    for (auto _ : state) {
        const GrowthShellResult result = buildGrowthShell(head, params);
        growth = result.maxGrowthMm;
        benchmark::DoNotOptimize(result.shell.GetPointer());
    }
    state.counters["max_growth_mm"] = growth;
    state.counters["threads"] = 1;
}
BENCHMARK(BM_GrowthShell)->ArgName("live")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The two whole-surface passes that dominate the growth shell on a dense scan.
void BM_GrowthShellOrientedNormals(benchmark::State& state)
{
    auto head = radialFieldHead();
    for (auto _ : state) {
        auto oriented = computeOrientedNormals(head);
        benchmark::DoNotOptimize(oriented.GetPointer());
    }
    state.counters["threads"] = 1;
}
BENCHMARK(BM_GrowthShellOrientedNormals)->Unit(benchmark::kMillisecond);

void BM_GrowthShellDomeSmoothing(benchmark::State& state)
{
    auto head = radialFieldHead();
    for (auto _ : state) {
        state.PauseTiming();
        auto shell = vtkSmartPointer<vtkPolyData>::New();
        shell->DeepCopy(head);
        state.ResumeTiming();
        smoothDomeAbove(shell, 50.0, 10.0, 40, 0.05);
        benchmark::DoNotOptimize(shell.GetPointer());
    }
    state.counters["threads"] = 1;
}
BENCHMARK(BM_GrowthShellDomeSmoothing)->Unit(benchmark::kMillisecond);

void BM_PageVolumeProfile(benchmark::State& state)
{
    auto head = radialFieldHead();
    const CranialVolumeProfileParams params = CranialVolumeProfileRequests::paramsFor(2.5);
    double total = 0.0;
    for (auto _ : state) {
        const CranialVolumeProfile profile = buildCranialVolumeProfile(head, params);
        total = profile.totalVolumeMm3;
        benchmark::DoNotOptimize(total);
    }
    state.counters["total_cm3"] = total / 1000.0;
    state.counters["threads"] = 1;
}
BENCHMARK(BM_PageVolumeProfile)->Unit(benchmark::kMillisecond);

// The growth shell's profile: only the integration over the radii of its field.
void BM_GrowthShellVolumeProfileOfItsField(benchmark::State& state)
{
    auto head = radialFieldHead();
    const RadialField field = buildRadialField(head, headScanFieldParams(192, 2.0, 0.12, 0.96, 1.0, 6));
    double total = 0.0;
    for (auto _ : state) {
        const CranialVolumeProfile profile = computeCranialVolumeProfile(field, 1.5);
        total = profile.totalVolumeMm3;
        benchmark::DoNotOptimize(total);
    }
    state.counters["slices"] = static_cast<double>(field.sliceZ.size());
    state.counters["threads"] = 1;
}
BENCHMARK(BM_GrowthShellVolumeProfileOfItsField)->Unit(benchmark::kMicrosecond);

void BM_ScanCopy(benchmark::State& state)
{
    auto head = radialFieldHead();
    for (auto _ : state) {
        auto copy = mesh::deepCopyPolyData(head);
        benchmark::DoNotOptimize(copy.GetPointer());
    }
    state.counters["threads"] = 1;
}
BENCHMARK(BM_ScanCopy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
