// The brace design job per design edit on scan-like torsos of 100k, 400k and 1M points, with
// the time of each stage, with and without the corrected scan kept between edits, beside the
// VTK filters that bound its surface stages from below: vtkPolyDataNormals and vtkClipPolyData
// on the same surface.

#include "BracePhantoms.h"
#include "torso/design/BraceTemplates.h"
#include "torso/design/DesignJob.h"

#include <benchmark/benchmark.h>

#include <vtkClipPolyData.h>
#include <vtkPlane.h>
#include <vtkPolyDataNormals.h>
#include <vtkSMPTools.h>

#include <cstdio>
#include <map>

using namespace fendral::scoliosis;

namespace {

const DesignJobInput& input(int points)
{
    static std::map<int, DesignJobInput> inputs;
    auto it = inputs.find(points);
    if (it != inputs.end())
        return it->second;
    DesignJobInput in;
    in.scan = phantom::scanLikeTorso(points);
    in.torso = phantom::scanLikeLandmarks();
    in.analysis = phantom::rightThoracicAnalysis();
    // The axis and the normals come from the analysis step; an edit reuses them.
    in.axis = buildTorsoAxis(in.scan, in.torso, 10.0);
    in.scanNormals = std::make_shared<const std::vector<Vec3>>(outwardNormals(in.scan, in.axis));
    in.design = designFromTemplate("rigo_cheneau", in.analysis, ClinicalData{});
    in.design.valid = true;
    in.design.perforation.pattern = 1;
    return inputs.emplace(points, std::move(in)).first->second;
}

// A pad edit, the commonest control change. Arg 1: the job keeps the corrected scan between
// edits, as the design page runs it (the correction is unchanged by a pad); 0: every edit
// corrects the scan afresh.
void BM_DesignJobPerEdit(benchmark::State& state)
{
    DesignJobInput in = input(int(state.range(0)));
    if (state.range(1) != 0) {
        in.correctedScans = std::make_shared<CorrectedScanCache>();
        runDesignJob(in);
    }
    std::map<std::string, double> stageTotals;
    int runs = 0;
    for (auto _ : state) {
        // An edit: the first pad a little deeper each time.
        in.design.pads[0].depth = -8.0 - (runs % 4);
        StageTimes times;
        const DesignJobResult r = runDesignJob(in, &times);
        benchmark::DoNotOptimize(r.mould.surface.Get());
        if (!r.mould.ok())
            state.SkipWithError(r.mould.error.c_str());
        for (const auto& [name, ms] : times)
            stageTotals[name] += ms;
        ++runs;
    }
    for (const auto& [name, total] : stageTotals)
        state.counters[name + "_ms"] = total / std::max(runs, 1);
    state.counters["points"] = double(in.scan->GetNumberOfPoints());
}

void BM_AnchorVtkPolyDataNormals(benchmark::State& state)
{
    vtkPolyData* scan = input(int(state.range(0))).scan;
    for (auto _ : state) {
        auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
        normals->SetInputData(scan);
        normals->SplittingOff();
        normals->ComputeCellNormalsOff();
        normals->Update();
        benchmark::DoNotOptimize(normals->GetOutput());
    }
}

void BM_AnchorVtkClipPolyData(benchmark::State& state)
{
    vtkPolyData* scan = input(int(state.range(0))).scan;
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0, 0, 380);
    plane->SetNormal(0, 0, -1);
    for (auto _ : state) {
        auto clip = vtkSmartPointer<vtkClipPolyData>::New();
        clip->SetInputData(scan);
        clip->SetClipFunction(plane);
        clip->Update();
        benchmark::DoNotOptimize(clip->GetOutput());
    }
}

} // namespace

BENCHMARK(BM_DesignJobPerEdit)
    ->ArgNames({"points", "keepCorrected"})
    ->ArgsProduct({{100000, 400000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorVtkPolyDataNormals)->Arg(100000)->Arg(400000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorVtkClipPolyData)->Arg(100000)->Arg(400000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::printf("threads: ours %d in both rows of each size (vtkSMPTools in the correction, pad, brace-point and flare "
                "passes; the rest single-threaded), anchors vtkPolyDataNormals 1 and vtkClipPolyData 1 "
                "(single-threaded filters)\n",
                vtkSMPTools::GetEstimatedNumberOfThreads());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
