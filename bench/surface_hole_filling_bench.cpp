// Filling the 300 holes (20 pairs of them pinched together in one point) of a noisy closed
// scan of 129,600 triangles: our whole-surface hole filling against CGAL's
// triangulate_refine_and_fair_hole run over every border cycle of the same surface (its
// pinch points duplicated, so it sees the same loops ours splits them into). Both run on one
// thread; both times include finding the holes, ours also building its result polydata
// (CGAL changes its surface mesh in place; converting to and from it is not timed). Prints
// the times and their ratio, the holes filled, the triangles added and the crossing
// triangle pairs each side added to the surface.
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

#include <array>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <vector>

using namespace fendral;

namespace {

using bench::Kernel;
using bench::SurfaceMesh;

struct Fixture {
    Fixture()
    {
        auto scan = corpus::sphere(80.0, 181, 360);
        corpus::addScanNoise(scan, 0.3, 0.08, 17u);
        holed = corpus::punchHoles(scan, {260, 2, 20}, 23u);
        crossingsBefore = mesh::detectSelfIntersections(holed.mesh, {}).intersectingPairs;
    }
    corpus::PunchedHoles holed;
    std::int64_t crossingsBefore = 0;
    double ourSeconds = 0.0;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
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

vtkSmartPointer<vtkPolyData> meshToPolyData(const SurfaceMesh& mesh)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    std::vector<vtkIdType> index(mesh.number_of_vertices() + mesh.number_of_removed_vertices());
    for (SurfaceMesh::Vertex_index v : mesh.vertices()) {
        const Kernel::Point_3& p = mesh.point(v);
        index[v] = points->InsertNextPoint(p.x(), p.y(), p.z());
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (SurfaceMesh::Face_index f : mesh.faces()) {
        std::vector<vtkIdType> corners;
        for (SurfaceMesh::Vertex_index v : vertices_around_face(mesh.halfedge(f), mesh)) {
            corners.push_back(index[v]);
        }
        polys->InsertNextCell(static_cast<vtkIdType>(corners.size()), corners.data());
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetPolys(polys);
    return polyData;
}

void BM_OurSurfaceHoleFilling(benchmark::State& state)
{
    mesh::HoleFillReport report;
    std::int64_t crossingsAfter = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto filled = mesh::fillHoles(fixture().holed.mesh, {});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        fixture().ourSeconds = seconds;
        report = filled.value.report;
        crossingsAfter = mesh::detectSelfIntersections(filled.value.surface, {}).intersectingPairs;
    }
    state.counters["ours_threads"] = 1;
    state.counters["holes"] = report.holesFound;
    state.counters["filled"] = report.holesFilled;
    state.counters["triangles_added"] = static_cast<double>(report.trianglesAdded);
    state.counters["crossings_added"] = static_cast<double>(crossingsAfter - fixture().crossingsBefore);
}
BENCHMARK(BM_OurSurfaceHoleFilling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs after ours; ratio is CGAL's time over ours.
void BM_CgalTriangulateRefineAndFairHoles(benchmark::State& state)
{
    std::size_t holes = 0;
    std::size_t filled = 0;
    std::size_t triangles = 0;
    std::int64_t crossingsAfter = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        SurfaceMesh mesh = soupToMesh(fixture().holed.mesh);
        // Like ours, the time includes finding the holes.
        const auto start = std::chrono::steady_clock::now();
        const std::vector<SurfaceMesh::Halfedge_index> cycles = bench::extractBoundaryCycles(mesh);
        holes = cycles.size();
        filled = 0;
        triangles = 0;
        for (SurfaceMesh::Halfedge_index border : cycles) {
            std::vector<SurfaceMesh::Face_index> faces;
            std::vector<SurfaceMesh::Vertex_index> vertices;
            filled += bench::triangulateRefineAndFairHole(mesh, border, faces, vertices) ? 1 : 0;
            triangles += faces.size();
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        crossingsAfter = mesh::detectSelfIntersections(meshToPolyData(mesh), {}).intersectingPairs;
    }
    state.counters["cgal_threads"] = 1;
    state.counters["holes"] = static_cast<double>(holes);
    state.counters["filled"] = static_cast<double>(filled);
    state.counters["triangles_added"] = static_cast<double>(triangles);
    state.counters["crossings_added"] = static_cast<double>(crossingsAfter - fixture().crossingsBefore);
    state.counters["ratio_to_ours"] = fixture().ourSeconds > 0.0 ? seconds / fixture().ourSeconds : 0.0;
}
BENCHMARK(BM_CgalTriangulateRefineAndFairHoles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    std::printf("threads: ours 1, CGAL 1\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
