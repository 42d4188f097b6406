// Sculpt brush dabs on a scan-like surface of about 500 thousand triangles (a noisy ellipsoid
// with small holes), as the sculpt handler runs them under the mouse: pick on the surface,
// then paint (Raise, Carve) or smooth (Smooth), with the search index built beforehand as the
// handler's background build does. Each brush runs one stroke of 200 dabs 1 mm apart, and the
// benchmark reports their median and 95th percentile in milliseconds; rendering is left out
// (a render window that does not draw), since it is throttled apart from the dab. The index
// build (point locator, cell locator, neighbour lists over a snapshot) is timed on its own.
// Both run on one thread: the dab on the GUI thread, the build on one pool worker.

#include "../tests/viewport/CountingRenderWindow.h"
#include "QtBenchmarkMain.h"
#include "ScanCorpus.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "geometry/sculpt/Brush.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "tools/sculpt/SculptHandler.h"
#include "geometry/sculpt/SculptSearchIndex.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

using namespace fendral;

namespace {

constexpr int kDabs = 200;

// About 500k triangles: 2 x 500 x 500.
vtkSmartPointer<vtkPolyData> scanLikeSurface()
{
    static vtkSmartPointer<vtkPolyData> surface = [] {
        auto mesh = corpus::ellipsoid(60.0, 45.0, 110.0, 501, 500);
        corpus::addScanNoise(mesh, 0.2, 0.15, 7);
        corpus::HoleLayout layout;
        layout.holeCount = 40;
        layout.pinchCount = 4;
        return corpus::punchHoles(mesh, layout, 11).mesh;
    }();
    return surface;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(fraction * values.size())) - 1;
    return values[std::min(index, values.size() - 1)];
}

void BM_SculptDab(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    core::EventBus bus;
    mesh::MeshModule module(&bus);
    module.meshHandler()->setMesh("default", mesh::Mesh(scanLikeSurface()));
    mesh::Mesh* working = module.meshHandler()->getMesh("default");
    core::CommandManager commands(&bus);

    auto window = vtkSmartPointer<CountingRenderWindow>::New();
    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    window->SetSize(1200, 900);
    window->AddRenderer(renderer);
    renderer->AddActor(working->actor);
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetPosition(0, -500, 0);
    camera->SetFocalPoint(0, 0, 0);
    camera->SetViewUp(0, 0, 1);
    camera->SetClippingRange(1, 2000);

    tools::SculptHandlerDeps deps;
    deps.meshModule = &module;
    deps.commandManager = &commands;
    deps.eventBus = &bus;
    vtkRenderer* target = renderer;
    deps.renderer = [target]() { return target; };
    tools::SculptHandler handler(std::move(deps));
    geometry::sculpt::Brush& brush = *handler.brushAt(0);
    brush.type = type;
    brush.size = 10.0f;
    brush.strength = type == geometry::sculpt::Brush::Smooth ? 5.0 : 0.0;

    // The index, as the background build hands it over.
    handler.activate();
    while (handler.indexBuildInFlight()) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    // The display points of a stroke to and fro across the front of the scan, about 1 mm apart
    // (some 3.4 pixels in this view, so the handler's 3-pixel filter drops none).
    std::vector<std::array<double, 2>> path;
    for (int i = 0; i < kDabs; ++i) {
        const int leg = i % 100;
        const double x = (i / 100) % 2 == 0 ? -45.0 + leg : 54.0 - leg;
        renderer->SetWorldPoint(x, -45.0, 10.0 + 0.2 * i, 1.0);
        renderer->WorldToDisplay();
        double display[3];
        renderer->GetDisplayPoint(display);
        path.push_back({display[0], display[1]});
    }

    std::vector<double> dabMs;
    std::vector<double> dabCpuMs;
    for (auto _ : state) {
        dabMs.clear();
        dabCpuMs.clear();
        handler.onStrokeStart(false);
        for (const auto& at : path) {
            const double cpuStart = threadCpuMs();
            const auto start = std::chrono::steady_clock::now();
            handler.onMouseMove(at[0], at[1]);
            dabMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            dabCpuMs.push_back(threadCpuMs() - cpuStart);
        }
        handler.onStrokeEnd();
    }
    state.counters["p50_ms"] = percentile(dabMs, 0.50);
    state.counters["p95_ms"] = percentile(dabMs, 0.95);
    // On a shared machine the wall time includes waiting for a core; the thread's CPU time is
    // the dab's own cost.
    state.counters["cpu_p50_ms"] = percentile(dabCpuMs, 0.50);
    state.counters["cpu_p95_ms"] = percentile(dabCpuMs, 0.95);
    state.counters["max_ms"] = *std::max_element(dabMs.begin(), dabMs.end());
    // The first dab picks through the locator the background build handed over.
    state.counters["first_dab_ms"] = dabMs.front();
    state.counters["triangles"] = static_cast<double>(working->polyData->GetNumberOfCells());
    state.counters["threads"] = 1;
}
BENCHMARK(BM_SculptDab)->Arg(0)->Arg(1)->Arg(2)->ArgName("brush")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SculptIndexBuild(benchmark::State& state)
{
    vtkPolyData* surface = scanLikeSurface();
    const vtkIdType n = surface->GetNumberOfPoints();
    tools::SculptSearchIndex index;
    for (auto _ : state) {
        auto snapshot = tools::sculptIndexSnapshot(surface);
        index = tools::buildSculptSearchIndex(snapshot, n);
        benchmark::DoNotOptimize(index.topology);
    }
    state.counters["point_ms"] = index.pointMs;
    state.counters["cell_ms"] = index.cellMs;
    state.counters["topology_ms"] = index.topologyMs;
    state.counters["triangles"] = static_cast<double>(surface->GetNumberOfCells());
    state.counters["threads"] = 1;
}
BENCHMARK(BM_SculptIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The handler posts its index build's completion to the application object.
    return bench::runBenchmarksInQtApplication(argc, argv);
}
