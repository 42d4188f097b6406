// Filling a hole of 600 mm circumference bordered by 1 mm edges (the open, wavy rim of a
// tube of 600 segments, like the cut edge of a limb scan), the whole fill on both sides: our
// whole-surface hole filling with the import tool's settings (median edge length, at most
// 20000 interior points, 24 relaxation iterations at 0.5), asked to close the rim loop only,
// from finding the loops to its result polydata, against CGAL's extract_boundary_cycles and
// triangulate_refine_and_fair_hole on the rim's cycle (CGAL fills its surface mesh in place;
// the conversion to it is not timed, and is timed in a second ratio with the conversion back
// to polydata). Both on one thread: our filling runs on the calling thread, CGAL's fairing on
// Eigen's threads (both counts printed). The sides run in turns in one process, ours first
// in every other round, and the fastest of several rounds of each is compared. Goal: ours at
// most 1.5 x CGAL's time.
#include "BenchStatistics.h"
#include "ScanCorpus.h"
#include "mesh/holes/HoleFilling.h"
#include "support/CgalReference.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

using namespace fendral;

namespace {

using bench::Kernel;
using bench::SurfaceMesh;

constexpr int kSegments = 600;
constexpr int kRings = 11;
constexpr double kHoleCircumference = 600.0;

double rimHeight(double angle)
{
    return 10.0 + 3.0 * std::sin(2.0 * angle);
}

// Rings from z = 0 up to the wavy rim; the top ring is the hole to fill.
vtkSmartPointer<vtkPolyData> openTube()
{
    const double radius = kHoleCircumference / (2.0 * M_PI);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int ring = 0; ring < kRings; ++ring) {
        for (int s = 0; s < kSegments; ++s) {
            const double angle = 2.0 * M_PI * s / kSegments;
            const double z = rimHeight(angle) * ring / (kRings - 1);
            points->InsertNextPoint(radius * std::cos(angle), radius * std::sin(angle), z);
        }
    }
    return corpus::stitchedTube(points, kSegments);
}

const vtkSmartPointer<vtkPolyData>& tube()
{
    static const vtkSmartPointer<vtkPolyData> made = openTube();
    return made;
}

constexpr int kRounds = 5;
constexpr double kGoal = 1.5;

struct Filled {
    vtkIdType ourTriangles = 0;
    std::size_t cgalTriangles = 0;
};

// The rim at the top of the tube: its points are the last ring's.
bool isRimLoop(const std::vector<vtkIdType>& loop)
{
    return !loop.empty() && loop.front() >= static_cast<vtkIdType>((kRings - 1) * kSegments);
}

double runOurs(Filled& filled)
{
    mesh::HoleFillSettings settings;
    settings.fillLoop = isRimLoop;
    mesh::HoleFillOutcome outcome;
    const double seconds = bench::secondsOf([&] { outcome = mesh::fillHoles(tube(), settings).value; });
    filled.ourTriangles = outcome.report.trianglesAdded;
    return seconds;
}

// The whole fill on CGAL's side; withConversion also times the conversion of the tube to its
// surface mesh and of the filled mesh back to polydata.
double runCgal(Filled& filled, bool withConversion)
{
    SurfaceMesh mesh;
    vtkSmartPointer<vtkPolyData> back;
    const auto convertIn = [&] { mesh = bench::toSurfaceMesh(tube()); };
    if (!withConversion) {
        convertIn();
    }
    return bench::secondsOf([&] {
        if (withConversion) {
            convertIn();
        }
        SurfaceMesh::Halfedge_index border = SurfaceMesh::null_halfedge();
        for (SurfaceMesh::Halfedge_index cycle : bench::extractBoundaryCycles(mesh)) {
            // The bottom ring lies at z = 0, the rim at 7 mm and above.
            if (mesh.point(mesh.target(cycle)).z() > 5.0) {
                border = cycle;
            }
        }
        std::vector<SurfaceMesh::Face_index> faces;
        std::vector<SurfaceMesh::Vertex_index> vertices;
        bench::triangulateRefineAndFairHole(mesh, border, faces, vertices);
        filled.cgalTriangles = faces.size();
        if (withConversion) {
            back = bench::toPolyData(mesh);
        }
    });
}

void BM_HoleFillAgainstCgal(benchmark::State& state)
{
    const bool withConversion = state.range(0) == 1;
    Filled filled;
    bench::PairedBest best;
    for (auto _ : state) {
        best = bench::interleavedBest(
            kRounds, [&] { return runOurs(filled); }, [&] { return runCgal(filled, withConversion); });
        state.SetIterationTime(best.ours);
    }
    state.SetLabel(withConversion ? "CGAL with its conversion in and out" : "CGAL's fill alone");
    state.counters["ours_ms"] = best.ours * 1e3;
    state.counters["cgal_ms"] = best.anchor * 1e3;
    state.counters["ratio"] = best.ratio();
    state.counters["goal"] = kGoal;
    state.counters["ours_threads"] = 1;
    state.counters["cgal_threads"] = bench::fairingSolverThreads();
    state.counters["ours_triangles"] = static_cast<double>(filled.ourTriangles);
    state.counters["cgal_triangles"] = static_cast<double>(filled.cgalTriangles);
    std::printf("hole of %d edges (%.0f mm), fastest of %d interleaved rounds: ours %.1f ms, %lld triangles, 1 thread; "
                "CGAL%s %.1f ms, %zu triangles, %d thread(s); ",
                kSegments, kHoleCircumference, kRounds, best.ours * 1e3, static_cast<long long>(filled.ourTriangles),
                withConversion ? " with its conversion" : "", best.anchor * 1e3, filled.cgalTriangles,
                bench::fairingSolverThreads());
    bench::printRatioAgainstGoal(best.ratio(), kGoal);
    std::printf("\n");
}
BENCHMARK(BM_HoleFillAgainstCgal)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
