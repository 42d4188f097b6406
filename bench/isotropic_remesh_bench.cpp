// Uniform remeshing of two noisy scan-like ellipsoids with small holes, of about 250,000 and
// 1,000,000 triangles, with the uniform remesh command's settings (2 cycles asked for, target =
// mean edge length): ours on one thread (VTK's sequential backend) and on eight (VTK's pool and
// TBB's global limit both set to eight, so the parallel sorts VTK hands straight to TBB stay
// within it), against CGAL's Polygon_mesh_processing::isotropic_remeshing, which has no
// parallel form (one thread), with the same target and the number of cycles ours actually ran
// (its stats say when the surface's size capped them). Like for like: both take a polydata and
// hand back a polydata, so CGAL's time includes its conversion to its surface mesh and back,
// as ours includes its own (CGAL's remeshing alone is printed beside it). The sides run in
// turns in one process, ours first in every other round; the fastest of each is compared.
// Prints the thread counts, the triangle counts, the times and the ratio beside its goal (at
// most 0.3 x CGAL's at eight threads).
#include "BenchStatistics.h"
#include "BenchSurfaces.h"
#include "BenchThreads.h"
#include "GeneratedScans.h"
#include "ProcessCores.h"
#include "geometry/surface/IsotropicRemesher.h"
#include "support/CgalReference.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>


#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

using namespace fendral;

namespace {

using bench::Kernel;
using bench::SurfaceMesh;
using bench::toSurfaceMesh;

constexpr int kIterations = 2;

double meanEdgeLength(vtkPolyData* mesh)
{
    std::set<std::pair<vtkIdType, vtkIdType>> edges;
    auto cells = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        for (vtkIdType i = 0; i < size; ++i) {
            const vtkIdType a = ids[i];
            const vtkIdType b = ids[(i + 1) % size];
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    }
    double sum = 0.0;
    for (const auto& [a, b] : edges) {
        double p[3];
        double q[3];
        mesh->GetPoint(a, p);
        mesh->GetPoint(b, q);
        sum += std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
    }
    return sum / static_cast<double>(edges.size());
}

using bench::kGeneratedScans;

struct Fixture {
    vtkSmartPointer<vtkPolyData> sphere;
    double target = 0.0;
    int cyclesRun = kIterations;
};

Fixture& fixture(int scan)
{
    static Fixture instances[std::size(kGeneratedScans)];
    Fixture& instance = instances[scan];
    if (!instance.sphere) {
        instance.sphere = kGeneratedScans[scan].build();
        instance.target = meanEdgeLength(instance.sphere);
    }
    return instance;
}

struct OurRun {
    double seconds = 0.0;
    int threads = 0; // as VTK's pool reports inside the run
    vtkIdType triangles = 0;
};

OurRun runOurs(Fixture& scan, int threads)
{
    geometry::surface::RemeshStats stats;
    vtkSmartPointer<vtkPolyData> result;
    OurRun run;
    const auto remesh = [&] {
        run.threads = vtkSMPTools::GetEstimatedNumberOfThreads();
        run.seconds = bench::secondsOf([&] {
            result = geometry::surface::isotropicRemesh({kIterations, scan.target, {}}, scan.sphere, &stats).value;
        });
    };
    bench::runOnThreads(threads, remesh);
    run.triangles = result ? result->GetNumberOfCells() : 0;
    scan.cyclesRun = stats.cyclesRun;
    return run;
}

struct CgalRun {
    double seconds = 0.0; // polydata in, polydata out
    double remeshSeconds = 0.0; // isotropic_remeshing alone
    std::size_t triangles = 0;
};

CgalRun runCgal(const Fixture& scan)
{
    CgalRun run;
    vtkSmartPointer<vtkPolyData> result;
    run.seconds = bench::secondsOf([&] {
        SurfaceMesh mesh = toSurfaceMesh(scan.sphere);
        run.remeshSeconds = bench::secondsOf([&] { bench::isotropicRemeshing(mesh, scan.target, scan.cyclesRun); });
        result = bench::toPolyData(mesh);
    });
    run.triangles = static_cast<std::size_t>(result->GetNumberOfCells());
    return run;
}

constexpr int kRounds = 3;

// The goal is set at eight threads only.
double goalAt(int threads)
{
    return threads == 1 ? 0.0 : 0.3;
}

// Per scan and thread count: ours and CGAL's in turns, the fastest of each.
void BM_RemeshAgainstCgal(benchmark::State& state)
{
    const int scanIndex = static_cast<int>(state.range(0));
    Fixture& scan = fixture(scanIndex);
    const int threads = static_cast<int>(state.range(1));
    // One run of ours first tells the cycles CGAL is given.
    OurRun ours = runOurs(scan, threads);
    CgalRun cgal;
    double cgalRemeshAlone = 1e30;
    bench::PairedBest best;
    for (auto _ : state) {
        best = bench::interleavedBest(
            kRounds,
            [&] {
                ours = runOurs(scan, threads);
                return ours.seconds;
            },
            [&] {
                cgal = runCgal(scan);
                cgalRemeshAlone = std::min(cgalRemeshAlone, cgal.remeshSeconds);
                return cgal.seconds;
            });
        state.SetIterationTime(best.ours);
    }
    state.SetLabel(kGeneratedScans[scanIndex].name);
    state.counters["ours_threads"] = ours.threads;
    state.counters["cgal_threads"] = 1;
    state.counters["cores"] = bench::usableCores();
    state.counters["ours_ms"] = best.ours * 1e3;
    state.counters["cgal_ms"] = best.anchor * 1e3;
    state.counters["ratio"] = best.ratio();
    state.counters["goal"] = goalAt(threads);
    state.counters["cycles_run"] = scan.cyclesRun;
    state.counters["input_triangles"] = static_cast<double>(scan.sphere->GetNumberOfCells());
    state.counters["ours_triangles"] = static_cast<double>(ours.triangles);
    state.counters["cgal_triangles"] = static_cast<double>(cgal.triangles);
    std::printf("%s, %d cycle(s), fastest of %d interleaved rounds: ours %.0f ms on %d thread(s), %lld triangles; CGAL "
                "%.0f ms on 1 thread with its conversion (%.0f ms remeshing alone, ratio to that %.3f), %zu triangles; ",
                kGeneratedScans[scanIndex].name, scan.cyclesRun, kRounds, best.ours * 1e3, ours.threads,
                static_cast<long long>(ours.triangles), best.anchor * 1e3, cgalRemeshAlone * 1e3,
                best.ours / cgalRemeshAlone, cgal.triangles);
    bench::printRatioAgainstGoal(best.ratio(), goalAt(threads));
    std::printf("\n");
}
BENCHMARK(BM_RemeshAgainstCgal)
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    std::printf("threads: ours 1 and 8 (vtkSMPTools, backend %s, TBB's limit set alike); CGAL 1 (no parallel form); "
                "the process may use %d cores, so no more than that many threads of ours run at once\n",
                vtkSMPTools::GetBackend(), bench::usableCores());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
