// The wall builder on a scan-like open surface of about a million triangles (the noisy torso
// ellipsoid with its lowest part cut away and 40 holes punched): the two skins of a 3 mm wall
// on one thread and on every thread of vtkSMPTools (same input, same output), the skins with
// a boundary-graded thickness, and closing the skins into a solid with a rounded and with a
// tapered rim, each on every thread of vtkSMPTools and on one.

#include "ScanCorpus.h"
#include "geometry/volume/RimSolid.h"
#include "geometry/volume/SurfacePreparation.h"
#include "geometry/volume/VolumeBuilder.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <cstdio>
#include <string>

using namespace fendral;
using fendral::geometry::volume::buildRimSolid;
using fendral::geometry::volume::compactUnusedPoints;
using fendral::geometry::volume::VolumeBuilder;
using fendral::geometry::volume::VolumeBuildInput;
using fendral::geometry::volume::VolumeBuildOutput;
using fendral::geometry::volume::WallNormals;

namespace {

vtkSmartPointer<vtkPolyData> volumeBenchOpenScan()
{
    auto scan = corpus::millionTriangleScan();
    corpus::HoleLayout layout;
    layout.holeCount = 40;
    layout.ringSteps = 3;
    auto holed = corpus::punchHoles(scan, layout, 7).mesh;
    vtkNew<vtkCellArray> kept;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < holed->GetNumberOfCells(); ++c) {
        holed->GetCellPoints(c, ids);
        double z = 0.0;
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            z += holed->GetPoint(ids->GetId(k))[2];
        }
        if (z / static_cast<double>(ids->GetNumberOfIds()) > -295.0) {
            kept->InsertNextCell(ids);
        }
    }
    auto open = vtkSmartPointer<vtkPolyData>::New();
    open->SetPoints(holed->GetPoints());
    open->SetPolys(kept);
    return compactUnusedPoints(open);
}

vtkPolyData* volumeBenchScan()
{
    static const vtkSmartPointer<vtkPolyData> scan = [] {
        auto made = volumeBenchOpenScan();
        std::printf("open scan: %lld triangles, %lld points\n", static_cast<long long>(made->GetNumberOfPolys()),
                    static_cast<long long>(made->GetNumberOfPoints()));
        return made;
    }();
    return scan;
}

const VolumeBuildOutput& volumeBenchSkins()
{
    static const VolumeBuildOutput skins = [] {
        VolumeBuildInput input;
        input.surface = volumeBenchScan();
        input.thickness = 3.0;
        input.normals = WallNormals::neighbourhood;
        return VolumeBuilder::build(input);
    }();
    return skins;
}

void BM_VolumeBuildBoundaryGraded(benchmark::State& state)
{
    vtkPolyData* scan = volumeBenchScan();
    int used = 0;
    for (auto _ : state) {
        VolumeBuildInput input;
        input.surface = scan;
        input.thickness = 3.0;
        input.normals = WallNormals::neighbourhood;
        input.thicknessField = VolumeBuilder::makeBoundaryGradientField(scan, 1.5, 3.0, 25.0, {});
        used = vtkSMPTools::GetEstimatedNumberOfThreads();
        const VolumeBuildOutput out = VolumeBuilder::build(input);
        benchmark::DoNotOptimize(out.outer.GetPointer());
    }
    state.SetLabel("threads: " + std::to_string(used) + ", field built and evaluated once per point");
}
BENCHMARK(BM_VolumeBuildBoundaryGraded)->Unit(benchmark::kMillisecond)->Iterations(2);

// Arg 0: the default backend with all its threads; arg 1: VTK's sequential backend (one thread),
// registered last because leaving its scope does not give the default backend its threads back.
void BM_VolumeBuildUniform(benchmark::State& state)
{
    vtkPolyData* scan = volumeBenchScan();
    const bool sequential = state.range(0) == 1;
    VolumeBuildInput input;
    input.surface = scan;
    input.thickness = 3.0;
    input.normals = WallNormals::neighbourhood;
    std::string backend;
    int threads = 0;
    const auto run = [&] {
        backend = vtkSMPTools::GetBackend();
        threads = vtkSMPTools::GetEstimatedNumberOfThreads();
        const VolumeBuildOutput out = VolumeBuilder::build(input);
        benchmark::DoNotOptimize(out.outer.GetPointer());
    };
    for (auto _ : state) {
        if (sequential) {
            vtkSMPTools::LocalScope(vtkSMPTools::Config{1, "Sequential", false}, run);
        } else {
            run();
        }
    }
    state.SetLabel(backend + ", threads: " + std::to_string(sequential ? 1 : threads) + ", " +
                   std::to_string(scan->GetNumberOfPolys()) + " triangles");
}
BENCHMARK(BM_VolumeBuildUniform)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// Arg 0: rounded (0) or tapered (1) rim; arg 1: the default backend with all its threads (0)
// or VTK's sequential backend (1), registered after the other rows for the reason above.
void BM_RimSolid(benchmark::State& state)
{
    const VolumeBuildOutput& skins = volumeBenchSkins();
    const bool tapered = state.range(0) != 0;
    const bool sequential = state.range(1) == 1;
    vtkIdType triangles = 0;
    int threads = 0;
    const auto run = [&] {
        threads = sequential ? 1 : vtkSMPTools::GetEstimatedNumberOfThreads();
        auto solid = buildRimSolid(skins.inner, skins.outer, 0.55, 3, tapered);
        triangles = solid ? solid->GetNumberOfPolys() : 0;
        benchmark::DoNotOptimize(solid.GetPointer());
    };
    for (auto _ : state) {
        if (sequential) {
            vtkSMPTools::LocalScope(vtkSMPTools::Config{1, "Sequential", false}, run);
        } else {
            run();
        }
    }
    state.SetLabel(std::string(tapered ? "tapered" : "rounded") + ", threads: " + std::to_string(threads) +
                   ", solid of " + std::to_string(triangles) + " triangles");
}
BENCHMARK(BM_RimSolid)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace

BENCHMARK_MAIN();
