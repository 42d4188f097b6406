// The limb lengthening preview and the anchor extension's drag step on a scan-like open leg
// of about one million triangles (noise, slivers, holes). The preview is rebuilt from the
// working mesh at every slider step; beside it the two VTK filters it is built from, run alone
// with the same plane. The anchor drag step lofts the connection shell again with the model's
// boundary and distance function kept from the first step (one distance object per surface
// revision), as the handler does; its loft columns run on the parallel tools' pool. The
// lengthening preview and the VTK filters beside it run on the calling thread: VTK 9.1's clip,
// cutter, normals and clean are serial. "threads" is the thread count each case runs on,
// "smpPoolThreads" the pool's size.
// Goals, fast enough to follow a slider or the mouse: a lengthening step 200 ms, an anchor drag
// step 50 ms. A step of the cut height clips and cuts only the band of triangles the plane
// crosses, copies the rest and sums the normals with the orientation carried over from the
// prepared surface (about 90-140 ms on 1M triangles, one core or two under load); a change of the
// amount keeps the band's cut and only moves, bridges, welds and copies (about 90-105 ms). The
// whole-surface build beside them (the tests' reference, and what each step cost before) takes
// 2.3-3.4 s: its whole clip and VTK's orientation pass dominate. The first preview also prepares
// the surface once (triangles, normals, the one-shell check).
// LengtheningFirstPreviewGuiThread drives the real handler entering its step: the time the GUI
// thread is busy, /0 with everything on it (no dispatcher), /1 with the preparation on a worker
// of the global thread pool (the copy taken, the answer shown; the worker's own time, which the
// window does not wait for, is left out). "threads" counts the GUI thread, "workerThreads" the
// pool worker beside it. Goal: the window never waits longer than a slider step.

#include "ScanCorpus.h"
#include "geometry/limb/AnchorConnectionShell.h"
#include "geometry/limb/LimbLengthening.h"

#include <benchmark/benchmark.h>

#include <vtkClipPolyData.h>
#include <vtkCutter.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

// After VTK's SMP header: these bring in Qt, whose emit macro breaks the TBB headers it includes.
#include "ManualDispatcher.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "tools/limb/lengthening/LimbLengtheningHandler.h"

#include <chrono>

using namespace fendral;
using namespace fendral::geometry::limb;

namespace {

vtkPolyData* scanLikeLeg()
{
    static vtkSmartPointer<vtkPolyData> leg = [] {
        vtkSmartPointer<vtkPolyData> tube = corpus::openCylinder(45.0, 400.0, 700, 720);
        corpus::addScanNoise(tube, 0.2, 0.15, 7);
        corpus::HoleLayout layout;
        layout.holeCount = 12;
        layout.ringSteps = 4;
        corpus::PunchedHoles punched = corpus::punchHoles(tube, layout, 11);
        return corpus::withSliversAndNeedles(punched.mesh, 40, 5);
    }();
    return leg;
}

void countThreads(benchmark::State& state, int ours)
{
    state.counters["threads"] = ours;
    state.counters["smpPoolThreads"] = vtkSMPTools::GetEstimatedNumberOfThreads();
    state.counters["inputTriangles"] = static_cast<double>(scanLikeLeg()->GetNumberOfCells());
}

// One slider step of the lengthening preview as the handler runs it: the surface prepared
// once (triangles and normals), the cut height moving by 0.1 mm each time.
void LengtheningPreviewStep(benchmark::State& state)
{
    vtkPolyData* leg = scanLikeLeg();
    vtkSmartPointer<vtkPolyData> prepared = prepareLengtheningSurface(leg);
    double cut = 150.0;
    vtkIdType cells = 0;
    for (auto _ : state) {
        cut += 0.1;
        cells = buildLengthenedPreviewFromPrepared(prepared, leg, cut, 20.0)->GetNumberOfCells();
    }
    state.counters["outputCells"] = static_cast<double>(cells);
    countThreads(state, 1);
}

// The same steps the whole-surface way (clip, cut, weld and VTK's orientation pass over the whole
// leg): the reference the band build is tested against, and what a step cost before it.
void LengtheningPreviewStepWholeSurface(benchmark::State& state)
{
    vtkPolyData* leg = scanLikeLeg();
    double cut = 150.0;
    vtkIdType cells = 0;
    for (auto _ : state) {
        cut += 0.1;
        cells = buildLengthenedPreviewWholeSurface(leg, cut, 20.0)->GetNumberOfCells();
    }
    state.counters["outputCells"] = static_cast<double>(cells);
    countThreads(state, 1);
}

// A change of the amount alone, as the handler runs it: the cut at the same height kept.
void LengtheningAmountStep(benchmark::State& state)
{
    vtkPolyData* leg = scanLikeLeg();
    vtkSmartPointer<vtkPolyData> prepared = prepareLengtheningSurface(leg);
    const LengtheningCut cut = cutLengtheningSurface(prepared, 150.0);
    double amount = 20.0;
    vtkIdType cells = 0;
    for (auto _ : state) {
        amount += 0.5;
        cells = buildLengthenedPreviewFromCut(cut, leg, amount)->GetNumberOfCells();
    }
    state.counters["outputCells"] = static_cast<double>(cells);
    countThreads(state, 1);
}

// The first preview on a surface: preparation included.
void LengtheningPreviewFirst(benchmark::State& state)
{
    vtkPolyData* leg = scanLikeLeg();
    vtkIdType cells = 0;
    for (auto _ : state) {
        cells = buildLengthenedPreview(leg, 150.0, 20.0)->GetNumberOfCells();
    }
    state.counters["outputCells"] = static_cast<double>(cells);
    countThreads(state, 1);
}

void LengtheningFirstPreviewGuiThread(benchmark::State& state)
{
    mesh::MeshModule module;
    module.meshHandler()->setMesh("default", mesh::Mesh(scanLikeLeg()));
    test::ManualDispatcher answers; // the benchmark's thread stands for the GUI thread
    const bool onWorker = state.range(0) == 1;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        tools::limb::LimbLengtheningHandlerDeps deps;
        deps.meshModule = &module;
        deps.dispatcher = onWorker ? &answers : nullptr;
        tools::limb::LimbLengtheningHandler handler(deps);
        const Clock::time_point entered = Clock::now();
        handler.activate();
        double busy = std::chrono::duration<double>(Clock::now() - entered).count();
        if (onWorker) {
            handler.waitForPreparation();
            const Clock::time_point answered = Clock::now();
            answers.runAll();
            busy += std::chrono::duration<double>(Clock::now() - answered).count();
        }
        if (!handler.preview().previewPolyData()) {
            state.SkipWithError("no preview");
            return;
        }
        state.SetIterationTime(busy);
    }
    state.SetLabel(onWorker ? "preparation on a worker" : "all on the GUI thread");
    countThreads(state, 1);
    state.counters["workerThreads"] = onWorker ? 1 : 0;
}

vtkSmartPointer<vtkPlane> planeAt(double z)
{
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0.0, 0.0, z);
    plane->SetNormal(0.0, 0.0, 1.0);
    return plane;
}

void VtkClipPolyDataSamePlane(benchmark::State& state)
{
    vtkPolyData* leg = scanLikeLeg();
    for (auto _ : state) {
        auto clip = vtkSmartPointer<vtkClipPolyData>::New();
        clip->SetInputData(leg);
        clip->SetClipFunction(planeAt(150.0));
        clip->GenerateClippedOutputOn();
        clip->Update();
        benchmark::DoNotOptimize(clip->GetOutput()->GetNumberOfCells());
    }
    countThreads(state, 1);
}

void VtkCutterSamePlane(benchmark::State& state)
{
    vtkPolyData* leg = scanLikeLeg();
    for (auto _ : state) {
        auto cutter = vtkSmartPointer<vtkCutter>::New();
        cutter->SetInputData(leg);
        cutter->SetCutFunction(planeAt(150.0));
        cutter->Update();
        benchmark::DoNotOptimize(cutter->GetOutput()->GetNumberOfCells());
    }
    countThreads(state, 1);
}

// One snapped anchor drag step: rim points, ring pair and shell for a block moved by 5 mm.
void AnchorDragStep(benchmark::State& state)
{
    vtkPolyData* leg = scanLikeLeg();
    AnchorModelCache cache;
    double bounds[6];
    leg->GetBounds(bounds);
    const double rimLevel = bounds[4] + 0.2 * (bounds[5] - bounds[4]);
    const double blockTop = bounds[4] + 3.0;
    buildConnectionShell(leg, sampleRingPair(extractRimPoints(leg, rimLevel, blockTop, &cache), 0, 0, 45, 40, blockTop),
                         0, 0, 45, 40, &cache);
    double cx = 0.0;
    vtkIdType cells = 0;
    for (auto _ : state) {
        cx += 5.0;
        const AnchorRingPair pair =
            sampleRingPair(extractRimPoints(leg, rimLevel, blockTop, &cache), cx, 0.0, 45.0, 40.0, blockTop);
        cells = buildConnectionShell(leg, pair, cx, 0.0, 45.0, 40.0, &cache)->GetNumberOfCells();
        if (cx > 20.0) {
            cx = -20.0;
        }
    }
    state.counters["shellCells"] = static_cast<double>(cells);
    countThreads(state, vtkSMPTools::GetEstimatedNumberOfThreads());
}

} // namespace

BENCHMARK(LengtheningPreviewFirst)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LengtheningFirstPreviewGuiThread)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(LengtheningPreviewStep)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LengtheningPreviewStepWholeSurface)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LengtheningAmountStep)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(VtkClipPolyDataSamePlane)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(VtkCutterSamePlane)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(AnchorDragStep)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
