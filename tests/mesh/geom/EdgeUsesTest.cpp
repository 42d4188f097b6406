#include "mesh/geom/EdgeUses.h"

#include "ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFeatureEdges.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::mesh::geom;

namespace {

using Segment = std::array<double, 6>;

// Every line as its two end positions, the smaller first, sorted: comparable across outputs
// whose points are numbered differently.
std::vector<Segment> segmentsOf(vtkPolyData* lines)
{
    std::vector<Segment> segments;
    const vtkIdType* ids = nullptr;
    vtkIdType count = 0;
    vtkCellArray* cells = lines->GetLines();
    if (!cells) {
        return segments;
    }
    for (cells->InitTraversal(); cells->GetNextCell(count, ids);) {
        EXPECT_EQ(count, 2);
        std::array<double, 3> a{};
        std::array<double, 3> b{};
        lines->GetPoint(ids[0], a.data());
        lines->GetPoint(ids[1], b.data());
        if (b < a) {
            std::swap(a, b);
        }
        segments.push_back({a[0], a[1], a[2], b[0], b[1], b[2]});
    }
    std::sort(segments.begin(), segments.end());
    return segments;
}

// The lines as they come, each in its own direction: the loop walkers read them in this order.
std::vector<Segment> orderedSegmentsOf(vtkPolyData* lines)
{
    std::vector<Segment> segments;
    const vtkIdType* ids = nullptr;
    vtkIdType count = 0;
    vtkCellArray* cells = lines->GetLines();
    if (!cells) {
        return segments;
    }
    for (cells->InitTraversal(); cells->GetNextCell(count, ids);) {
        std::array<double, 3> a{};
        std::array<double, 3> b{};
        lines->GetPoint(ids[0], a.data());
        lines->GetPoint(ids[count - 1], b.data());
        segments.push_back({a[0], a[1], a[2], b[0], b[1], b[2]});
    }
    return segments;
}

std::vector<std::array<double, 3>> pointsOf(vtkPolyData* lines)
{
    std::vector<std::array<double, 3>> points(static_cast<std::size_t>(lines->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < lines->GetNumberOfPoints(); ++i) {
        lines->GetPoint(i, points[static_cast<std::size_t>(i)].data());
    }
    return points;
}

vtkSmartPointer<vtkPolyData> featureEdgesOf(vtkPolyData* mesh, bool open, bool nonManifold)
{
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(mesh);
    edges->SetBoundaryEdges(open);
    edges->SetNonManifoldEdges(nonManifold);
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->ColoringOff();
    edges->Update();
    return edges->GetOutput();
}

// mesh with one extra triangle on the edge (a, b) of its first polygon: that edge is then
// used three times, and the fin's two other edges once each.
vtkSmartPointer<vtkPolyData> withFin(vtkPolyData* mesh)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(mesh);
    const vtkIdType* ids = nullptr;
    vtkIdType count = 0;
    result->GetPolys()->InitTraversal();
    result->GetPolys()->GetNextCell(count, ids);
    const vtkIdType a = ids[0];
    const vtkIdType b = ids[1];
    double p[3];
    result->GetPoint(a, p);
    const vtkIdType tip = result->GetPoints()->InsertNextPoint(p[0] + 3.0, p[1] + 3.0, p[2] + 3.0);
    const vtkIdType fin[3] = {a, b, tip};
    result->GetPolys()->InsertNextCell(3, fin);
    return result;
}

} // namespace

TEST(EdgeUses, ScanLikeMeshesGiveTheOpenAndNonManifoldEdgesVtkFindsOnThem)
{
    const corpus::PunchedHoles punched = corpus::punchHoles(corpus::sphere(40.0, 60, 90), {20, 1, 3}, 7u);
    ASSERT_GT(punched.pinchVertices, 0);
    struct Case {
        std::string what;
        vtkSmartPointer<vtkPolyData> mesh;
    };
    const std::vector<Case> cases = {
        {"closed sphere", corpus::sphere(30.0, 30, 48)},
        {"sphere with many small holes and pinch vertices", punched.mesh},
        {"leg scan with awkward holes and a folded triangle", corpus::legWithAwkwardHoles(3u).mesh},
        {"two shells, one of them open", corpus::twoShells(corpus::sphere(10.0, 12, 16), corpus::openDome(30, 8, 24))},
        {"slivers and needles", corpus::withSliversAndNeedles(corpus::sphere(20.0, 20, 32), 15, 5u)},
        {"open dome with a fin on its surface", withFin(corpus::openDome(25.0, 10, 32))},
        {"palm plate scan", corpus::scanLikePalmPlate(24, 40, 9u)},
        {"one dome twice over, its points not shared",
         corpus::twoShells(corpus::openDome(20, 6, 16), corpus::openDome(20, 6, 16))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vtkSmartPointer<vtkPolyData> open = featureEdgesOf(c.mesh, true, false);
        vtkSmartPointer<vtkPolyData> nonManifold = featureEdgesOf(c.mesh, false, true);
        const EdgeUseCounts counts = countEdgeUses(c.mesh);
        EXPECT_EQ(counts.openEdges, open->GetNumberOfLines());
        EXPECT_EQ(counts.nonManifoldEdges, nonManifold->GetNumberOfLines());
        EXPECT_EQ(segmentsOf(edgeLinesByUse(c.mesh, true, false)), segmentsOf(open));
        EXPECT_EQ(edgeLinesByUse(c.mesh, true, false)->GetNumberOfPoints(), open->GetNumberOfPoints());
        // The same order and direction of lines and points as VTK's filter.
        EXPECT_EQ(orderedSegmentsOf(edgeLinesByUse(c.mesh, true, false)), orderedSegmentsOf(open));
        EXPECT_EQ(pointsOf(edgeLinesByUse(c.mesh, true, false)), pointsOf(open));
        EXPECT_EQ(segmentsOf(edgeLinesByUse(c.mesh, false, true)), segmentsOf(nonManifold));
        EXPECT_EQ(segmentsOf(edgeLinesByUse(c.mesh, true, true)), segmentsOf(featureEdgesOf(c.mesh, true, true)));
    }
    EXPECT_EQ(countEdgeUses(cases[5].mesh).nonManifoldEdges, 1);
}

TEST(EdgeUses, FacesAndInputsThatAddNoEdge)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 5; ++i) {
        points->InsertNextPoint(i, i * i, 0.5 * i);
    }
    // A strip of three triangles is read like its triangles; a face with a repeated id and a
    // line add nothing.
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    auto strips = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType strip[5] = {0, 1, 2, 3, 4};
    strips->InsertNextCell(5, strip);
    mesh->SetStrips(strips);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType collapsed[3] = {0, 0, 4};
    polys->InsertNextCell(3, collapsed);
    mesh->SetPolys(polys);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType line[2] = {0, 4};
    lines->InsertNextCell(2, line);
    mesh->SetLines(lines);
    const EdgeUseCounts counts = countEdgeUses(mesh);
    EXPECT_EQ(counts.openEdges, 5); // 0-1, 1-3, 3-4, 4-2, 2-0
    EXPECT_EQ(counts.nonManifoldEdges, 0);
    vtkSmartPointer<vtkPolyData> rim = edgeLinesByUse(mesh, true, false);
    EXPECT_EQ(rim->GetNumberOfLines(), 5);
    EXPECT_EQ(rim->GetNumberOfPoints(), 5);

    for (vtkPolyData* nothing : {static_cast<vtkPolyData*>(nullptr), vtkPolyData::New()}) {
        EXPECT_EQ(countEdgeUses(nothing).openEdges, 0);
        EXPECT_EQ(countEdgeUses(nothing).nonManifoldEdges, 0);
        EXPECT_EQ(edgeLinesByUse(nothing, true, true)->GetNumberOfPoints(), 0);
        if (nothing) {
            nothing->Delete();
        }
    }
    EXPECT_EQ(edgeLinesByUse(corpus::sphere(5.0, 6, 8), true, true)->GetNumberOfLines(), 0);
}

// Polygons only, each face kept or refused as a whole, whether the cells store their ids in 64
// or in 32 bits: a triangle with a repeated corner, one with a corner past the points and a
// two-id polygon add nothing, a quad its four edges; a fourth triangle on one edge makes it
// non-manifold.
TEST(EdgeUses, RefusedPolygonsAddNoEdgeInEitherIdStorage)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 6; ++i) {
        points->InsertNextPoint(i, (i % 3) * 1.5, i * i * 0.25);
    }
    const std::vector<std::vector<vtkIdType>> faces = {
        {0, 1, 2},    {2, 1, 3}, // two triangles on edge 1-2
        {1, 2, 4}, // a third on it: non-manifold
        {3, 3, 4},    {0, 2, 9}, {4, 5}, // refused
        {2, 3, 4, 5}, // a quad
    };
    for (const bool storage32 : {false, true}) {
        SCOPED_TRACE(storage32 ? "32-bit ids" : "64-bit ids");
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        if (storage32) {
            polys->Use32BitStorage();
        } else {
            polys->Use64BitStorage();
        }
        for (const std::vector<vtkIdType>& face : faces) {
            polys->InsertNextCell(static_cast<vtkIdType>(face.size()), face.data());
        }
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->SetPoints(points);
        mesh->SetPolys(polys);
        const EdgeUseCounts counts = countEdgeUses(mesh);
        // Open: 0-1, 0-2, 1-3, 1-4, 2-4 and the quad's 3-4, 4-5, 5-2; 1-2 has three uses, 2-3
        // two (a triangle and the quad).
        EXPECT_EQ(counts.openEdges, 8);
        EXPECT_EQ(counts.nonManifoldEdges, 1);
    }
}

// Over a million points, where VTK's feature-edge filter throws std::bad_alloc.
TEST(EdgeUses, MillionPointShellsAreCounted)
{
    constexpr int kSegments = 1024;
    vtkSmartPointer<vtkPolyData> dome = corpus::openDome(500.0, 1000, kSegments);
    ASSERT_GT(dome->GetNumberOfPoints(), 1000000);
    const EdgeUseCounts domeCounts = countEdgeUses(dome);
    EXPECT_EQ(domeCounts.openEdges, kSegments);
    EXPECT_EQ(domeCounts.nonManifoldEdges, 0);
    vtkSmartPointer<vtkPolyData> rim = edgeLinesByUse(dome, true, true);
    EXPECT_EQ(rim->GetNumberOfLines(), kSegments);
    ASSERT_EQ(rim->GetNumberOfPoints(), kSegments);
    double bounds[6];
    rim->GetBounds(bounds);
    EXPECT_NEAR(bounds[4], 0.0, 1e-9);
    EXPECT_NEAR(bounds[5], 0.0, 1e-9);
    EXPECT_NEAR(bounds[1], 500.0, 1e-6);

    vtkSmartPointer<vtkPolyData> finned = withFin(corpus::sphere(500.0, 1001, kSegments));
    ASSERT_GT(finned->GetNumberOfPoints(), 1000000);
    const EdgeUseCounts finnedCounts = countEdgeUses(finned);
    EXPECT_EQ(finnedCounts.openEdges, 2);
    EXPECT_EQ(finnedCounts.nonManifoldEdges, 1);
    EXPECT_EQ(edgeLinesByUse(finned, false, true)->GetNumberOfLines(), 1);
}
