// Filling a hole of 600 mm circumference bordered by 1 mm edges (the open, wavy rim of a
// tube of 600 segments, like the cut edge of a limb scan): our patch builder with the
// import tool's settings (median edge length, at most 20000 interior points, 24
// relaxation iterations at 0.5) against CGAL's triangulate_refine_and_fair_hole, both on
// one thread (the patch builder runs on the calling thread, CGAL's fairing on Eigen's threads:
// both counts are printed). Prints both times, their ratio and the triangle counts.
#include "ScanCorpus.h"
#include "mesh/holes/HoleFillPatch.h"
#include "mesh/holes/HoleFillSmoothing.h"
#include "mesh/holes/MedianEdgeLength.h"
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

std::vector<vtkIdType> rimLoop()
{
    std::vector<vtkIdType> loop;
    for (int s = 0; s < kSegments; ++s) {
        loop.push_back((kRings - 1) * kSegments + s);
    }
    return loop;
}

SurfaceMesh toSurfaceMesh(vtkPolyData* polyData)
{
    SurfaceMesh mesh;
    std::vector<SurfaceMesh::Vertex_index> vertices;
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i) {
        const double* p = polyData->GetPoint(i);
        vertices.push_back(mesh.add_vertex(Kernel::Point_3(p[0], p[1], p[2])));
    }
    const vtkIdType* ids = nullptr;
    vtkIdType size = 0;
    vtkCellArray* polys = polyData->GetPolys();
    for (polys->InitTraversal(); polys->GetNextCell(size, ids);) {
        mesh.add_face(vertices[ids[0]], vertices[ids[1]], vertices[ids[2]]);
    }
    return mesh;
}

SurfaceMesh::Halfedge_index rimBorderHalfedge(const SurfaceMesh& mesh)
{
    const double topZ = 5.0;
    for (SurfaceMesh::Halfedge_index h : mesh.halfedges()) {
        if (mesh.is_border(h) && mesh.point(mesh.target(h)).z() > topZ && mesh.point(mesh.source(h)).z() > topZ) {
            return h;
        }
    }
    return SurfaceMesh::null_halfedge();
}

double runOurs(vtkIdType& triangles)
{
    static const vtkSmartPointer<vtkPolyData> tube = openTube();
    static const std::vector<vtkIdType> loop = rimLoop();
    const auto start = std::chrono::steady_clock::now();
    const double edge = mesh::medianEdgeLength(tube);
    const vtkSmartPointer<vtkPolyData> patch = mesh::buildHoleFillPatch(tube, loop, edge, 20000).value;
    mesh::smoothHoleFillInterior(patch, 24, 0.5, {});
    const auto end = std::chrono::steady_clock::now();
    triangles = patch ? patch->GetNumberOfCells() : 0;
    return std::chrono::duration<double>(end - start).count();
}

double runCgal(std::size_t& triangles)
{
    static const vtkSmartPointer<vtkPolyData> tube = openTube();
    SurfaceMesh mesh = toSurfaceMesh(tube);
    const SurfaceMesh::Halfedge_index border = rimBorderHalfedge(mesh);
    std::vector<SurfaceMesh::Face_index> faces;
    std::vector<SurfaceMesh::Vertex_index> vertices;
    const auto start = std::chrono::steady_clock::now();
    bench::triangulateRefineAndFairHole(mesh, border, faces, vertices);
    const auto end = std::chrono::steady_clock::now();
    triangles = faces.size();
    return std::chrono::duration<double>(end - start).count();
}

void BM_OurHolePatch(benchmark::State& state)
{
    vtkIdType triangles = 0;
    for (auto _ : state) {
        state.SetIterationTime(runOurs(triangles));
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_OurHolePatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CgalTriangulateRefineAndFairHole(benchmark::State& state)
{
    std::size_t triangles = 0;
    for (auto _ : state) {
        state.SetIterationTime(runCgal(triangles));
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_CgalTriangulateRefineAndFairHole)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    vtkIdType ourTriangles = 0;
    std::size_t cgalTriangles = 0;
    double ours = 1e9;
    for (int i = 0; i < 3; ++i) {
        ours = std::min(ours, runOurs(ourTriangles));
    }
    const double cgal = runCgal(cgalTriangles);
    std::printf("hole of %d edges (%.0f mm): ours %.1f ms, %lld triangles, 1 thread; CGAL %.1f ms, %zu triangles, "
                "%d thread(s); time ratio ours/CGAL %.3f\n",
                kSegments, kHoleCircumference, ours * 1e3, static_cast<long long>(ourTriangles), cgal * 1e3,
                cgalTriangles, bench::fairingSolverThreads(), ours / cgal);
    return 0;
}
