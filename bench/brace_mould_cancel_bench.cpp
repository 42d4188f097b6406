// The mould export's plan (scan holes in the milled range closed, then the closed solid) on a
// scan-like torso of about 300k points with 60 small scan holes, how soon a cancel set at
// moments spread over the whole run makes it return, and the solid's point merging alone.

#include "BracePhantoms.h"
#include "ScanCorpus.h"
#include "torso/brace/MillableMould.h"
#include "torso/design/BraceTemplates.h"
#include "torso/design/ClosePointMerge.h"
#include "torso/design/DesignJob.h"
#include "torso/design/MouldPlan.h"

#include <benchmark/benchmark.h>

#include <vtkAppendPolyData.h>
#include <vtkCleanPolyData.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

using namespace fendral::scoliosis;
namespace corpus = fendral::corpus;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct MouldInput {
    MouldResult mould;
    BraceDesign design;
};

const MouldInput& input()
{
    static const MouldInput in = [] {
        MouldInput made;
        const DesignJobInput job =
            phantom::scanLikeDesignJob(corpus::punchHoles(phantom::scanLikeTorso(300000), {60, 2, 0}, 5).mesh);
        made.mould = runDesignJob(job, nullptr).mould;
        made.design = job.design;
        return made;
    }();
    return in;
}

void BM_MouldPlanWhole(benchmark::State& state)
{
    const MouldInput& in = input();
    if (!in.mould.ok()) {
        state.SkipWithError(in.mould.error.c_str());
        return;
    }
    for (auto _ : state) {
        const ManufacturingPlan plan = fendral::geometry::scoliosis::millableMouldPlan(in.mould, in.design);
        state.counters["ok"] = plan.ok ? 1.0 : 0.0;
        state.counters["watertight"] = plan.watertight ? 1.0 : 0.0;
        state.counters["solid_tris"] = plan.solid ? double(plan.solid->GetNumberOfCells()) : 0.0;
    }
    state.counters["surface_tris"] = double(in.mould.fullSurface->GetNumberOfCells());
}
BENCHMARK(BM_MouldPlanWhole)->Unit(benchmark::kMillisecond)->Iterations(1);

// A cancel set the given time after the start: the time from setting it to the plan's return.
void BM_MouldCancelLatency(benchmark::State& state)
{
    const MouldInput& in = input();
    if (!in.mould.ok()) {
        state.SkipWithError(in.mould.error.c_str());
        return;
    }
    const int delayMs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::atomic<bool> cancel{false};
        std::atomic<int> reached{-1};
        auto job = std::async(std::launch::async, [&] {
            return fendral::geometry::scoliosis::millableMouldPlan(in.mould, in.design, &cancel,
                                                                   [&reached](int percent) { reached = percent; })
                .error;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const auto set = Clock::now();
        cancel = true;
        state.counters["at_percent"] = reached.load();
        const std::string error = job.get();
        state.counters["latency_ms"] = msSince(set);
        state.counters["cancelled"] = error == kMouldPlanCancelledKey ? 1.0 : 0.0;
    }
}
BENCHMARK(BM_MouldCancelLatency)->DenseRange(50, 2350, 100)->Unit(benchmark::kMillisecond)->Iterations(1);
// The first few hundred milliseconds closely: the hole filling's set-up (border search and
// filing of the triangles) runs there before its first hole.
BENCHMARK(BM_MouldCancelLatency)->DenseRange(5, 605, 20)->Unit(benchmark::kMillisecond)->Iterations(1);

// The solid's point merging alone, on what it merges in the export (the milled range's cut and
// its two caps): ours, which reads a stop flag, against vtkCleanPolyData with the same 0.01 mm
// tolerance, each on one thread, both keeping the polygons only.
vtkSmartPointer<vtkPolyData> cutAndCaps()
{
    static const vtkSmartPointer<vtkPolyData> surface = [] {
        const MouldInput& in = input();
        const ManufacturingPlan range = computeMouldPlan(in.mould, in.design, false);
        vtkPolyData* full = in.mould.fullSurface;
        auto append = vtkSmartPointer<vtkAppendPolyData>::New();
        append->AddInputData(clipAtHeight(clipAtHeight(full, range.zMin, true), range.zMax, false));
        append->AddInputData(capAtHeight(full, range.zMin));
        append->AddInputData(capAtHeight(full, range.zMax));
        append->Update();
        return vtkSmartPointer<vtkPolyData>(append->GetOutput());
    }();
    return surface;
}

void BM_SolidPointMergeOurs(benchmark::State& state)
{
    const vtkSmartPointer<vtkPolyData> surface = cutAndCaps();
    std::atomic<bool> cancel{false};
    for (auto _ : state) {
        const vtkSmartPointer<vtkPolyData> merged = mergeClosePoints(surface, 0.01, &cancel);
        state.counters["points"] = double(merged->GetNumberOfPoints());
        state.counters["polys"] = double(merged->GetNumberOfPolys());
    }
    state.counters["input_points"] = double(surface->GetNumberOfPoints());
}
BENCHMARK(BM_SolidPointMergeOurs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SolidPointMergeVtkClean(benchmark::State& state)
{
    const vtkSmartPointer<vtkPolyData> surface = cutAndCaps();
    for (auto _ : state) {
        auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
        clean->SetInputData(surface);
        clean->ToleranceIsAbsoluteOn();
        clean->SetAbsoluteTolerance(0.01);
        clean->Update();
        state.counters["points"] = double(clean->GetOutput()->GetNumberOfPoints());
        state.counters["polys"] = double(clean->GetOutput()->GetNumberOfPolys());
    }
    state.counters["input_points"] = double(surface->GetNumberOfPoints());
}
BENCHMARK(BM_SolidPointMergeVtkClean)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    std::printf("threads: mould plan 1 (ours, single thread), VTK filters %d (vtkSMPTools); point merging: "
                "ours 1, vtkCleanPolyData 1 (sequential)\n",
                vtkSMPTools::GetEstimatedNumberOfThreads());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
