// Ring constriction of open tubes from about 62 thousand to 1 million points, restored from
// the base copy on every run as the ring tool does, without smoothing. The pull is linear in
// the point count, so the reported complexity should come out as O(N). From about 700 thousand
// points the restored cell arrays pass glibc's largest mmap threshold (32 MB) and every run pays
// for fresh pages; GLIBC_TUNABLES=glibc.malloc.mmap_threshold=268435456 shows the pull alone.

#include "ScanCorpus.h"
#include "geometry/measure/RingConstriction.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>

using namespace fendral;

namespace {

constexpr int kSides = 500;

// A tube of radius 40 mm around the z axis, 500 points per row, rows 0.5 mm apart.
vtkSmartPointer<vtkPolyData> makeTube(int rows)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetNumberOfPoints(static_cast<vtkIdType>(rows) * kSides);
    vtkIdType id = 0;
    for (int row = 0; row < rows; ++row) {
        for (int side = 0; side < kSides; ++side) {
            const double angle = 2.0 * M_PI * side / kSides;
            points->SetPoint(id++, 40.0 * std::cos(angle), 40.0 * std::sin(angle), 0.5 * row);
        }
    }
    return corpus::stitchedTube(points, kSides);
}

void BM_RingConstriction(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0) / kSides);
    auto target = makeTube(rows);
    const double top = 0.5 * (rows - 1);

    geometry::measure::RingConstrictionInput input;
    input.active = true;
    input.targetSurface = target;
    input.baseCopy = vtkSmartPointer<vtkPolyData>::New();
    input.baseCopy->DeepCopy(target);
    input.constrictionProfile = {{0.5, 0.0, 0.8 * top, 0.2},
                                 {0.0, 0.5, 0.6 * top, 0.1},
                                 {-0.5, 0.0, 0.4 * top, 0.3},
                                 {0.0, -0.5, 0.2 * top, 0.15}};
    input.entryTransitionDistance = 0.1 * top;
    input.falloffType = geometry::measure::RingFalloff::Smooth;

    for (auto _ : state) {
        geometry::measure::applyRingConstriction(input);
        benchmark::DoNotOptimize(target->GetPoints()->GetData()->GetVoidPointer(0));
    }
    state.SetComplexityN(target->GetNumberOfPoints());
    state.SetItemsProcessed(state.iterations() * target->GetNumberOfPoints());
}

BENCHMARK(BM_RingConstriction)
    ->RangeMultiplier(2)
    ->Range(62500, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
