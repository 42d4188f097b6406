// The helmet zones step, the liner offset and the foam fit on a head scan of about a million
// triangles: curvature arrays, growth against the scan, the clearance smoothing, the two liner
// offset surfaces and the signed distances of every scan point to the liner. The parallel
// stages run once on one thread and once on vtkSMPTools' default count, same input and output.

#include "ScanCorpus.h"
#include "geometry/head/CurvatureFields.h"
#include "geometry/helmet/FoamFit.h"
#include "geometry/helmet/LinerOffset.h"
#include "geometry/helmet/ZoneClearance.h"

#include <benchmark/benchmark.h>

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace fendral;
using namespace fendral::tools;

namespace {

// Inputs shared by all the benchmarks here, built once by zonesBenchHead(). The benchmarks that
// write to a mesh work on a copy, so that each row sees the same input whichever ran before it.
struct ZonesBenchHead {
    vtkSmartPointer<vtkPolyData> scan;
    vtkSmartPointer<vtkPolyData> target; // grown up to 6 mm behind, with every zone array
    vtkSmartPointer<vtkPolyData> liner; // the contact surface built from the target
};

// Maps the benchmark argument to a thread count: 1 gives one thread, anything else the default
// count.
int zonesBenchThreads(const benchmark::State& state)
{
    // Initialised on the first call even when the argument is 1, and the callers make that call
    // before entering a LocalScope, so the count is read before a scope here has narrowed it.
    static const int defaultThreads = vtkSMPTools::GetEstimatedNumberOfThreads();
    return state.range(0) == 1 ? 1 : defaultThreads;
}

// Built on the first call, which each benchmark makes ahead of its timed loop, so the preparation
// is not in the measured times.
const ZonesBenchHead& zonesBenchHead()
{
    static const ZonesBenchHead head = [] {
        ZonesBenchHead made;
        made.scan = corpus::ellipsoid(70.0, 85.0, 75.0, 501, 1000);
        corpus::addScanNoise(made.scan, 0.2, 0.1, 5);
        made.target = vtkSmartPointer<vtkPolyData>::New();
        // A deep copy, because the loop below moves the target's points and the scan has to keep
        // its own.
        made.target->DeepCopy(made.scan);
        for (vtkIdType i = 0; i < made.target->GetNumberOfPoints(); ++i) {
            double p[3];
            made.target->GetPoint(i, p);
            if (p[1] < 0.0) {
                const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                // Pushes the point out along its ray from the origin, by a distance that rises
                // from 0 at y = 0 to 6 mm at y = -40 and stays there, so no step forms at y = 0.
                // With y = -20 and r = 80 the scale is 83 / 80 = 1.0375, a move of 3 mm. r cannot
                // be zero, as y is negative here.
                const double scale = (r + 6.0 * std::min(1.0, -p[1] / 40.0)) / r;
                made.target->GetPoints()->SetPoint(i, p[0] * scale, p[1] * scale, p[2] * scale);
            }
        }
        // Runs after the points have moved, so the curvature is that of the grown shape.
        geometry::head::computeCurvatureFields(made.target);
        helmet::HelmetZoneFrame frame;
        frame.headScan = made.scan;
        helmet::classifyHelmetZones(made.target, frame, helmet::ZoneClassifyThresholds{});
        helmet::computeGrowthMm(made.target, made.scan);
        helmet::applyHelmetZones(made.target, helmet::ZoneClearanceParams{});
        helmet::LinerOffsetParams liner;
        liner.foamThicknessMm = 10.0;
        // Uses the same 10 mm of foam as BM_LinerOffsetWithScanFloor, so the foam fit measures
        // against the kind of surface that benchmark builds.
        made.liner = helmet::applyLinerContactFloor(made.target, liner, made.scan).contactSurface;
        std::printf("head: %lld triangles, %lld points\n", static_cast<long long>(made.scan->GetNumberOfPolys()),
                    static_cast<long long>(made.scan->GetNumberOfPoints()));
        return made;
    }();
    return head;
}

void BM_CurvatureFields(benchmark::State& state)
{
    const ZonesBenchHead& head = zonesBenchHead();
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    // Shares points and triangles with the scan but has its own point data, so arrays added to the
    // copy do not appear on the shared scan.
    copy->ShallowCopy(head.scan);
    for (auto _ : state) {
        benchmark::DoNotOptimize(geometry::head::computeCurvatureFields(copy));
    }
    state.SetLabel("threads: 1");
}
BENCHMARK(BM_CurvatureFields)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrowthAgainstScan(benchmark::State& state)
{
    const ZonesBenchHead& head = zonesBenchHead();
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(head.target);
    const int threads = zonesBenchThreads(state);
    for (auto _ : state) {
        // The count is passed explicitly for argument 0 too, so a row does not depend on what an
        // earlier scope left set.
        vtkSMPTools::LocalScope(vtkSMPTools::Config{threads},
                                [&] { benchmark::DoNotOptimize(helmet::computeGrowthMm(copy, head.scan)); });
    }
    state.SetLabel("threads: " + std::to_string(threads));
}
// Real time, because the CPU time of the main thread alone would leave out the work of the pool's
// other threads.
BENCHMARK(BM_GrowthAgainstScan)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The smoothed clearance of the same target from the same unsmoothed field, on one thread
// (argument 1) or on vtkSMPTools' default thread count (argument 0).
void BM_ClearanceSmoothing(benchmark::State& state)
{
    const ZonesBenchHead& head = zonesBenchHead();
    auto work = vtkSmartPointer<vtkPolyData>::New();
    work->DeepCopy(head.target);
    // Borrowed from work, which owns the array. The fixture must have left a float array of this
    // name, since the cast gives null otherwise and the loop writes through the pointer.
    auto* clearance = vtkFloatArray::SafeDownCast(work->GetPointData()->GetArray("helmetClearanceMm"));
    auto unsmoothed = vtkSmartPointer<vtkFloatArray>::New();
    unsmoothed->DeepCopy(clearance);
    const int threads = zonesBenchThreads(state);
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration starts from the saved values, not from what the previous one left in the
        // array; the pause keeps this copy out of the time.
        clearance->DeepCopy(unsmoothed);
        state.ResumeTiming();
        vtkSMPTools::LocalScope(vtkSMPTools::Config{threads},
                                [&] { helmet::computeClearanceMm(work, helmet::ZoneClearanceParams{}); });
    }
    state.SetLabel("threads: " + std::to_string(threads));
}
BENCHMARK(BM_ClearanceSmoothing)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LinerOffsetWithScanFloor(benchmark::State& state)
{
    const ZonesBenchHead& head = zonesBenchHead();
    helmet::LinerOffsetParams params;
    params.foamThicknessMm = 10.0;
    const int threads = zonesBenchThreads(state);
    for (auto _ : state) {
        vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, [&] {
            // Gets the shared target itself, so the call must leave it unchanged for the later
            // rows. The result is also released inside the timed scope.
            auto result = helmet::applyLinerContactFloor(head.target, params, head.scan);
            benchmark::DoNotOptimize(result.ok);
        });
    }
    state.SetLabel("threads: " + std::to_string(threads));
}
BENCHMARK(BM_LinerOffsetWithScanFloor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_FoamFitSignedDistances(benchmark::State& state)
{
    const ZonesBenchHead& head = zonesBenchHead();
    const int threads = zonesBenchThreads(state);
    for (auto _ : state) {
        // Declared outside the lambda so that the values outlive the scope and can be handed to
        // DoNotOptimize.
        std::vector<double> distances;
        vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, [&] {
            distances = helmet::validation::signedPointSurfaceDistances(head.scan, head.liner);
        });
        benchmark::DoNotOptimize(distances.data());
    }
    state.SetLabel("threads: " + std::to_string(threads));
}
BENCHMARK(BM_FoamFitSignedDistances)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
