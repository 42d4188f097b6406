// Filling the holes of noisy scan-like surfaces with our whole-surface hole filling against
// CGAL's triangulate_refine_and_fair_hole run over every border cycle of the same surface (its
// non-manifold vertices duplicated; a pair of holes pinched together in one point still stays
// one border cycle through that point twice for CGAL, where ours closes two). On a closed scan
// of 129,600 triangles (a sphere of radius 80 mm): 300 holes of which 20 pairs are pinched
// together in one point; 400 tiny holes (six border edges each); one hole of about 120 border
// edges; no hole at all (the cost of finding nothing); 372 tiny holes and one of about 120
// edges that another shell (a pebble of radius 4 mm) passes through, so that no patch of ours
// can close it without crossing. On larger scans: 400 small holes in a noisy ellipsoid of
// 250,000 triangles, the same ellipsoid closed, and 1,000 small holes in a noisy torso of one
// million triangles. Both run on one thread (the counts printed are what each side uses: our
// filling runs on the calling thread, CGAL's fairing on Eigen's threads); both times include
// finding the holes, ours also building its result polydata (CGAL changes its surface mesh in
// place; converting to and from it is not timed in the ratio against the goal, and is in the
// second ratio printed). The sides run in turns in one process, ours first in every other
// round, and the fastest of each is compared (101 rounds of a closed scan, 5 to 15 of the
// others); the crossings are counted outside the timed runs. Prints the times and their ratio, the holes filled, the
// triangles added and the crossing triangle pairs each side added to the surface. Goal: ours at most 1.2 x CGAL's time
// on these generated scans.
#include "BenchStatistics.h"
#include "BenchSurfaces.h"
#include "ScanCorpus.h"
#include "mesh/holes/HoleFilling.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "support/CgalReference.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

using namespace fendral;

namespace {

using bench::Kernel;
using bench::SurfaceMesh;

struct Layout {
    const char* name;
    vtkSmartPointer<vtkPolyData> (*build)();
    // Rounds of both sides: a fraction of a millisecond on a loaded machine needs many for its
    // fastest to stand out from the noise.
    int rounds;
};

vtkSmartPointer<vtkPolyData> noisySphere()
{
    auto scan = corpus::sphere(80.0, 181, 360);
    corpus::addScanNoise(scan, 0.3, 0.08, 17u);
    return scan;
}

vtkSmartPointer<vtkPolyData> noisyEllipsoid()
{
    auto scan = corpus::ellipsoid(150.0, 110.0, 100.0, 251, 500);
    corpus::addScanNoise(scan, 0.3, 0.08, 17u);
    return scan;
}

vtkSmartPointer<vtkPolyData> sphereWith(const corpus::HoleLayout& holes)
{
    return corpus::punchHoles(noisySphere(), holes, 23u).mesh;
}

// The hole of about 120 edges first, then the tiny holes (kept apart from its rim), then the
// pebble centred on the large hole's border points.
vtkSmartPointer<vtkPolyData> sphereWithABlockedHole()
{
    auto scan = corpus::punchHoles(sphereWith({1, 26, 0}), {372, 1, 0}, 29u).mesh;
    std::vector<vtkIdType> largest;
    for (const auto& loop : mesh::findBoundaryLoops(scan)) {
        if (loop.size() > largest.size()) {
            largest = loop;
        }
    }
    double centre[3] = {0.0, 0.0, 0.0};
    for (vtkIdType id : largest) {
        double p[3];
        scan->GetPoint(id, p);
        for (int axis = 0; axis < 3; ++axis) {
            centre[axis] += p[axis] / static_cast<double>(largest.size());
        }
    }
    auto pebble = corpus::sphere(4.0, 10, 20);
    for (vtkIdType i = 0; i < pebble->GetNumberOfPoints(); ++i) {
        double p[3];
        pebble->GetPoint(i, p);
        pebble->GetPoints()->SetPoint(i, p[0] + centre[0], p[1] + centre[1], p[2] + centre[2]);
    }
    return corpus::twoShells(scan, pebble);
}

// Scenario order is the benchmarks' argument.
const Layout kLayouts[] = {
    {"300 holes, 20 pinched pairs",
     [] {
         return sphereWith({260, 2, 20});
     },
     15},
    {"400 tiny holes",
     [] {
         return sphereWith({400, 1, 0});
     },
     15},
    {"one hole of about 120 edges",
     [] {
         return sphereWith({1, 26, 0});
     },
     15},
    {"no hole", noisySphere, 101},
    {"372 tiny holes, one of 120 edges another shell passes through", sphereWithABlockedHole, 15},
    {"250k scan, 400 small holes",
     [] {
         return corpus::punchHoles(noisyEllipsoid(), {400, 2, 0}, 23u).mesh;
     },
     7},
    {"250k scan, no hole", noisyEllipsoid, 101},
    {"1M scan, 1000 small holes",
     [] {
         return corpus::punchHoles(corpus::millionTriangleScan(), {1000, 2, 0}, 23u).mesh;
     },
     5},
};
constexpr int kLayoutCount = static_cast<int>(std::size(kLayouts));

struct Scenario {
    vtkSmartPointer<vtkPolyData> mesh;
    std::int64_t crossingsBefore = 0;
};

Scenario& scenario(int index)
{
    static std::vector<std::unique_ptr<Scenario>> scenarios(kLayoutCount);
    auto& slot = scenarios[static_cast<std::size_t>(index)];
    if (!slot) {
        slot = std::make_unique<Scenario>();
        slot->mesh = kLayouts[index].build();
        slot->crossingsBefore = mesh::detectSelfIntersections(slot->mesh, {}).intersectingPairs;
    }
    return *slot;
}

SurfaceMesh soupToMesh(vtkPolyData* polyData)
{
    std::vector<Kernel::Point_3> points;
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        points.emplace_back(p[0], p[1], p[2]);
    }
    std::vector<std::array<std::size_t, 3>> faces;
    const vtkIdType* ids = nullptr;
    vtkIdType size = 0;
    vtkCellArray* polys = polyData->GetPolys();
    for (polys->InitTraversal(); polys->GetNextCell(size, ids);) {
        faces.push_back(
            {static_cast<std::size_t>(ids[0]), static_cast<std::size_t>(ids[1]), static_cast<std::size_t>(ids[2])});
    }
    return bench::soupToManifoldMesh(points, faces);
}

constexpr double kGoal = 1.2;

struct CgalFill {
    double fillSeconds = 0.0; // finding the cycles and filling them
    double withConversionSeconds = 0.0; // also the soup made its surface mesh and the result polydata
    std::size_t holes = 0;
    std::size_t filled = 0;
    std::size_t triangles = 0;
    vtkSmartPointer<vtkPolyData> result;
};

CgalFill runCgal(vtkPolyData* input)
{
    CgalFill run;
    SurfaceMesh mesh;
    const double in = bench::secondsOf([&] { mesh = soupToMesh(input); });
    run.fillSeconds = bench::secondsOf([&] {
        const std::vector<SurfaceMesh::Halfedge_index> cycles = bench::extractBoundaryCycles(mesh);
        run.holes = cycles.size();
        for (SurfaceMesh::Halfedge_index border : cycles) {
            std::vector<SurfaceMesh::Face_index> faces;
            std::vector<SurfaceMesh::Vertex_index> vertices;
            run.filled += bench::triangulateRefineAndFairHole(mesh, border, faces, vertices) ? 1 : 0;
            run.triangles += faces.size();
        }
    });
    const double out = bench::secondsOf([&] { run.result = bench::toPolyData(mesh); });
    run.withConversionSeconds = in + run.fillSeconds + out;
    return run;
}

void BM_SurfaceHoleFillingAgainstCgal(benchmark::State& state)
{
    Scenario& fixture = scenario(static_cast<int>(state.range(0)));
    const char* name = kLayouts[state.range(0)].name;
    mesh::HoleFillOutcome filled;
    CgalFill cgal;
    double cgalWithConversion = 1e30;
    bench::PairedBest best;
    for (auto _ : state) {
        best = bench::interleavedBest(
            kLayouts[state.range(0)].rounds,
            [&] {
                mesh::HoleFillOutcome result;
                const double seconds = bench::secondsOf([&] { result = mesh::fillHoles(fixture.mesh, {}).value; });
                // The previous result is let go outside the timed part, as CGAL's mesh is.
                filled = std::move(result);
                return seconds;
            },
            [&] {
                cgal = runCgal(fixture.mesh);
                cgalWithConversion = std::min(cgalWithConversion, cgal.withConversionSeconds);
                return cgal.fillSeconds;
            });
        state.SetIterationTime(best.ours);
    }
    const mesh::HoleFillReport& report = filled.report;
    const std::int64_t ourCrossings =
        mesh::detectSelfIntersections(filled.surface, {}).intersectingPairs - fixture.crossingsBefore;
    const std::int64_t cgalCrossings =
        mesh::detectSelfIntersections(cgal.result, {}).intersectingPairs - fixture.crossingsBefore;
    std::size_t longestLoop = 0;
    for (const auto& loop : mesh::findBoundaryLoops(fixture.mesh)) {
        longestLoop = std::max(longestLoop, loop.size());
    }
    state.SetLabel(name);
    state.counters["ours_threads"] = 1;
    state.counters["cgal_threads"] = bench::fairingSolverThreads();
    state.counters["ours_ms"] = best.ours * 1e3;
    state.counters["cgal_ms"] = best.anchor * 1e3;
    state.counters["ratio"] = best.ratio();
    state.counters["goal"] = kGoal;
    state.counters["longest_loop"] = static_cast<double>(longestLoop);
    state.counters["holes"] = report.holesFound;
    state.counters["filled"] = report.holesFilled;
    state.counters["cgal_holes"] = static_cast<double>(cgal.holes);
    state.counters["cgal_filled"] = static_cast<double>(cgal.filled);
    state.counters["triangles_added"] = static_cast<double>(report.trianglesAdded);
    state.counters["cgal_triangles_added"] = static_cast<double>(cgal.triangles);
    state.counters["crossings_added"] = static_cast<double>(ourCrossings);
    state.counters["cgal_crossings_added"] = static_cast<double>(cgalCrossings);
    std::printf("%s, fastest of %d interleaved rounds: ours %.1f ms (1 thread), %d of %d holes, %lld crossings added; "
                "CGAL %.1f ms (%d thread(s)), %zu of %zu holes, %lld crossings added, %.1f ms with its conversion "
                "(ratio to that %.3f); ",
                name, kLayouts[state.range(0)].rounds, best.ours * 1e3, report.holesFilled, report.holesFound,
                static_cast<long long>(ourCrossings), best.anchor * 1e3, bench::fairingSolverThreads(), cgal.filled,
                cgal.holes, static_cast<long long>(cgalCrossings), cgalWithConversion * 1e3,
                best.ours / cgalWithConversion);
    bench::printRatioAgainstGoal(best.ratio(), kGoal);
    std::printf("\n");
}
BENCHMARK(BM_SurfaceHoleFillingAgainstCgal)
    ->DenseRange(0, kLayoutCount - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    std::printf("threads: ours 1 (on the calling thread), CGAL %d (Eigen's, in the fairing)\n",
                bench::fairingSolverThreads());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
