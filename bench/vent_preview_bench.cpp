// The vent preview of the hole step on a closed, scan-like helmet shell of 600,000 triangles
// (noise on both skins), as the hole handler runs it on the GUI thread for every preview:
//   Preview/FirstOnTheShell: the first preview on a shell (a fresh copy each time).
//   Preview/AgainOnTheShell: a further preview on the same shell, as after a parameter change
//     (its preparation, closed-shell answer and locator kept).
//   Stages: the preview's stages on their own, once each, timed apart (the preparation and the
//     outward skin, the lattice layout, the fold filter with its locator built for the call),
//     and the fold filter's locator built alone and then asked, as the kept one is.
// Counters: the vents laid out and kept, the thread the preview runs on (1) and the VTK SMP
// pool's thread count (the preparation's normals run on it; everything else on the calling
// thread).
// The first preview on a shell checks it is closed, prepares its surface and outward skin and
// builds the fold filter's locator, as every preview did before they were kept per shell; the
// later ones reuse all three and only lay out, filter and draw. Pinned to one core (taskset -c 3,
// 1 SMP thread, load average 2-9): first 526 ms, again 167 ms, 294 vents shown by both (565 ms
// again when only the locator was kept). Stages: preparation and outward skin 294 ms, layout
// 149 ms, the filter 17.0 ms with its locator built for the call (14.2 ms of it the build) and
// 2.2 ms asked of the kept one, the same 294 vents.

#include "HelmetShellSolids.h"
#include "ScanCorpus.h"
#include "tools/shellfeatures/holes/HoleLayout.h"
#include "tools/shellfeatures/holes/SolidVentCut.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <chrono>
#include <cstdio>
#include <memory>

// After vtkSMPTools.h: these bring in Qt, whose emit keyword breaks the TBB headers it includes.
#include "core/events/EventBus.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "tools/shellfeatures/holes/HsdHoleHandler.h"

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

using Clock = std::chrono::steady_clock;

// A helmet of 80 mm inner radius with a 4 mm wall down to 95 degrees from the crown,
// 4 x 150 x 1000 = 600,000 triangles, with 0.15 mm of scanner noise and 300 slivers and 300
// needles (still closed).
vtkSmartPointer<vtkPolyData> scanLikeShell()
{
    static const vtkSmartPointer<vtkPolyData> shell = [] {
        vtkSmartPointer<vtkPolyData> made = test::thickDomeShell(80.0, 4.0, 95.0, 150, 1000);
        corpus::addScanNoise(made, 0.2, 0.15, 17u);
        made = corpus::withSliversAndNeedles(made, 300, 5u);
        std::printf("shell: %lld triangles\n", static_cast<long long>(made->GetNumberOfCells()));
        return made;
    }();
    return shell;
}

vtkSmartPointer<vtkPolyData> copyOf(vtkPolyData* mesh)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    return copy;
}

HsdHoleParams pageParams()
{
    HsdHoleParams params;
    params.minRadiusMm = 2.0;
    params.maxRadiusMm = 4.0;
    params.bridgeGapMm = 4.0;
    return params;
}

struct PreviewScene {
    core::EventBus bus;
    mesh::MeshModule module{&bus};
    std::unique_ptr<HsdHoleHandler> handler;
    int shown = 0;
    PreviewScene()
    {
        HsdHoleHandlerDeps deps;
        deps.bus = &bus;
        deps.meshModule = &module;
        handler = std::make_unique<HsdHoleHandler>(deps);
        bus.subscribe<HsdHolePreviewReadyEvent>([this](HsdHolePreviewReadyEvent& e) { shown = e.holeCount; });
    }
    void setShell(vtkSmartPointer<vtkPolyData> shell)
    {
        module.meshHandler()->setMesh("default", mesh::Mesh(std::move(shell)));
    }
};

void countThreads(benchmark::State& state)
{
    state.counters["preview_threads"] = 1;
    state.counters["smp_threads"] = vtkSMPTools::GetEstimatedNumberOfThreads();
}

void BM_PreviewFirstOnTheShell(benchmark::State& state)
{
    PreviewScene scene;
    for (auto _ : state) {
        state.PauseTiming();
        scene.setShell(copyOf(scanLikeShell()));
        state.ResumeTiming();
        scene.handler->generatePreview(pageParams());
    }
    state.counters["vents_shown"] = scene.shown;
    countThreads(state);
}
BENCHMARK(BM_PreviewFirstOnTheShell)->Name("Preview/FirstOnTheShell")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PreviewAgainOnTheShell(benchmark::State& state)
{
    PreviewScene scene;
    scene.setShell(copyOf(scanLikeShell()));
    scene.handler->generatePreview(pageParams());
    for (auto _ : state) {
        scene.handler->generatePreview(pageParams());
    }
    state.counters["vents_shown"] = scene.shown;
    countThreads(state);
}
BENCHMARK(BM_PreviewAgainOnTheShell)->Name("Preview/AgainOnTheShell")->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Stages(benchmark::State& state)
{
    double prepareMs = 0.0;
    double layoutMs = 0.0;
    double filterMs = 0.0;
    double keptBuildMs = 0.0;
    double keptFilterMs = 0.0;
    std::size_t laid = 0;
    std::size_t kept = 0;
    std::size_t keptByTheKept = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const vtkSmartPointer<vtkPolyData> skin = outwardSkinOf(triangulateWithNormals(scanLikeShell()));
        const Clock::time_point prepared = Clock::now();
        std::vector<tools::PatternPoint> vents = computeHoleLayout(skin, pageParams(), nullptr, {});
        const Clock::time_point laidOut = Clock::now();
        laid = vents.size();
        const std::vector<tools::PatternPoint> clear = ventsClearOfTheirSkin(skin, vents, 12.0);
        const Clock::time_point filtered = Clock::now();
        const VentSkinLocator keptLocator(skin);
        const Clock::time_point built = Clock::now();
        const std::vector<tools::PatternPoint> clearOfKept = ventsClearOfTheirSkin(keptLocator, vents, 12.0);
        const Clock::time_point asked = Clock::now();
        kept = clear.size();
        keptByTheKept = clearOfKept.size();
        prepareMs = std::chrono::duration<double, std::milli>(prepared - start).count();
        layoutMs = std::chrono::duration<double, std::milli>(laidOut - prepared).count();
        filterMs = std::chrono::duration<double, std::milli>(filtered - laidOut).count();
        keptBuildMs = std::chrono::duration<double, std::milli>(built - filtered).count();
        keptFilterMs = std::chrono::duration<double, std::milli>(asked - built).count();
    }
    state.counters["prepare_ms"] = prepareMs;
    state.counters["layout_ms"] = layoutMs;
    state.counters["filter_ms"] = filterMs;
    state.counters["locator_build_ms"] = keptBuildMs;
    state.counters["filter_kept_ms"] = keptFilterMs;
    state.counters["vents_kept_by_kept"] = static_cast<double>(keptByTheKept);
    state.counters["vents_laid"] = static_cast<double>(laid);
    state.counters["vents_kept"] = static_cast<double>(kept);
    countThreads(state);
}
BENCHMARK(BM_Stages)->Name("Stages")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
