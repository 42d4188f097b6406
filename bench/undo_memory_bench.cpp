// Memory of the undo history through the real CommandManager on a generated noisy scan of
// about one million triangles: 20 edits run as background commands, then 20 undos and 20
// redos. Six runs: smoothing only (the real smoother; the cells stay, so the history keeps
// only replaced points), a repair that changes a few cells (it takes out one triangle, so the
// history keeps only the cells between the runs the two surfaces share at their start and
// end), the two taken in turns, sculpt strokes (each raises a patch of about 1 % of the points
// in place, as the brush does between the stroke's start and end; the history keeps the
// points a stroke moved), smoothing again with the scan's points in single precision, as a
// scan file is read (the history keeps points in the mesh's own precision, so half of the
// first run's), and a repair that reorders every cell (the history keeps each replaced
// surface whole, up to its byte limit). The generated scan's points are doubles. Prints the
// threads the edits run on (one background job at a time beside the GUI thread, VTK's thread
// pool inside the filters, the cores the process may use), the scan's own size,
// the peak resident memory over the scan during the edits, during the undos and during the
// redos (the peak starts afresh from the resident size before each of the three, so that the
// undos' and redos' own peaks are not hidden under the edits'), the heap in use over the scan
// (its peak in each stage, sampled while the jobs run, and at the end of each stage), what the
// history holds, and how many entries it kept and dropped. The peak of the first edit is what
// one computation needs beside the scan (the worker's copy and the smoother's or repair's own
// buffers); the peak of the edits adds the history held by then; what is held after a stage
// is the resident size once freed memory went back to the system. Goal: 20 edits within
// 400 MB over the scan, at the peak during the edits (the history held by the last one plus
// its working memory) and in what is held after them; the reordering repair shows what the
// byte limit alone bounds. Undo and redo add nothing but, for a repair kept as the cells it
// changed, the other surface's cell arrays built anew while the shown ones still live (one
// surface's cells, about 30 MB here): their peaks stay at what is held after the edits plus
// that.

// Before anything of Qt: its "emit" macro breaks the TBB headers VTK's thread pool includes.
#include <vtkSMPTools.h>

#include "ProcessCores.h"
#include "ProcessMemory.h"
#include "QtBenchmarkMain.h"
#include "ScanCorpus.h"
#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "geometry/sculpt/Brush.h"
#include "geometry/surface/MeasurementPreservingSmoother.h"
#include "geometry/surface/SmoothingParams.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "tools/sculpt/SculptPaintCommand.h"
#include "tools/surface/MakeWatertightCommand.h"
#include "tools/surface/SmoothingCommand.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace fendral;

namespace {

constexpr int kEdits = 20;
constexpr double kMiB = 1024.0 * 1024.0;

enum class Edits {
    smoothing = 0,
    changingCells = 1,
    inTurns = 2,
    sculptStrokes = 3,
    smoothingFloatScan = 4,
    reorderingCells = 5
};

const char* label(Edits edits)
{
    switch (edits) {
    case Edits::smoothing:
        return "smoothing";
    case Edits::changingCells:
        return "repair changing a few cells";
    case Edits::inTurns:
        return "smoothing and repair in turns";
    case Edits::sculptStrokes:
        return "sculpt strokes";
    case Edits::smoothingFloatScan:
        return "smoothing, single-precision points";
    case Edits::reorderingCells:
        return "repair reordering every cell";
    }
    return "";
}

// Bytes the allocator handed out and not yet got back, mapped blocks included.
double heapMb()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / kMiB;
}

struct HeapPeak {
    double mb = 0.0;
    void sample() { mb = std::max(mb, heapMb()); }
};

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

// A repair that renumbers every cell: the cells in reverse order.
vtkSmartPointer<vtkPolyData> reverseCells(vtkPolyData* input, const std::function<void(int)>&)
{
    auto output = mesh::deepCopyPolyData(input);
    vtkCellArray* cells = input->GetPolys();
    auto reversed = vtkSmartPointer<vtkCellArray>::New();
    reversed->AllocateExact(cells->GetNumberOfCells(), cells->GetNumberOfConnectivityIds());
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = cells->GetNumberOfCells() - 1; c >= 0; --c) {
        cells->GetCellAtId(c, ids);
        reversed->InsertNextCell(ids);
    }
    output->SetPolys(reversed);
    return output;
}

// One stroke as the sculpt handler runs it: the command is recorded at the stroke's start,
// the brush then moves the points within 60 mm of a point of the scan, and the stroke ends.
bool sculptStroke(core::CommandManager& manager, mesh::IMeshModule& module, mesh::ISceneView& scene,
                  geometry::sculpt::Brush& brush, int stroke, HeapPeak& heap)
{
    auto command = std::make_unique<tools::SculptPaintCommand>(
        &module, &scene, &brush, static_cast<int>(brush.regions.size()), nullptr, nullptr);
    tools::SculptPaintCommand* recorded = command.get();
    if (!manager.executeCommand(std::move(command))) {
        return false;
    }
    heap.sample();
    vtkPolyData* surface = module.meshHandler()->getMesh("default")->polyData;
    vtkPoints* points = surface->GetPoints();
    double centre[3];
    points->GetPoint((static_cast<vtkIdType>(stroke) * 7919 * 31) % points->GetNumberOfPoints(), centre);
    constexpr double radius = 60.0;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double dx = p[0] - centre[0], dy = p[1] - centre[1], dz = p[2] - centre[2];
        if (dx * dx + dy * dy + dz * dz < radius * radius) {
            points->SetPoint(i, p[0], p[1], p[2] + 0.5);
        }
    }
    points->Modified();
    recorded->endStroke();
    return true;
}

bool runToCompletion(core::CommandManager& manager, std::unique_ptr<core::ICommand> command, HeapPeak& heap)
{
    std::optional<bool> result;
    manager.executeCommandAsync(std::move(command), [&result](bool ok) { result = ok; });
    while (!result) {
        heap.sample();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    heap.sample();
    return *result;
}

void BM_UndoHistoryMemory(benchmark::State& state)
{
    const auto edits = static_cast<Edits>(state.range(0));
    const int vtkThreads = vtkSMPTools::GetEstimatedNumberOfThreads();
    const int cores = bench::usableCores();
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
            if (edits == Edits::smoothingFloatScan) {
                scan = corpus::withPointType(scan, VTK_FLOAT);
            }
            module->meshHandler()->setMesh("default", mesh::Mesh(scan));
        }
        vtkPolyData* working = module->meshHandler()->getMesh("default")->polyData;
        const double triangles = static_cast<double>(working->GetNumberOfCells());
        const double scanMb = static_cast<double>(working->GetActualMemorySize()) / 1024.0;
        auto manager = std::make_unique<core::CommandManager>(bus.get());
        malloc_trim(0);
        const double baseline = statusMb("VmRSS");
        const double heapBaseline = heapMb();
        HeapPeak heap;
        bench::resetPeak();

        bool ok = true;
        double firstEdit = 0.0;
        geometry::sculpt::Brush brush(20.0f, 0.5);
        for (int i = 0; i < kEdits && ok; ++i) {
            if (edits == Edits::sculptStrokes) {
                ok = sculptStroke(*manager, *module, scene, brush, i, heap);
                heap.sample();
                if (i == 0) {
                    firstEdit = statusMb("VmHWM") - baseline;
                }
                continue;
            }
            const bool changesCells = edits == Edits::changingCells || (edits == Edits::inTurns && i % 2 == 1);
            std::unique_ptr<core::ICommand> command;
            if (edits == Edits::reorderingCells) {
                command = std::make_unique<tools::surface::MakeWatertightCommand>(module.get(), &scene, reverseCells,
                                                                                  bus.get());
            } else if (changesCells) {
                command = std::make_unique<tools::surface::MakeWatertightCommand>(module.get(), &scene,
                                                                                  dropFirstTriangle, bus.get());
            } else {
                command = std::make_unique<tools::surface::SmoothingCommand>(
                    module.get(), &scene, std::make_unique<geometry::surface::MeasurementPreservingSmoother>(),
                    geometry::surface::SmoothingParams{}, bus.get());
            }
            ok = runToCompletion(*manager, std::move(command), heap);
            if (i == 0) {
                firstEdit = statusMb("VmHWM") - baseline;
            }
        }
        const double historyMb = static_cast<double>(manager->historyBytes()) / kMiB;
        const double kept = static_cast<double>(manager->undoStack().size());
        const double afterEdits = statusMb("VmHWM") - baseline;
        const double heapAfterEdits = heapMb() - heapBaseline;
        malloc_trim(0);
        const double heldAfterEdits = statusMb("VmRSS") - baseline;
        bench::resetPeak();
        HeapPeak undoHeap;
        undoHeap.sample();
        while (manager->undo()) {
            undoHeap.sample();
        }
        const double afterUndos = statusMb("VmHWM") - baseline;
        const double heapAfterUndos = heapMb() - heapBaseline;
        malloc_trim(0);
        const double heldAfterUndos = statusMb("VmRSS") - baseline;
        bench::resetPeak();
        HeapPeak redoHeap;
        redoHeap.sample();
        while (manager->redo()) {
            redoHeap.sample();
        }
        const double afterRedos = statusMb("VmHWM") - baseline;
        const double heapAfterRedos = heapMb() - heapBaseline;
        malloc_trim(0);
        const double heldAfterRedos = statusMb("VmRSS") - baseline;
        const double heapPeak = heap.mb - heapBaseline;
        const double heapPeakUndos = undoHeap.mb - heapBaseline;
        const double heapPeakRedos = redoHeap.mb - heapBaseline;
        if (!ok) {
            state.SkipWithError("an edit failed");
            return;
        }

        state.SetLabel(label(edits));
        state.counters["threads_jobs"] = 1;
        state.counters["threads_vtk"] = vtkThreads;
        state.counters["cores"] = cores;
        state.counters["triangles"] = triangles;
        state.counters["scan_mb"] = scanMb;
        state.counters["peak_over_scan_first_edit_mb"] = firstEdit;
        state.counters["peak_over_scan_edits_mb"] = afterEdits;
        state.counters["held_over_scan_edits_mb"] = heldAfterEdits;
        state.counters["held_over_scan_undo_mb"] = heldAfterUndos;
        state.counters["peak_over_scan_undo_mb"] = afterUndos;
        state.counters["peak_over_scan_redo_mb"] = afterRedos;
        state.counters["held_over_scan_redo_mb"] = heldAfterRedos;
        state.counters["heap_peak_over_scan_mb"] = heapPeak;
        state.counters["heap_peak_over_scan_undo_mb"] = heapPeakUndos;
        state.counters["heap_peak_over_scan_redo_mb"] = heapPeakRedos;
        state.counters["heap_over_scan_edits_mb"] = heapAfterEdits;
        state.counters["heap_over_scan_undo_mb"] = heapAfterUndos;
        state.counters["heap_over_scan_redo_mb"] = heapAfterRedos;
        state.counters["history_mb"] = historyMb;
        state.counters["history_limit_mb"] = static_cast<double>(manager->historyByteLimit()) / kMiB;
        state.counters["entries_kept"] = kept;
        state.counters["entries_dropped"] = dropped;
        std::printf("%s: threads: 1 job at a time beside the GUI thread, VTK %d, on %d cores; %.0f triangles, scan "
                    "%.1f MB; peak over the scan: %.1f MB during the first edit, %.1f MB "
                    "during the %d edits, %.1f MB while undoing all, %.1f MB while redoing all; held over the scan: "
                    "%.1f MB after the edits, %.1f MB after undoing all, %.1f MB after redoing all; heap over the "
                    "scan: peak %.1f / %.1f / %.1f MB during the edits / undos / redos, %.1f / %.1f / %.1f MB after "
                    "them; history %.1f MB in %.0f entries, %d dropped\n",
                    label(edits), vtkThreads, cores, triangles, scanMb, firstEdit, afterEdits, kEdits, afterUndos,
                    afterRedos, heldAfterEdits, heldAfterUndos, heldAfterRedos, heapPeak, heapPeakUndos, heapPeakRedos,
                    heapAfterEdits, heapAfterUndos, heapAfterRedos, historyMb, kept, dropped);
        manager.reset();
        module.reset();
    }
}

BENCHMARK(BM_UndoHistoryMemory)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarksInQtApplication(argc, argv);
}
