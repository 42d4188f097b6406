// The helmet assembly's liner steps on a scan-like liner of about a million triangles (a noisy
// open dome of radius 80 mm with 30 small holes and two pinched pairs): the liner context
// (cell locator, boundary holes, sphere fit), the slot and vent planning on that context, and
// the cut of the planned openings (two slots and up to 16 vents), on a fine liner that needs
// no refinement and on a coarse one that the cut refines around every tool. Everything runs
// on the calling thread, as in the shell step.

#include "ScanCorpus.h"
#include "geometry/helmet/HelmetAssembly.h"
#include "geometry/helmet/LinerCut.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet::shell;

namespace {

struct AssemblyBenchLiner {
    vtkSmartPointer<vtkPolyData> liner;
    LinerContext context;
    HelmetAssemblyParams params;
    std::vector<Tool> tools;
};

AssemblyBenchLiner makeAssemblyBenchLiner(int rings, int segments, int holes)
{
    AssemblyBenchLiner made;
    auto dome = corpus::openDome(80.0, rings, segments);
    corpus::addScanNoise(dome, 0.3, 0.05, 17);
    corpus::HoleLayout layout;
    layout.holeCount = holes;
    layout.ringSteps = 2;
    layout.pinchCount = 2;
    made.liner = prepareAssemblyLiner(corpus::punchHoles(dome, layout, 5).mesh);
    made.context = buildLinerContext(made.liner);
    const auto slotPlan =
        planStrapSlots(made.context, generatedSlotRequests(made.liner, made.params), made.params, nullptr);
    const auto ventPlan = planVents(made.context, made.params, &slotPlan.slotList, nullptr);
    for (const StrapSlotPlan& slot : slotPlan.slotList) {
        made.tools.push_back(makeSlotTool(slot.centre, slot.axis, slot.up, slot.lengthMm, slot.widthMm, slot.depthMm));
    }
    for (const VentPlan& vent : ventPlan.vents) {
        made.tools.push_back(makeVentTool(vent));
    }
    std::printf("liner: %lld triangles, %zu holes, %zu tools\n", static_cast<long long>(made.liner->GetNumberOfPolys()),
                made.context.holes.size(), made.tools.size());
    return made;
}

const AssemblyBenchLiner& assemblyBenchFine()
{
    // 1430 x (2 x 350 - 1) = 999 570 triangles before the holes; edges of about 0.35 mm.
    static const AssemblyBenchLiner liner = makeAssemblyBenchLiner(350, 1430, 30);
    return liner;
}

const AssemblyBenchLiner& assemblyBenchCoarse()
{
    // Edges of about 4 mm: the cut refines around each tool first.
    static const AssemblyBenchLiner liner = makeAssemblyBenchLiner(30, 120, 10);
    return liner;
}

void BM_AssemblyLinerContext(benchmark::State& state)
{
    vtkPolyData* liner = assemblyBenchFine().liner;
    std::size_t holes = 0;
    for (auto _ : state) {
        const LinerContext context = buildLinerContext(liner);
        holes = context.holes.size();
        benchmark::DoNotOptimize(context.sphereRadiusMm);
    }
    state.counters["holes"] = static_cast<double>(holes);
    state.SetLabel("threads: 1");
}
BENCHMARK(BM_AssemblyLinerContext)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SlotAndVentPlanning(benchmark::State& state)
{
    const AssemblyBenchLiner& fine = assemblyBenchFine();
    std::size_t placed = 0;
    for (auto _ : state) {
        const auto requests = generatedSlotRequests(fine.liner, fine.params);
        const auto slotPlan = planStrapSlots(fine.context, requests, fine.params, nullptr);
        const auto ventPlan = planVents(fine.context, fine.params, &slotPlan.slotList, nullptr);
        placed = slotPlan.slotList.size() + ventPlan.vents.size();
    }
    state.counters["openings"] = static_cast<double>(placed);
    state.SetLabel("threads: 1");
}
BENCHMARK(BM_SlotAndVentPlanning)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LinerCut(benchmark::State& state)
{
    const AssemblyBenchLiner& made = state.range(0) == 0 ? assemblyBenchFine() : assemblyBenchCoarse();
    vtkIdType cells = 0;
    for (auto _ : state) {
        int regions = 0;
        auto cut = cutPrepared(made.liner, made.tools, &regions);
        cells = cut != nullptr ? cut->GetNumberOfCells() : 0;
    }
    state.counters["triangles_out"] = static_cast<double>(cells);
    state.SetLabel(std::string(state.range(0) == 0 ? "fine" : "coarse, refined") + ", threads: 1");
}
BENCHMARK(BM_LinerCut)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
