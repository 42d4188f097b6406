// Defeature of a long slot-like region on a noisy flat scan strip (1 mm grid, 40 mm wide),
// sized so that the hole it leaves has about 200, 1,000 and 5,000 border vertices, beside
// CGAL's triangulate_refine_and_fair_hole called directly on the same hole. Ours is timed
// whole: cutting the region out, the soup, its repair and orientation, the fill, the mapping
// back, the Taubin relaxation and the normals. CGAL's time is the fill alone on a surface mesh
// built beforehand. Both fair with continuity 1 (CGAL's default; the tool uses 2). Goal: ours
// at most 1.3 x CGAL's time. Both run on one thread; each is timed by the CPU time of its
// thread (the machine is shared, wall time swings with the load), the best of ten runs.
#include "BenchSurfaces.h"
#include "geometry/region/DefeatureFill.h"
#include "support/CgalReference.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace fendral;

namespace {

using bench::Kernel;
using bench::SurfaceMesh;

constexpr int kStripRows = 40;
constexpr int kSlotRows = 8;
// Slot lengths (mm) giving about 200, 1,000 and 5,000 border vertices.
constexpr int kSlotLengths[] = {92, 492, 2492};

// CPU seconds of the calling thread.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

struct Slot {
    vtkSmartPointer<vtkPolyData> scan;
    std::vector<vtkIdType> region;
    int borderVertices = 0;
    double ourSeconds = 0.0;
};

vtkSmartPointer<vtkPolyData> noisyStrip(int columns)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int j = 0; j <= kStripRows; ++j) {
        for (int i = 0; i <= columns; ++i) {
            const double noise = 0.05 * std::sin(12.9898 * i + 78.233 * j) * std::cos(3.7 * i - 1.3 * j);
            points->InsertNextPoint(i + 0.1 * std::sin(0.7 * j + i), j + 0.1 * std::cos(1.1 * i - j), noise);
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const auto id = [columns](int i, int j) { return static_cast<vtkIdType>(j * (columns + 1) + i); };
    for (int j = 0; j < kStripRows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const vtkIdType a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
            const vtkIdType t1[3] = {a, b, c};
            const vtkIdType t2[3] = {a, c, d};
            polys->InsertNextCell(3, t1);
            polys->InsertNextCell(3, t2);
        }
    }
    auto strip = vtkSmartPointer<vtkPolyData>::New();
    strip->SetPoints(points);
    strip->SetPolys(polys);
    return strip;
}

Slot& slot(int index)
{
    static std::vector<std::unique_ptr<Slot>> slots(std::size(kSlotLengths));
    auto& entry = slots[static_cast<std::size_t>(index)];
    if (!entry) {
        entry = std::make_unique<Slot>();
        const int length = kSlotLengths[index];
        const int columns = length + 24;
        entry->scan = noisyStrip(columns);
        const double centre[2] = {columns / 2.0, kStripRows / 2.0};
        auto ids = vtkSmartPointer<vtkIdList>::New();
        for (vtkIdType c = 0; c < entry->scan->GetNumberOfCells(); ++c) {
            entry->scan->GetCellPoints(c, ids);
            double m[2] = {0, 0};
            for (vtkIdType k = 0; k < 3; ++k) {
                m[0] += entry->scan->GetPoint(ids->GetId(k))[0] / 3.0;
                m[1] += entry->scan->GetPoint(ids->GetId(k))[1] / 3.0;
            }
            if (std::abs(m[0] - centre[0]) < length / 2.0 && std::abs(m[1] - centre[1]) < kSlotRows / 2.0)
                entry->region.push_back(c);
        }
    }
    return *entry;
}

// The scan without the region as CGAL's surface mesh, and the border of the slot's hole.
struct CgalHole {
    SurfaceMesh mesh;
    SurfaceMesh::Halfedge_index border;
    int borderVertices = 0;
};

CgalHole cgalHole(const Slot& s)
{
    std::vector<char> removed(static_cast<std::size_t>(s.scan->GetNumberOfCells()), 0);
    for (vtkIdType c : s.region)
        removed[static_cast<std::size_t>(c)] = 1;
    std::vector<Kernel::Point_3> points;
    for (vtkIdType i = 0; i < s.scan->GetNumberOfPoints(); ++i) {
        const double* p = s.scan->GetPoint(i);
        points.emplace_back(p[0], p[1], p[2]);
    }
    std::vector<std::array<std::size_t, 3>> faces;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < s.scan->GetNumberOfCells(); ++c) {
        if (removed[static_cast<std::size_t>(c)])
            continue;
        s.scan->GetCellPoints(c, ids);
        faces.push_back({static_cast<std::size_t>(ids->GetId(0)), static_cast<std::size_t>(ids->GetId(1)),
                         static_cast<std::size_t>(ids->GetId(2))});
    }
    CgalHole hole;
    hole.mesh = bench::soupToManifoldMesh(points, faces);
    // The slot's border is the shorter of the two (the strip's own edge runs around it).
    for (SurfaceMesh::Halfedge_index start : bench::extractBoundaryCycles(hole.mesh)) {
        int count = 0;
        SurfaceMesh::Halfedge_index h = start;
        do {
            ++count;
            h = hole.mesh.next(h);
        } while (h != start);
        if (hole.borderVertices == 0 || count < hole.borderVertices) {
            hole.border = start;
            hole.borderVertices = count;
        }
    }
    return hole;
}

void BM_OurDefeature(benchmark::State& state)
{
    Slot& s = slot(static_cast<int>(state.range(0)));
    vtkIdType cells = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        const geometry::region::DefeatureResult result = geometry::region::defeatureRegion(s.scan, s.region, 1);
        const double seconds = threadSeconds() - start;
        state.SetIterationTime(seconds);
        s.ourSeconds = s.ourSeconds > 0.0 ? std::min(s.ourSeconds, seconds) : seconds;
        cells = result.ok() ? result.value->GetNumberOfCells() : -1;
    }
    s.borderVertices = cgalHole(s).borderVertices;
    state.counters["ours_threads"] = 1;
    state.counters["border_vertices"] = s.borderVertices;
    state.counters["scan_cells"] = static_cast<double>(s.scan->GetNumberOfCells());
    state.counters["region_cells"] = static_cast<double>(s.region.size());
    state.counters["cells_after"] = static_cast<double>(cells);
}
BENCHMARK(BM_OurDefeature)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Runs after ours; ours_over_cgal is our best time over CGAL's best.
void BM_CgalTriangulateRefineAndFairHole(benchmark::State& state)
{
    Slot& s = slot(static_cast<int>(state.range(0)));
    double best = 0.0;
    std::size_t faces = 0;
    int borderVertices = 0;
    for (auto _ : state) {
        CgalHole hole = cgalHole(s);
        borderVertices = hole.borderVertices;
        std::vector<SurfaceMesh::Face_index> newFaces;
        std::vector<SurfaceMesh::Vertex_index> newVertices;
        const double start = threadSeconds();
        bench::triangulateRefineAndFairHole(hole.mesh, hole.border, newFaces, newVertices);
        const double seconds = threadSeconds() - start;
        state.SetIterationTime(seconds);
        best = best > 0.0 ? std::min(best, seconds) : seconds;
        faces = newFaces.size();
    }
    state.counters["cgal_threads"] = 1;
    state.counters["border_vertices"] = borderVertices;
    state.counters["faces_added"] = static_cast<double>(faces);
    state.counters["ours_over_cgal"] = best > 0.0 ? s.ourSeconds / best : 0.0;
}
BENCHMARK(BM_CgalTriangulateRefineAndFairHole)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    std::printf("threads: ours 1, CGAL 1\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
