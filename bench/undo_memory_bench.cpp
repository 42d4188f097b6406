// Memory of the undo history through the real CommandManager on a generated noisy scan of
// about one million triangles: 20 edits run as background commands, then 20 undos and 20
// redos. Two kinds of edit: smoothing (the real smoother; the cells stay, so the history keeps
// only replaced points) and a repair that changes the cells (the history keeps each replaced
// surface whole, up to its byte limit). Prints the scan's own size, the peak resident memory
// over the scan after the edits, after undoing all and after redoing all, what the history
// holds, and how many entries it kept and dropped. The peak of the first edit is what one
// computation needs beside the scan (the worker's copy and the smoother's own buffers); what is
// held after a stage is the resident size once freed memory went back to the system. Goal: the
// history of 20 edits holds within 400 MB over the scan, and undo and redo add nothing.

#include "ProcessMemory.h"
#include "QtBenchmarkMain.h"
#include "ScanCorpus.h"
#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "geometry/surface/MeasurementPreservingSmoother.h"
#include "geometry/surface/SmoothingParams.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "tools/surface/MakeWatertightCommand.h"
#include "tools/surface/SmoothingCommand.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <vtkPolyData.h>

#include <malloc.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace fendral;

namespace {

constexpr int kEdits = 20;
constexpr double kMiB = 1024.0 * 1024.0;

double statusMb(const QByteArray& field)
{
    return static_cast<double>(bench::statusKb(field)) / 1024.0;
}

class NoSceneView : public mesh::ISceneView {
public:
    void render() override { }
    void addProp(vtkProp*) override { }
    void removeProp(vtkProp*) override { }
    bool hasProp(vtkProp*) override { return false; }
    void centerOn(const double*) override { }
};

// A repair that changes the cells: the first triangle goes, so every result is new topology.
vtkSmartPointer<vtkPolyData> dropFirstTriangle(vtkPolyData* input, const std::function<void(int)>&)
{
    auto output = mesh::deepCopyPolyData(input);
    output->BuildCells();
    output->DeleteCell(0);
    output->RemoveDeletedCells();
    return output;
}

bool runToCompletion(core::CommandManager& manager, std::unique_ptr<core::ICommand> command)
{
    std::optional<bool> result;
    manager.executeCommandAsync(std::move(command), [&result](bool ok) { result = ok; });
    while (!result) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return *result;
}

void BM_UndoHistoryMemory(benchmark::State& state)
{
    const bool changesCells = state.range(0) == 1;
    for (auto _ : state) {
        auto bus = std::make_shared<core::EventBus>();
        int dropped = 0;
        bus->subscribe<core::HistoryEntriesDroppedEvent>(
            [&dropped](core::HistoryEntriesDroppedEvent& e) { dropped += e.droppedCount; },
            core::SubscriptionLifetime::Application);
        NoSceneView scene;
        auto module = std::make_unique<mesh::MeshModule>(bus.get());
        {
            vtkSmartPointer<vtkPolyData> scan = corpus::millionTriangleScan();
            module->meshHandler()->setMesh("default", mesh::Mesh(scan));
        }
        vtkPolyData* working = module->meshHandler()->getMesh("default")->polyData;
        const double triangles = static_cast<double>(working->GetNumberOfCells());
        const double scanMb = static_cast<double>(working->GetActualMemorySize()) / 1024.0;
        auto manager = std::make_unique<core::CommandManager>(bus.get());
        malloc_trim(0);
        const double baseline = statusMb("VmRSS");
        bench::resetPeak();

        bool ok = true;
        double firstEdit = 0.0;
        for (int i = 0; i < kEdits && ok; ++i) {
            std::unique_ptr<core::ICommand> command;
            if (changesCells) {
                command = std::make_unique<tools::surface::MakeWatertightCommand>(module.get(), &scene,
                                                                                  dropFirstTriangle, bus.get());
            } else {
                command = std::make_unique<tools::surface::SmoothingCommand>(
                    module.get(), &scene, std::make_unique<geometry::surface::MeasurementPreservingSmoother>(),
                    geometry::surface::SmoothingParams{}, bus.get());
            }
            ok = runToCompletion(*manager, std::move(command));
            if (i == 0) {
                firstEdit = statusMb("VmHWM") - baseline;
            }
        }
        const double historyMb = static_cast<double>(manager->historyBytes()) / kMiB;
        const double kept = static_cast<double>(manager->undoStack().size());
        const double afterEdits = statusMb("VmHWM") - baseline;
        malloc_trim(0);
        const double heldAfterEdits = statusMb("VmRSS") - baseline;
        while (manager->undo()) { }
        const double afterUndos = statusMb("VmHWM") - baseline;
        malloc_trim(0);
        const double heldAfterUndos = statusMb("VmRSS") - baseline;
        while (manager->redo()) { }
        const double afterRedos = statusMb("VmHWM") - baseline;
        if (!ok) {
            state.SkipWithError("an edit failed");
            return;
        }

        state.SetLabel(changesCells ? "repair changing the cells" : "smoothing");
        state.counters["triangles"] = triangles;
        state.counters["scan_mb"] = scanMb;
        state.counters["peak_over_scan_first_edit_mb"] = firstEdit;
        state.counters["peak_over_scan_edits_mb"] = afterEdits;
        state.counters["held_over_scan_edits_mb"] = heldAfterEdits;
        state.counters["held_over_scan_undo_mb"] = heldAfterUndos;
        state.counters["peak_over_scan_undo_mb"] = afterUndos;
        state.counters["peak_over_scan_redo_mb"] = afterRedos;
        state.counters["history_mb"] = historyMb;
        state.counters["history_limit_mb"] = static_cast<double>(manager->historyByteLimit()) / kMiB;
        state.counters["entries_kept"] = kept;
        state.counters["entries_dropped"] = dropped;
        std::printf("%s: %.0f triangles, scan %.1f MB; peak over the scan: %.1f MB during the first edit, %.1f MB "
                    "after %d edits, %.1f MB after undoing all, %.1f MB after redoing all; held over the scan: "
                    "%.1f MB after the edits, %.1f MB after undoing all; history %.1f MB in %.0f entries, "
                    "%d dropped\n",
                    changesCells ? "repair changing the cells" : "smoothing", triangles, scanMb, firstEdit, afterEdits,
                    kEdits, afterUndos, afterRedos, heldAfterEdits, heldAfterUndos, historyMb, kept, dropped);
        manager.reset();
        module.reset();
    }
}

BENCHMARK(BM_UndoHistoryMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarksInQtApplication(argc, argv);
}
