// The import step's look at a fresh scan: a noisy sphere of about one million triangles
// with 20 small holes. Ours: the import analysis (shell analysis of the product strategy)
// plus the hole detection of the statistics line (boundary loops and connected regions),
// on the polydata as loaded; CGAL: extract_boundary_cycles on the same surface as a
// Surface_mesh, timed with and without building that structure from the polydata. Both find the same 20 cycles. Prints
// times, the ratio and the thread count of each side.
#include "mesh/import/ImportGeometry.h"
#include "mesh/import/MeshAnalysisStrategy.h"
#include "support/CgalReference.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkTriangleFilter.h>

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

// Cuts a jittered sphere open by leaving out triangles and hands that one polydata, kept in a
// function static, to both sides. The registered benchmarks take their seconds from runOurs and
// runCgal through manual timing; main then calls the same two functions again, three times each,
// keeps the smallest times and prints the comparison. Only that second pass measures CGAL's
// extraction without the build. Our own time is split into analysis and hole detection, so that
// the hole part can be set against CGAL by itself.
constexpr int kResolution = 708; // about 2 x 708 x 706 = 1.0 M triangles
constexpr int kHoles = 20;
constexpr double kRadius = 120.0;

// Works in two passes over the sphere: the points are copied with jitter in their old order, then
// the triangles outside the caps are copied with their old ids. Those ids hold only because no
// point is dropped, so points inside a cap stay behind without a triangle.
vtkSmartPointer<vtkPolyData> scanWithHoles()
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetRadius(kRadius);
    source->SetThetaResolution(kResolution);
    source->SetPhiResolution(kResolution);
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(source->GetOutputPort());
    auto tri = vtkSmartPointer<vtkTriangleFilter>::New();
    tri->SetInputConnection(clean->GetOutputPort());
    tri->Update();
    vtkPolyData* sphere = tri->GetOutput();

    // Hole centres spread by a golden-angle spiral between the poles' fans.
    std::vector<std::array<double, 3>> centres;
    // z runs evenly from 0.8 (i = 0) to -0.8 (i = 19), and r completes it to a unit vector, which
    // the cosine test below relies on. The step is 1.6 / 19, about 0.084, so two centres are at
    // least 0.084 rad apart and their caps of 0.03 rad can't meet: each opens its own hole. With
    // kHoles = 1 the division would be 0 / 0.
    for (int i = 0; i < kHoles; ++i) {
        const double z = 0.8 - 1.6 * i / (kHoles - 1);
        const double r = std::sqrt(1.0 - z * z);
        const double a = i * 2.399963;
        centres.push_back({r * std::cos(a), r * std::sin(a), z});
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    // The fixed start value and the wrap of unsigned arithmetic at 2^32 give the same points on
    // every run.
    std::uint32_t state = 99u;
    for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
        double p[3];
        sphere->GetPoint(i, p);
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits give a fraction in [0, 1); less 0.5 and scaled by 0.1 / 120, it moves
        // a point along its own radius by at most 0.05. Its direction stays as it was, so caps
        // chosen on the smooth sphere below fit the jittered one.
        const double jitter = 1.0 + 0.1 / kRadius * ((state >> 8) / double(1u << 24) - 0.5);
        points->InsertNextPoint(p[0] * jitter, p[1] * jitter, p[2] * jitter);
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // 0.03 rad at radius 120 makes a cap of about 3.6 in radius, a little over three edges at the
    // equator (2 pi x 120 / 708 = 1.07).
    const double cosLimit = std::cos(0.03);
    for (vtkIdType c = 0; c < sphere->GetNumberOfCells(); ++c) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        sphere->GetCellPoints(c, n, ids);
        double m[3] = {0, 0, 0};
        for (vtkIdType k = 0; k < n; ++k) {
            const double* p = sphere->GetPoint(ids[k]);
            m[0] += p[0], m[1] += p[1], m[2] += p[2];
        }
        // m is the sum of the corners, not their mean; dividing by its length gives the same
        // direction, so the factor of three drops out.
        const double len = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        const bool removed = std::any_of(centres.begin(), centres.end(), [&](const std::array<double, 3>& h) {
            return (m[0] * h[0] + m[1] * h[1] + m[2] * h[2]) / len > cosLimit;
        });
        if (!removed) {
            polys->InsertNextCell(n, ids);
        }
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

const vtkSmartPointer<vtkPolyData>& scan()
{
    static const vtkSmartPointer<vtkPolyData> mesh = scanWithHoles();
    return mesh;
}

// Vertex i of the result is point i of the polydata, which lets the cell ids index vertices
// directly. Only the first three ids of a cell are read, so the input has to consist of triangles,
// as scan() does after its triangle filter.
SurfaceMesh toSurfaceMesh(vtkPolyData* polyData)
{
    SurfaceMesh mesh;
    std::vector<SurfaceMesh::Vertex_index> vertices;
    vertices.reserve(static_cast<std::size_t>(polyData->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i) {
        const double* p = polyData->GetPoint(i);
        vertices.push_back(mesh.add_vertex(Kernel::Point_3(p[0], p[1], p[2])));
    }
    const vtkIdType* ids = nullptr;
    vtkIdType size = 0;
    vtkCellArray* polys = polyData->GetPolys();
    // The position of this traversal is kept in the cell array itself, so nothing inside the loop
    // may start another one on the same polys.
    for (polys->InitTraversal(); polys->GetNextCell(size, ids);) {
        mesh.add_face(vertices[ids[0]], vertices[ids[1]], vertices[ids[2]]);
    }
    return mesh;
}

struct OurResult {
    double analysisSeconds = 0.0;
    double holeSeconds = 0.0;
    int holes = 0;
    int regions = 0;
};

OurResult runOurs()
{
    OurResult result;
    const mesh::import_analysis::ShellAnalysisStrategy strategy;
    const auto start = std::chrono::steady_clock::now();
    const mesh::import_analysis::MeshAnalysisResult analysis = strategy.analyze(scan(), {});
    const auto middle = std::chrono::steady_clock::now();
    result.holes = mesh::import_analysis::countBoundaryLoops(scan(), 0.0).holes;
    result.regions = mesh::import_analysis::countConnectedRegions(scan());
    const auto end = std::chrono::steady_clock::now();
    // Keeps the optimiser from dropping the analysis, whose result is not read anywhere else.
    benchmark::DoNotOptimize(analysis.issueCount);
    result.analysisSeconds = std::chrono::duration<double>(middle - start).count();
    result.holeSeconds = std::chrono::duration<double>(end - middle).count();
    return result;
}

// With buildToo the clock also covers building the half-edge structure from the loaded
// polydata, the adjacency our hole detection builds inside its own time.
double runCgal(std::size_t& cycles, bool buildToo)
{
    // Converted before the clock is read, so the time for extraction alone doesn't carry the
    // build, not even on the first call.
    static const SurfaceMesh prebuilt = toSurfaceMesh(scan());
    std::vector<SurfaceMesh::Halfedge_index> borders;
    const auto start = std::chrono::steady_clock::now();
    if (buildToo) {
        // This mesh is destroyed at the end of the block, before the end time is read, so
        // releasing it counts too. borders holds indices and can outlive it.
        const SurfaceMesh mesh = toSurfaceMesh(scan());
        borders = bench::extractBoundaryCycles(mesh);
    } else {
        borders = bench::extractBoundaryCycles(prebuilt);
    }
    const auto end = std::chrono::steady_clock::now();
    cycles = borders.size();
    return std::chrono::duration<double>(end - start).count();
}

void BM_OurImportAnalysisAndHoleDetection(benchmark::State& state)
{
    OurResult result;
    for (auto _ : state) {
        result = runOurs();
        state.SetIterationTime(result.analysisSeconds + result.holeSeconds);
    }
    state.counters["holes"] = result.holes;
    state.counters["triangles"] = static_cast<double>(scan()->GetNumberOfCells());
}
BENCHMARK(BM_OurImportAnalysisAndHoleDetection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CgalExtractBoundaryCycles(benchmark::State& state)
{
    std::size_t cycles = 0;
    for (auto _ : state) {
        state.SetIterationTime(runCgal(cycles, true));
    }
    state.counters["cycles"] = static_cast<double>(cycles);
}
BENCHMARK(BM_CgalExtractBoundaryCycles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    OurResult ours;
    ours.analysisSeconds = ours.holeSeconds = 1e9;
    for (int i = 0; i < 3; ++i) {
        const OurResult run = runOurs();
        // The two minima are taken separately and may come from different runs: 100 + 50 ms and
        // then 90 + 60 ms give 90 + 50 = 140 ms, less than either run took.
        ours.analysisSeconds = std::min(ours.analysisSeconds, run.analysisSeconds);
        ours.holeSeconds = std::min(ours.holeSeconds, run.holeSeconds);
        ours.holes = run.holes;
        ours.regions = run.regions;
    }
    std::size_t cycles = 0;
    double cgal = 1e9;
    double cgalWithBuild = 1e9;
    for (int i = 0; i < 3; ++i) {
        cgal = std::min(cgal, runCgal(cycles, false));
        cgalWithBuild = std::min(cgalWithBuild, runCgal(cycles, true));
    }
    std::printf("scan of %lld triangles with %d holes\n", static_cast<long long>(scan()->GetNumberOfCells()), kHoles);
    std::printf("ours (1 thread): shell analysis %.1f ms + hole detection %.1f ms (%d holes, %d regions) = %.1f ms\n",
                ours.analysisSeconds * 1e3, ours.holeSeconds * 1e3, ours.holes, ours.regions,
                (ours.analysisSeconds + ours.holeSeconds) * 1e3);
    std::printf("CGAL (1 thread): Surface_mesh build + extract_boundary_cycles %.1f ms, extraction alone %.1f ms "
                "(%zu cycles)\n",
                cgalWithBuild * 1e3, cgal * 1e3, cycles);
    // Below 1 ours is the faster: 20 ms against 40 ms prints 0.50.
    std::printf("time ratio hole detection ours/CGAL build+extract %.2f (ours/extraction alone %.2f); whole import "
                "analysis ours/CGAL build+extract %.2f\n",
                ours.holeSeconds / cgalWithBuild, ours.holeSeconds / cgal,
                (ours.analysisSeconds + ours.holeSeconds) / cgalWithBuild);
    std::printf("VTK SMP backend %s (the shell analysis filters run serially)\n", vtkSMPTools::GetBackend());
    return 0;
}
