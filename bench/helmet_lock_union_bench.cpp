// The helmet's lock parts and pin tabs fused onto its wall, as the volume step does it, on a
// noisy closed helmet wall of about 1.8 million triangles with two seats of lock-like blocks
// (frame and keeper plates with their fills, three tabs each): the exact union on the whole
// wall followed by the whole-surface crossing repair after rounding to floats, against the
// union on each block's neighbourhood followed by the repair of the crossing patches alone.
// Same input, same blocks, same rounding on both sides; each prints its thread counts (the
// exact unions run on one thread, the crossing tests on the VTK SMP pool) and what it made.

#include "ClosedBox.h"
#include "ScanCorpus.h"
#include "geometry/volume/LocalCrossingRepair.h"
#include "mesh/boolean/LocalUnion.h"
#include "mesh/boolean/MeshBooleans.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "mesh/repair/SinglePrecisionSnap.h"

#include <benchmark/benchmark.h>

#include <vtkAppendPolyData.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

using namespace fendral;

namespace {

vtkPolyData* benchWall()
{
    static const vtkSmartPointer<vtkPolyData> wall = [] {
        auto made = corpus::helmetShell(80.0, 76.0, 500, 900);
        corpus::addScanNoise(made, 0.1, 0.05, 17u);
        std::printf("wall: %lld triangles\n", static_cast<long long>(made->GetNumberOfPolys()));
        return made;
    }();
    return wall;
}

// frame plates, frame fills, keeper plates, keeper fills, tabs: one list per kind, both seats.
std::array<std::vector<vtkSmartPointer<vtkPolyData>>, 5> benchBlocks()
{
    std::array<std::vector<vtkSmartPointer<vtkPolyData>>, 5> kinds;
    for (const double side : {1.0, -1.0}) {
        const auto across = [side](double a, double b) {
            return std::array<double, 2>{side > 0 ? a : -b, side > 0 ? b : -a};
        };
        const auto skin = across(78.5, 84.0);
        const auto fill = across(77.0, 80.5);
        const auto tab = across(74.0, 77.5);
        kinds[0].push_back(corpus::closedBox(skin[0], -7, 22, skin[1], 7, 40));
        kinds[1].push_back(corpus::closedBox(fill[0], -6, 23, fill[1], 6, 39));
        kinds[2].push_back(corpus::closedBox(skin[0], -7, 6, skin[1], 7, 16));
        kinds[3].push_back(corpus::closedBox(fill[0], -6, 7, fill[1], 6, 15));
        for (const double z : {10.0, 25.0, 35.0}) {
            kinds[4].push_back(corpus::closedBox(tab[0], -1.5, z, tab[1], 1.5, z + 3.0));
        }
    }
    return kinds;
}

vtkSmartPointer<vtkPolyData> appended(const std::vector<vtkSmartPointer<vtkPolyData>>& parts)
{
    vtkNew<vtkAppendPolyData> append;
    for (const auto& part : parts) {
        append->AddInputData(part);
    }
    append->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(append->GetOutput());
    return result;
}

void report(benchmark::State& state, const char* side, vtkPolyData* made)
{
    const std::int64_t crossings = made ? mesh::detectSelfIntersections(made, {}).intersectingPairs : -1;
    state.SetLabel(std::string(side) + ", union threads: 1, crossing test threads: " +
                   std::to_string(vtkSMPTools::GetEstimatedNumberOfThreads()) + ", " +
                   std::to_string(made ? made->GetNumberOfPolys() : 0) + " triangles, " + std::to_string(crossings) +
                   " crossing pairs after");
}

// Arg 0: the whole wall (as the volume step did it before); arg 1: each block's neighbourhood.
void BM_HelmetLockUnion(benchmark::State& state)
{
    vtkPolyData* wall = benchWall();
    const auto kinds = benchBlocks();
    const bool local = state.range(0) == 1;
    vtkSmartPointer<vtkPolyData> made;
    for (auto _ : state) {
        if (local) {
            std::vector<vtkPolyData*> parts;
            for (const auto& kind : kinds) {
                parts.insert(parts.end(), kind.begin(), kind.end());
            }
            const mesh::BooleanResult united = mesh::uniteLocally(wall, parts);
            made = united.ok()
                       ? mesh::snapToSinglePrecision(
                             united.value,
                             [](vtkPolyData* rounded, const std::vector<std::int64_t>& pairs) {
                                 return geometry::volume::repairKnownCrossingsLocally(rounded, pairs, nullptr).mesh;
                             })
                             .mesh
                       : nullptr;
        } else {
            std::vector<vtkSmartPointer<vtkPolyData>> tools;
            for (const auto& kind : kinds) {
                tools.push_back(appended(kind));
            }
            const std::vector<vtkPolyData*> pointers(tools.begin(), tools.end());
            const mesh::BooleanResult united = mesh::booleanMeshesCgal(wall, nullptr, pointers);
            made = united.ok() ? mesh::snapToSinglePrecision(united.value).mesh : nullptr;
        }
        benchmark::DoNotOptimize(made.GetPointer());
    }
    report(state, local ? "near each block" : "whole wall", made);
}
BENCHMARK(BM_HelmetLockUnion)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
