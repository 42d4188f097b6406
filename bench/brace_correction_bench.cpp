// The correction field's pass over a torso scan against VTK's rigid transform of the same
// points: the field is evaluated per point (two smooth steps, an axis lookup, a rotation),
// the anchor multiplies each point by one matrix. Goal: within 3x of the anchor and well
// under the panel's 140 ms preview pause.
#include "scoliosis/design/CorrectionField.h"

#include <benchmark/benchmark.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkTransform.h>
#include <vtkTransformFilter.h>

#include <cmath>
#include <cstdio>
#include <random>

using namespace fendral::scoliosis;

namespace {

constexpr int kPoints = 500000;

vtkSmartPointer<vtkPolyData> torso()
{
    static vtkSmartPointer<vtkPolyData> mesh = [] {
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataTypeToDouble();
        std::mt19937 random(3);
        std::normal_distribution<double> noise(0.0, 0.5);
        const int rings = 1000;
        const int perRing = kPoints / rings;
        for (int r = 0; r < rings; ++r)
            for (int k = 0; k < perRing; ++k) {
                const double a = 2 * M_PI * k / perRing;
                points->InsertNextPoint(140 * std::cos(a) + noise(random), 95 * std::sin(a) + noise(random),
                                        -80 + 600.0 * r / rings);
            }
        auto polyData = vtkSmartPointer<vtkPolyData>::New();
        polyData->SetPoints(points);
        return polyData;
    }();
    return mesh;
}

CorrectionField field()
{
    TorsoLandmarks l;
    l.c7 = {0, -60, 450};
    l.asisLeft = {-120, 60, 0};
    l.asisRight = {120, 60, 0};
    for (int i = 1; i <= 17; ++i)
        (i <= 12 ? l.thoracic : l.lumbar).push_back({0, -70, 450 * (1.0 - i / 19.0)});
    TorsoAxis axis;
    for (double z = -100; z <= 600; z += 5)
        axis.samples.push_back({z, 0.02 * z, 0, 0});
    CurveAnalysis analysis;
    analysis.mt.apex = 8;
    analysis.tl.apex = 15;
    BraceCorrection correction;
    correction.lockPelvis = false;
    correction.pelvisShift = 4;
    return CorrectionField(axis, l, analysis, correction);
}

void BM_CorrectionFieldApplyToPolyData(benchmark::State& state)
{
    const CorrectionField f = field();
    vtkPolyData* mesh = torso();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.applyToPolyData(mesh));
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// The share of the deep copy alone (a field that moves nothing).
void BM_CorrectionFieldCopyOnly(benchmark::State& state)
{
    BraceCorrection none;
    none.thoracicShift = none.thoracicDerotation = none.lumbarShift = none.lumbarDerotation = 0;
    const CorrectionField f(TorsoAxis{}, TorsoLandmarks{}, CurveAnalysis{}, none);
    vtkPolyData* mesh = torso();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.applyToPolyData(mesh));
}

void BM_AnchorVtkTransformFilterRigid(benchmark::State& state)
{
    vtkPolyData* mesh = torso();
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->RotateZ(6);
    transform->Translate(-10, 0, 0);
    for (auto _ : state) {
        auto filter = vtkSmartPointer<vtkTransformFilter>::New();
        filter->SetInputData(mesh);
        filter->SetTransform(transform);
        filter->SetOutputPointsPrecision(vtkAlgorithm::DOUBLE_PRECISION);
        filter->Update();
        benchmark::DoNotOptimize(filter->GetOutput());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

} // namespace

BENCHMARK(BM_CorrectionFieldApplyToPolyData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorrectionFieldCopyOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorVtkTransformFilterRigid)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::printf("threads: ours %d (vtkSMPTools over the points, plus one deep copy), anchor vtkTransformFilter %d "
                "(vtkSMPTools)\n",
                vtkSMPTools::GetEstimatedNumberOfThreads(), vtkSMPTools::GetEstimatedNumberOfThreads());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
