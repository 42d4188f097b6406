// The volume step's local crossing repair alone (repairCrossingsLocally, then the crossings its
// mends left counted as the step counts them) on the wall the step builds before it: the
// generated scans of about 250,000 and 1,000,000 triangles (GeneratedScans.h) refined, offset
// by 3 mm and closed with rounded rims, as the volume step does by default. One thread (VTK's
// sequential backend) against eight (VTK's pool and TBB's limit both set to eight), in turns in
// one process, the fastest of several rounds of each; both repair the same wall and must give
// the same bytes. The wall's crossing pairs before and after are printed beside the times, and
// whether what the repair hands on (the pairs left, the edges and area its mends changed) is
// what measures of the whole mended wall give. BM_ChecksAfterMendsFromTheRecordAgainstTheWholeWall
// times the step's checks of the mended wall both ways at one and at eight threads.
#include "BenchStatistics.h"
#include "BenchThreads.h"
#include "GeneratedScans.h"
#include "ProcessCores.h"
#include "geometry/volume/LocalCrossingRepair.h"
#include "geometry/volume/RimSolid.h"
#include "geometry/volume/VolumeBuilder.h"
#include "geometry/volume/VolumeSolid.h"
#include "mesh/geom/EdgeUses.h"
#include "mesh/repair/SelfIntersectionTest.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

using namespace fendral;

namespace {

using bench::kGeneratedScans;

// The wall the volume step hands to its crossing repair: refined, offset by 3 mm, rimmed.
vtkPolyData* rimmedWall(int index)
{
    static vtkSmartPointer<vtkPolyData> built[std::size(kGeneratedScans)];
    if (!built[index]) {
        namespace volume = geometry::volume;
        const vtkSmartPointer<vtkPolyData> scan = kGeneratedScans[index].build();
        const volume::VolumeSolidParams params;
        const vtkSmartPointer<vtkPolyData> refined = volume::refineForVolume(scan, params, nullptr);
        volume::VolumeBuildInput input;
        input.surface = refined;
        input.thickness = params.thickness;
        const volume::VolumeBuildOutput skins = volume::VolumeBuilder::build(input);
        built[index] = volume::buildRimSolid(skins.inner, skins.outer, params.rimBulge, params.rimResolution, false,
                                             nullptr, volume::RimSmoothing::skinsAsBuilt);
    }
    return built[index];
}

struct RepairRun {
    geometry::volume::LocalCrossingRepairResult repaired;
    std::int64_t crossingsLeft = -1; // by the test of the mended triangles, as the step counts
    int threads = 0;
};

// The repair and the step's count of what it left: the pairs the put-in triangles take part in
// and the kept ones (or a test of the whole wall when the repair gave no such record).
RepairRun repairOn(vtkPolyData* wall, int threads)
{
    RepairRun run;
    bench::runOnThreads(threads, [&] {
        run.threads = vtkSMPTools::GetEstimatedNumberOfThreads();
        run.repaired = geometry::volume::repairCrossingsLocally(wall, nullptr);
        if (run.repaired.mesh == wall) {
            run.crossingsLeft = run.repaired.crossingPairsBefore;
        } else if (run.repaired.putIn.empty()) {
            run.crossingsLeft = mesh::detectSelfIntersections(run.repaired.mesh, {}).intersectingPairs;
        } else {
            run.crossingsLeft =
                static_cast<std::int64_t>(geometry::volume::crossingPairsAfterMends(
                                              run.repaired.mesh, run.repaired.putIn, run.repaired.keptCrossingPairs)
                                              .size() /
                                          2);
        }
    });
    return run;
}

std::vector<std::array<std::int64_t, 2>> sortedPairs(const std::vector<std::int64_t>& pairs)
{
    std::vector<std::array<std::int64_t, 2>> sorted(pairs.size() / 2);
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        sorted[k] = {pairs[2 * k], pairs[2 * k + 1]};
    }
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// The summed area of the triangles, on one thread in cell order.
double areaOf(vtkPolyData* surface)
{
    double area = 0.0;
    vtkCellArray* cells = surface->GetPolys();
    for (vtkIdType c = 0; c < cells->GetNumberOfCells(); ++c) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCellAtId(c, size, ids);
        double a[3], b[3], d[3];
        surface->GetPoint(ids[0], a);
        surface->GetPoint(ids[1], b);
        surface->GetPoint(ids[2], d);
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        area += 0.5 * std::sqrt(std::pow(u[1] * v[2] - u[2] * v[1], 2) + std::pow(u[2] * v[0] - u[0] * v[2], 2) +
                                std::pow(u[0] * v[1] - u[1] * v[0], 2));
    }
    return area;
}

// Whether what the repair handed on about its mends (the pairs left, the edges and the area
// they changed) is what measures of the whole mended wall give; "no record" for a wall that
// was not mended patch by patch.
const char* recordAgreesWithWholeWall(vtkPolyData* wall, const geometry::volume::LocalCrossingRepairResult& repaired)
{
    if (repaired.putIn.empty()) {
        return "no record";
    }
    std::vector<std::int64_t> whole;
    mesh::detectSelfIntersections(repaired.mesh, {}, &whole);
    const std::vector<std::int64_t> local =
        geometry::volume::crossingPairsAfterMends(repaired.mesh, repaired.putIn, repaired.keptCrossingPairs);
    const mesh::geom::EdgeUseCounts before = mesh::geom::countEdgeUses(wall);
    const mesh::geom::EdgeUseCounts after = mesh::geom::countEdgeUses(repaired.mesh);
    const bool edges = after.openEdges - before.openEdges == repaired.openEdgesGained &&
                       after.nonManifoldEdges - before.nonManifoldEdges == repaired.nonManifoldEdgesGained;
    const double areaBefore = areaOf(wall);
    const bool area = std::abs((areaOf(repaired.mesh) - areaBefore) - (repaired.areaPutIn - repaired.areaTakenOut)) <
                      1e-9 * areaBefore;
    return sortedPairs(whole) == sortedPairs(local) && edges && area ? "yes" : "NO";
}

// Points and triangles alike, value for value.
bool sameBytes(vtkPolyData* a, vtkPolyData* b)
{
    if (a->GetNumberOfPoints() != b->GetNumberOfPoints() || a->GetNumberOfPolys() != b->GetNumberOfPolys()) {
        return false;
    }
    for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
        double p[3], q[3];
        a->GetPoint(i, p);
        b->GetPoint(i, q);
        if (std::memcmp(p, q, sizeof p) != 0) {
            return false;
        }
    }
    vtkCellArray* first = a->GetPolys();
    vtkCellArray* second = b->GetPolys();
    for (vtkIdType c = 0; c < first->GetNumberOfCells(); ++c) {
        vtkIdType m = 0, n = 0;
        const vtkIdType* x = nullptr;
        const vtkIdType* y = nullptr;
        first->GetCellAtId(c, m, x);
        second->GetCellAtId(c, n, y);
        if (m != n || !std::equal(x, x + m, y)) {
            return false;
        }
    }
    return true;
}

constexpr int kRounds = 5;

void BM_LocalCrossingRepairOnOneAgainstEightThreads(benchmark::State& state)
{
    const int index = static_cast<int>(state.range(0));
    vtkPolyData* wall = rimmedWall(index);
    RepairRun one;
    RepairRun eight;
    bench::PairedBest best;
    for (auto _ : state) {
        best = bench::interleavedBest(
            kRounds, [&] { return bench::secondsOf([&] { eight = repairOn(wall, 8); }); },
            [&] { return bench::secondsOf([&] { one = repairOn(wall, 1); }); });
        state.SetIterationTime(best.ours);
    }
    const char* agrees = recordAgreesWithWholeWall(wall, eight.repaired);
    const bool same = one.repaired.mesh && eight.repaired.mesh && sameBytes(one.repaired.mesh, eight.repaired.mesh);
    state.SetLabel(kGeneratedScans[index].name);
    state.counters["threads_ours"] = eight.threads;
    state.counters["threads_anchor"] = one.threads;
    state.counters["cores"] = bench::usableCores();
    state.counters["eight_ms"] = best.ours * 1e3;
    state.counters["one_ms"] = best.anchor * 1e3;
    state.counters["speed_up"] = 1.0 / best.ratio();
    state.counters["wall_triangles"] = static_cast<double>(wall->GetNumberOfPolys());
    state.counters["crossings_before"] = static_cast<double>(eight.repaired.crossingPairsBefore);
    state.counters["crossings_left"] = static_cast<double>(eight.crossingsLeft);
    std::printf("%s: wall of %lld triangles, %lld crossing pairs, %lld left (%lld at one thread), %d patches too "
                "tangled; fastest of %d interleaved rounds: %d threads %.0f ms, %d thread %.0f ms, speed-up %.2f x; "
                "the same wall on both: %s; pairs, edges and area handed on as measured on the whole mended wall: %s\n",
                kGeneratedScans[index].name, static_cast<long long>(wall->GetNumberOfPolys()),
                static_cast<long long>(eight.repaired.crossingPairsBefore), static_cast<long long>(eight.crossingsLeft),
                static_cast<long long>(one.crossingsLeft), eight.repaired.patchesTooTangled, kRounds, eight.threads,
                best.ours * 1e3, one.threads, best.anchor * 1e3, 1.0 / best.ratio(), same ? "yes" : "NO", agrees);
}
BENCHMARK(BM_LocalCrossingRepairOnOneAgainstEightThreads)
    ->DenseRange(0, bench::kGeneratedScanCount - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The step's checks of the mended 1M wall, at the given thread count: the edges the mends
// gained and the crossings left, from what the repair handed on (its edge counts, and the pairs
// among the triangles near the mends: crossingPairsAfterMends) against measures of the whole wall
// (the open and non-manifold edges before and after, mesh::geom::countEdgeUses, and the pairs
// the put-in triangles take part in, detectSelfIntersectionsTouching); both add the kept pairs
// and sort them, both give the same answers. In turns, the fastest of several rounds.
void BM_ChecksAfterMendsFromTheRecordAgainstTheWholeWall(benchmark::State& state)
{
    vtkPolyData* wall = rimmedWall(1);
    const int threads = static_cast<int>(state.range(0));
    const RepairRun run = repairOn(wall, threads);
    const geometry::volume::LocalCrossingRepairResult& repaired = run.repaired;
    if (repaired.putIn.empty()) {
        state.SkipWithError("the wall was not mended patch by patch");
        return;
    }
    std::vector<std::int64_t> near;
    std::vector<std::int64_t> whole;
    bool sealedByRecord = false;
    bool sealedByWhole = false;
    bench::PairedBest best;
    for (auto _ : state) {
        best = bench::interleavedBest(
            kRounds,
            [&] {
                return bench::secondsOf([&] {
                    bench::runOnThreads(threads, [&] {
                        sealedByRecord = repaired.openEdgesGained <= 0 && repaired.nonManifoldEdgesGained <= 0;
                        near = geometry::volume::crossingPairsAfterMends(repaired.mesh, repaired.putIn,
                                                                         repaired.keptCrossingPairs);
                    });
                });
            },
            [&] {
                return bench::secondsOf([&] {
                    bench::runOnThreads(threads, [&] {
                        const mesh::geom::EdgeUseCounts was = mesh::geom::countEdgeUses(wall);
                        const mesh::geom::EdgeUseCounts now = mesh::geom::countEdgeUses(repaired.mesh);
                        sealedByWhole = now.openEdges <= was.openEdges && now.nonManifoldEdges <= was.nonManifoldEdges;
                        whole.clear();
                        mesh::detectSelfIntersectionsTouching(repaired.mesh, repaired.putIn, &whole);
                        whole.insert(whole.end(), repaired.keptCrossingPairs.begin(), repaired.keptCrossingPairs.end());
                        const auto sorted = sortedPairs(whole);
                        benchmark::DoNotOptimize(sorted.data());
                    });
                });
            });
        state.SetIterationTime(best.ours);
    }
    state.counters["threads"] = run.threads;
    state.counters["record_ms"] = best.ours * 1e3;
    state.counters["whole_ms"] = best.anchor * 1e3;
    std::printf("1M wall's checks after the mends on %d thread(s), fastest of %d interleaved rounds: from the record "
                "%.1f ms, on the whole wall %.1f ms (ratio %.3f); pairs left %zu and %zu, sealed %s and %s, the same: "
                "%s\n",
                run.threads, kRounds, best.ours * 1e3, best.anchor * 1e3, best.ratio(), near.size() / 2,
                whole.size() / 2, sealedByRecord ? "yes" : "no", sealedByWhole ? "yes" : "no",
                sortedPairs(near) == sortedPairs(whole) && sealedByRecord == sealedByWhole ? "yes" : "NO");
}
BENCHMARK(BM_ChecksAfterMendsFromTheRecordAgainstTheWholeWall)
    ->Arg(1)
    ->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    std::printf("threads: 1 (VTK's sequential backend) and 8 (vtkSMPTools, backend %s, TBB's limit set alike); the "
                "process may use %d cores\n",
                vtkSMPTools::GetBackend(), bench::usableCores());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
