// The palmar distance field of a scan-like hand-splint shell (region extraction and one exact
// closest-point query per point, over VTK's SMP threads) against VTK's implicit polydata
// distance evaluated over the same points with vtkSMPTools on all cores (one function, and so
// one locator, per thread: it is not thread-safe) and on one thread, and what one depth change costs on the GUI
// thread: the smoothed cut line written into the offsets, the recolouring values and the
// handles' contour. Goals: the field within 1 s at 1M triangles, a recolour within 100 ms at
// 250k. Both sides print the thread count they ran with.

#include "ScanCorpus.h"
#include "geometry/splint/PalmarAxis.h"
#include "geometry/splint/PalmarCutLine.h"
#include "geometry/splint/PalmarDistanceField.h"

#include <benchmark/benchmark.h>

#include <vtkImplicitPolyDataDistance.h>
#include <vtkPolyData.h>
#include <vtkSMPThreadLocal.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <cstdio>
#include <map>

using namespace fendral;
using namespace fendral::geometry::splint;

namespace {

// rows x segments of the plate for about 50k, 250k and 1M triangles.
int sideFor(int kiloTriangles)
{
    return static_cast<int>(std::lround(std::sqrt(kiloTriangles * 1000.0 / 4.0)));
}

struct Shell {
    vtkSmartPointer<vtkPolyData> mesh;
    std::array<double, 3> direction{};
    vtkSmartPointer<vtkPolyData> region;
    std::vector<double> field;
};

const Shell& shellOf(int kiloTriangles)
{
    static std::map<int, Shell> shells;
    auto found = shells.find(kiloTriangles);
    if (found != shells.end()) {
        return found->second;
    }
    Shell shell;
    const int side = sideFor(kiloTriangles);
    shell.mesh = corpus::scanLikePalmPlate(side, side, 3);
    shell.direction = palmarDirection(estimatePalmarAxis(shell.mesh), false);
    shell.region = extractPalmRegion(shell.mesh, shell.direction, 60.0);
    shell.field = computePalmarDistance(shell.mesh, shell.region);
    std::printf("shell %dk: %lld triangles, %lld points, palm region %lld cells\n", kiloTriangles,
                static_cast<long long>(shell.mesh->GetNumberOfPolys()),
                static_cast<long long>(shell.mesh->GetNumberOfPoints()),
                static_cast<long long>(shell.region->GetNumberOfCells()));
    return shells.emplace(kiloTriangles, std::move(shell)).first->second;
}

double threads()
{
    return static_cast<double>(vtkSMPTools::GetEstimatedNumberOfThreads());
}

void BM_PalmarField(benchmark::State& state)
{
    const Shell& shell = shellOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        vtkSmartPointer<vtkPolyData> region = extractPalmRegion(shell.mesh, shell.direction, 60.0);
        std::vector<double> field = computePalmarDistance(shell.mesh, region);
        benchmark::DoNotOptimize(field.data());
    }
    state.counters["threads"] = threads();
    state.counters["points"] = static_cast<double>(shell.mesh->GetNumberOfPoints());
}
BENCHMARK(BM_PalmarField)->Arg(50)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same points against VTK's implicit distance to the same region, all cores.
void BM_VtkImplicitDistanceSmp(benchmark::State& state)
{
    const Shell& shell = shellOf(static_cast<int>(state.range(0)));
    const vtkIdType count = shell.mesh->GetNumberOfPoints();
    double largestError = 0.0;
    for (auto _ : state) {
        vtkSmartPointer<vtkPolyData> region = extractPalmRegion(shell.mesh, shell.direction, 60.0);
        region->BuildCells();
        vtkSMPThreadLocal<vtkSmartPointer<vtkImplicitPolyDataDistance>> functions;
        std::vector<double> field(static_cast<std::size_t>(count));
        vtkSMPTools::For(0, count, [&](vtkIdType begin, vtkIdType end) {
            vtkSmartPointer<vtkImplicitPolyDataDistance>& function = functions.Local();
            if (!function) {
                // Its own view of the region: a polydata hands out cells through objects of its own.
                auto own = vtkSmartPointer<vtkPolyData>::New();
                own->DeepCopy(region);
                function = makeDistanceFunction(own);
            }
            for (vtkIdType i = begin; i < end; ++i) {
                double p[3];
                shell.mesh->GetPoint(i, p);
                field[static_cast<std::size_t>(i)] = std::abs(function->EvaluateFunction(p));
            }
        });
        benchmark::DoNotOptimize(field.data());
        for (std::size_t i = 0; i < field.size(); i += 97) {
            largestError = std::max(largestError, std::abs(field[i] - shell.field[i]));
        }
    }
    state.counters["threads"] = threads();
    state.counters["max_diff_mm"] = largestError;
}
BENCHMARK(BM_VtkImplicitDistanceSmp)->Arg(50)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// VTK's implicit distance on one thread, the reference the field is checked against.
void BM_VtkImplicitDistanceSerial(benchmark::State& state)
{
    const Shell& shell = shellOf(static_cast<int>(state.range(0)));
    const vtkIdType count = shell.mesh->GetNumberOfPoints();
    double largestError = 0.0;
    for (auto _ : state) {
        vtkSmartPointer<vtkPolyData> region = extractPalmRegion(shell.mesh, shell.direction, 60.0);
        vtkSmartPointer<vtkImplicitPolyDataDistance> function = makeDistanceFunction(region);
        std::vector<double> field(static_cast<std::size_t>(count));
        for (vtkIdType i = 0; i < count; ++i) {
            double p[3];
            shell.mesh->GetPoint(i, p);
            field[static_cast<std::size_t>(i)] = std::abs(function->EvaluateFunction(p));
        }
        benchmark::DoNotOptimize(field.data());
        for (std::size_t i = 0; i < field.size(); ++i) {
            largestError = std::max(largestError, std::abs(field[i] - shell.field[i]));
        }
    }
    state.counters["threads"] = 1;
    state.counters["max_diff_mm"] = largestError;
}
BENCHMARK(BM_VtkImplicitDistanceSerial)->Arg(50)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The field query alone, the palm region given (what the threads share out).
void BM_PalmarDistanceQueries(benchmark::State& state)
{
    const Shell& shell = shellOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<double> field = computePalmarDistance(shell.mesh, shell.region);
        benchmark::DoNotOptimize(field.data());
    }
    state.counters["threads"] = threads();
}
BENCHMARK(BM_PalmarDistanceQueries)->Arg(50)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One depth change as the handler makes it on the GUI thread (one thread).
void BM_PalmarDepthChange(benchmark::State& state)
{
    const Shell& shell = shellOf(static_cast<int>(state.range(0)));
    const double diagonal = [&] {
        double b[6];
        shell.mesh->GetBounds(b);
        return std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) + (b[5] - b[4]) * (b[5] - b[4]));
    }();
    double depth = 12.0;
    std::size_t handles = 0;
    for (auto _ : state) {
        depth = depth == 12.0 ? 14.0 : 12.0;
        std::vector<double> offsets(shell.field.size(), 0.0);
        smoothCutLineAtDepth(shell.mesh, shell.field, offsets, depth);
        std::vector<double> mask(shell.field.size());
        for (std::size_t i = 0; i < mask.size(); ++i) {
            mask[i] = 1.0 - palmarKeepValue(depth, shell.field[i], offsets[i]);
        }
        const PalmarContour contour = buildPalmarContour(shell.mesh, shell.field, offsets, depth);
        handles = extractContourPolyline(contour, diagonal).size();
        benchmark::DoNotOptimize(mask.data());
    }
    state.counters["threads"] = 1;
    state.counters["handles"] = static_cast<double>(handles);
}
BENCHMARK(BM_PalmarDepthChange)->Arg(50)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The recolour alone: a depth slider move that keeps the cut line (same depth in model units).
void BM_PalmarRecolour(benchmark::State& state)
{
    const Shell& shell = shellOf(static_cast<int>(state.range(0)));
    std::vector<double> offsets(shell.field.size(), 0.0);
    std::vector<double> mask(shell.field.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < mask.size(); ++i) {
            mask[i] = 1.0 - palmarKeepValue(12.0, shell.field[i], offsets[i]);
        }
        benchmark::DoNotOptimize(mask.data());
    }
    state.counters["threads"] = 1;
}
BENCHMARK(BM_PalmarRecolour)->Arg(250)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
