/*
 * Checks the edge counts, volumes, centroid and trimline wall of surfaces against closed formulas,
 * the corpus helpers' own figures and VTK's edge filter. Local helpers cut, move and build the
 * small meshes; the tests pass these to the measuring functions and also try reversed winding,
 * holes, stray cells, and empty or missing input. Zero and -1 have separate meanings throughout:
 * zero open edges is a real finding, while -1 says that nothing could be measured. Volumes come in
 * cubic millimetres or cubic centimetres depending on the function, which is why factors of 1000
 * appear in the expected values.
 */
#include "geometry/helmet/ShellSolidMeasures.h"

#include "HelmetSurfaceTestMeshes.h"
#include "ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::helmet::shell;

namespace {

constexpr double kShellPi = 3.14159265358979323846;

// The triangles of the mesh whose three corners all have z >= 0 (points kept as they are).
vtkSmartPointer<vtkPolyData> shellMeasuresUpperHalf(vtkPolyData* mesh)
{
    // Only the cell list is new; the result shares the point object with the input. Points of the
    // lower half stay in it unused, and moving the points of one mesh would move the other.
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        bool upper = true;
        for (vtkIdType j = 0; j < ids->GetNumberOfIds(); ++j) {
            // The equator of a computed sphere may lie a rounding error below zero. Without the
            // small allowance the whole band of triangles above it could be dropped and the half
            // would come out too small.
            upper = upper && mesh->GetPoint(ids->GetId(j))[2] >= -1e-9;
        }
        if (upper) {
            polys->InsertNextCell(ids);
        }
    }
    auto half = vtkSmartPointer<vtkPolyData>::New();
    half->SetPoints(mesh->GetPoints());
    half->SetPolys(polys);
    return half;
}

// Returns a deep copy that does not depend on the filter, and leaves the input where it was.
vtkSmartPointer<vtkPolyData> shellMeasuresMoved(vtkPolyData* mesh, double x, double y, double z)
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Translate(x, y, z);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(mesh);
    filter->SetTransform(transform);
    filter->Update();
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(filter->GetOutput());
    return copy;
}

// A closed tube wall between an inner cylinder of radius 50 and an outer one whose radius is
// 50 + walls[k] in column k, from z = 0 to 40, with the base (inner) and offset (outer) point
// sets as partner surfaces.
struct ShellMeasuresTube {
    vtkSmartPointer<vtkPolyData> solid;
    vtkSmartPointer<vtkPolyData> base;
    vtkSmartPointer<vtkPolyData> offset;
    int segments = 0;
};

// Needs at least one ring, as the height is divided by it. The solid holds the n inner points
// first and the n outer points after them, so inner id i faces outer id n + i. With 8 columns and
// 4 rings n is 40, and inner point 16 faces point 56.
ShellMeasuresTube shellMeasuresTube(const std::vector<double>& walls, int rings)
{
    const int segments = static_cast<int>(walls.size());
    auto inner = vtkSmartPointer<vtkPoints>::New();
    auto outer = vtkSmartPointer<vtkPoints>::New();
    auto all = vtkSmartPointer<vtkPoints>::New();
    for (int r = 0; r <= rings; ++r) {
        const double z = 40.0 * r / rings;
        for (int k = 0; k < segments; ++k) {
            const double a = 2.0 * kShellPi * k / segments;
            inner->InsertNextPoint(50.0 * std::cos(a), 50.0 * std::sin(a), z);
            const double R = 50.0 + walls[static_cast<std::size_t>(k)];
            outer->InsertNextPoint(R * std::cos(a), R * std::sin(a), z);
        }
    }
    const vtkIdType n = inner->GetNumberOfPoints();
    for (vtkIdType i = 0; i < n; ++i) {
        all->InsertNextPoint(inner->GetPoint(i));
    }
    for (vtkIdType i = 0; i < n; ++i) {
        all->InsertNextPoint(outer->GetPoint(i));
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // The column wraps round, so the last one joins the first and the tube closes without doubled
    // points.
    const auto id = [segments](int r, int k) { return static_cast<vtkIdType>(r * segments + (k % segments)); };
    const auto quad = [&polys](vtkIdType a, vtkIdType b, vtkIdType c, vtkIdType d) {
        const vtkIdType t1[3] = {a, b, c};
        const vtkIdType t2[3] = {a, c, d};
        polys->InsertNextCell(3, t1);
        polys->InsertNextCell(3, t2);
    };
    for (int k = 0; k < segments; ++k) {
        for (int r = 0; r < rings; ++r) {
            // The corner order turns the faces out of the wall material: the inner side faces the
            // axis, the outer side faces away from it.
            quad(id(r, k), id(r + 1, k), id(r + 1, k + 1), id(r, k + 1));
            quad(n + id(r, k), n + id(r, k + 1), n + id(r + 1, k + 1), n + id(r + 1, k));
        }
        // The two end rings join inner and outer wall, bottom facing down and top facing up.
        // Without them the solid would have four open rims.
        quad(id(0, k), id(0, k + 1), n + id(0, k + 1), n + id(0, k));
        quad(id(rings, k), n + id(rings, k), n + id(rings, k + 1), id(rings, k + 1));
    }
    ShellMeasuresTube tube;
    tube.segments = segments;
    tube.solid = vtkSmartPointer<vtkPolyData>::New();
    tube.solid->SetPoints(all);
    tube.solid->SetPolys(polys);
    tube.base = vtkSmartPointer<vtkPolyData>::New();
    tube.base->SetPoints(inner);
    tube.offset = vtkSmartPointer<vtkPolyData>::New();
    tube.offset->SetPoints(outer);
    return tube;
}

} // namespace

TEST(HelmetShellSolidMeasures, ClosedSphereIsWatertightWithItsVolumeInEitherWinding)
{
    auto sphere = corpus::sphere(60.0, 32, 64);
    // The facets lie inside the ball, so the tight checks compare with the polyhedron's own
    // volume. The formula for the ball serves only as a rough check at the end.
    const double polyhedronVolume = corpus::enclosedVolume(sphere);
    for (const bool reversed : {false, true}) {
        auto mesh = reversed ? test::reversedWinding(sphere) : sphere;
        EXPECT_TRUE(isWatertightSurface(mesh));
        EXPECT_TRUE(isManifoldSurface(mesh));
        EXPECT_EQ(countFeatureEdges(mesh, FeatureEdgeKind::Boundary), 0);
        // The volume must be positive for both windings, so the caller need not orient the surface
        // first.
        EXPECT_NEAR(closedVolumeMm3(mesh), polyhedronVolume, 1e-6 * polyhedronVolume) << reversed;
        EXPECT_NEAR(filledVolumeCc(mesh), polyhedronVolume / 1000.0, 1e-6 * polyhedronVolume);
    }
    // The polyhedron is within a percent of the ball.
    EXPECT_NEAR(polyhedronVolume, 4.0 / 3.0 * kShellPi * 60.0 * 60.0 * 60.0, 0.01 * polyhedronVolume);
}

TEST(HelmetShellSolidMeasures, OpenHemisphereCountsItsRimAndFillsToHalfTheBall)
{
    auto sphere = corpus::sphere(60.0, 32, 64);
    auto half = shellMeasuresUpperHalf(sphere);
    // The sphere has 64 points around, and the cut runs along its equator, so the rim has 64
    // edges.
    EXPECT_EQ(countFeatureEdges(half, FeatureEdgeKind::Boundary), 64);
    EXPECT_EQ(countFeatureEdges(half, FeatureEdgeKind::NonManifold), 0);
    EXPECT_FALSE(isWatertightSurface(half));
    // A rim edge has one triangle, which breaks watertightness but not manifoldness. The two
    // answers must stay independent.
    EXPECT_TRUE(isManifoldSurface(half));
    // Dividing by 2000 takes half the volume and turns cubic mm into cc in one step.
    EXPECT_NEAR(filledVolumeCc(half), corpus::enclosedVolume(sphere) / 2000.0, 1e-3);
}

TEST(HelmetShellSolidMeasures, EmptyAndMissingSurfacesGiveNeutralValues)
{
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    for (vtkPolyData* surface : {static_cast<vtkPolyData*>(nullptr), empty.GetPointer()}) {
        EXPECT_EQ(countFeatureEdges(surface, FeatureEdgeKind::Boundary), -1);
        EXPECT_EQ(countFeatureEdges(surface, FeatureEdgeKind::NonManifold), -1);
        EXPECT_FALSE(isWatertightSurface(surface));
        EXPECT_FALSE(isManifoldSurface(surface));
        EXPECT_EQ(closedVolumeMm3(surface), 0.0);
        EXPECT_EQ(filledVolumeCc(surface), 0.0);
        // Preset to a value that the function should never leave, so the check below shows that
        // the output is written on the failing path too.
        int open = 5;
        EXPECT_EQ(planeClosedVolumeCc(surface, {0, 0, 0}, {0, 0, 1}, open), 0.0);
        EXPECT_EQ(open, -1);
    }
}

TEST(HelmetShellSolidMeasures, PlaneCappedVolume)
{
    auto sphere = corpus::sphere(60.0, 32, 64);
    const double full = corpus::enclosedVolume(sphere) / 1000.0;
    int open = -5;
    // The normal has length 5 on purpose of the check that only its direction matters.
    EXPECT_NEAR(planeClosedVolumeCc(sphere, {0, 0, 0}, {0, 0, 5}, open), full / 2.0, 1e-3 * full);
    EXPECT_EQ(open, 0);
    open = -5;
    // Below z = 30: the ball less a cap of height 30.
    const double belowCc = (4.0 / 3.0 * kShellPi * 216000.0 - kShellPi * 900.0 * 150.0 / 3.0) / 1000.0;
    // The normal points to the side that is kept: with -z the part below the plane is measured.
    EXPECT_NEAR(planeClosedVolumeCc(sphere, {0, 0, 30}, {0, 0, -1}, open), belowCc, 0.015 * belowCc);
    EXPECT_EQ(open, 0);

    open = 5;
    // A zero normal defines no plane and is reported as -1. The plane above the sphere is valid
    // and merely keeps nothing, hence volume 0 with no open edges.
    EXPECT_EQ(planeClosedVolumeCc(sphere, {0, 0, 0}, {0, 0, 0}, open), 0.0);
    EXPECT_EQ(open, -1);
    open = 5;
    EXPECT_EQ(planeClosedVolumeCc(sphere, {0, 0, 100}, {0, 0, 1}, open), 0.0) << "nothing above the plane";
    EXPECT_EQ(open, 0);
}

TEST(HelmetShellSolidMeasures, ScanLikeShellsAreJudgedByTheirEdges)
{
    auto head = corpus::ellipsoid(75.0, 95.0, 80.0, 40, 80);
    corpus::addScanNoise(head, 0.3, 0.4, 3);
    auto slivered = corpus::withSliversAndNeedles(head, 40, 5);
    EXPECT_TRUE(isWatertightSurface(slivered));
    EXPECT_TRUE(isManifoldSurface(slivered));
    const double volume = corpus::enclosedVolume(slivered);
    EXPECT_NEAR(closedVolumeMm3(test::reversedWinding(slivered)), volume, 1e-6 * volume);

    corpus::HoleLayout layout;
    layout.holeCount = 9;
    layout.pinchCount = 2;
    auto punched = corpus::punchHoles(head, layout, 13);
    const corpus::EdgeCounts edges = corpus::countEdges(punched.mesh);
    // The expected number comes from a separate count in the corpus helpers, so the function is
    // not compared with itself.
    EXPECT_EQ(countFeatureEdges(punched.mesh, FeatureEdgeKind::Boundary), edges.boundary);
    EXPECT_FALSE(isWatertightSurface(punched.mesh));
    // Filling the small holes gives back nearly the head's volume.
    EXPECT_NEAR(filledVolumeCc(punched.mesh), corpus::enclosedVolume(head) / 1000.0,
                0.01 * corpus::enclosedVolume(head) / 1000.0);

    // Two shells, one wound inward: each counts with its own volume.
    auto inner = shellMeasuresMoved(test::reversedWinding(corpus::sphere(20.0, 16, 32)), 200.0, 0.0, 0.0);
    auto both = corpus::twoShells(head, inner);
    EXPECT_NEAR(closedVolumeMm3(both), corpus::enclosedVolume(head) - corpus::enclosedVolume(inner),
                1e-6 * corpus::enclosedVolume(head));
}

namespace {

// VTK's own count of the edges of one kind, for the small meshes it still handles.
std::int32_t vtkFeatureEdgeCount(vtkPolyData* surface, FeatureEdgeKind kind)
{
    vtkNew<vtkFeatureEdges> edges;
    edges->SetInputData(surface);
    // Sharp-angle and manifold edges have to be off, or they would be added to the output. Each
    // remaining output cell is one edge, so the cell count is the edge count.
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->SetBoundaryEdges(kind == FeatureEdgeKind::Boundary);
    edges->SetNonManifoldEdges(kind == FeatureEdgeKind::NonManifold);
    edges->ColoringOff();
    edges->Update();
    return static_cast<std::int32_t>(edges->GetOutput()->GetNumberOfCells());
}

// The head with a fin of three triangles on one of its edges, the shared edge used four
// times, and a loose quad and a triangle strip beside it.
vtkSmartPointer<vtkPolyData> headWithFinQuadAndStrip(vtkPolyData* head)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(head);
    vtkPoints* points = mesh->GetPoints();
    vtkIdType size = 0;
    const vtkIdType* first = nullptr;
    mesh->GetCellPoints(0, size, first);
    // The ids are copied out before any cell is added, because first may point into the cell
    // array, which can move when it grows.
    const vtkIdType a = first[0];
    const vtkIdType b = first[1];
    // Two triangles are added on the edge a-b, on top of those the head already has there. Each
    // has its own tip and so brings two edges used once, four boundary edges in all.
    for (int k = 0; k < 2; ++k) {
        const vtkIdType tip = points->InsertNextPoint(200.0 + k, 0.0, 0.0);
        const vtkIdType fin[3] = {a, b, tip};
        mesh->GetPolys()->InsertNextCell(3, fin);
    }
    const vtkIdType q0 = points->InsertNextPoint(300, 0, 0);
    const vtkIdType q1 = points->InsertNextPoint(310, 0, 0);
    const vtkIdType q2 = points->InsertNextPoint(310, 10, 0);
    const vtkIdType q3 = points->InsertNextPoint(300, 10, 0);
    const vtkIdType quad[4] = {q0, q1, q2, q3};
    mesh->GetPolys()->InsertNextCell(4, quad);
    auto strips = vtkSmartPointer<vtkCellArray>::New();
    std::vector<vtkIdType> strip;
    for (int k = 0; k < 6; ++k) {
        // The points zigzag between y = 0 and y = 10: 400, 400, 405, 405, 410, 410 along x. Six
        // points make four triangles whose three inner edges are shared, which leaves a rim of
        // six.
        strip.push_back(points->InsertNextPoint(400.0 + 5 * (k / 2), 10.0 * (k % 2), 0.0));
    }
    strips->InsertNextCell(static_cast<vtkIdType>(strip.size()), strip.data());
    mesh->SetStrips(strips);
    return mesh;
}

} // namespace

// Our edge counts are VTK's, on scan-like surfaces: holes, pinches, slivers and needles,
// several shells, a fin on a shared edge, quads and strips.
TEST(HelmetShellSolidMeasures, EdgeCountsAreThoseOfVtksFeatureEdges)
{
    auto head = corpus::ellipsoid(75.0, 95.0, 80.0, 40, 80);
    corpus::addScanNoise(head, 0.3, 0.4, 7);
    corpus::HoleLayout layout;
    layout.holeCount = 9;
    layout.pinchCount = 2;
    const auto punched = corpus::punchHoles(head, layout, 17);
    const std::vector<std::pair<const char*, vtkSmartPointer<vtkPolyData>>> surfaces = {
        {"noisy head", head},
        {"holes and pinches", punched.mesh},
        {"slivers and needles", corpus::withSliversAndNeedles(punched.mesh, 40, 5)},
        {"open half", shellMeasuresUpperHalf(corpus::sphere(30.0, 24, 48))},
        {"two shells", corpus::twoShells(punched.mesh, shellMeasuresMoved(corpus::sphere(20.0, 16, 32), 250, 0, 0))},
        {"fin, quad and strip", headWithFinQuadAndStrip(punched.mesh)},
    };
    for (const auto& [name, surface] : surfaces) {
        for (const FeatureEdgeKind kind : {FeatureEdgeKind::Boundary, FeatureEdgeKind::NonManifold}) {
            EXPECT_EQ(countFeatureEdges(surface, kind), vtkFeatureEdgeCount(surface, kind))
                << name << (kind == FeatureEdgeKind::Boundary ? ", boundary" : ", non-manifold");
        }
    }
    // Makes sure the comparison above was not merely zero against zero. These checks rely on the
    // order of the list: entry 1 is the punched head and the last entry is the same head with the
    // additions.
    EXPECT_GT(countFeatureEdges(surfaces[1].second, FeatureEdgeKind::Boundary), 0);
    EXPECT_EQ(countFeatureEdges(surfaces.back().second, FeatureEdgeKind::NonManifold), 1) << "the fin's edge";
    // The additions bring 4 + 4 + 6 = 14 boundary edges. The edge under the fin adds none, as it
    // is used more than twice.
    EXPECT_EQ(countFeatureEdges(surfaces.back().second, FeatureEdgeKind::Boundary),
              countFeatureEdges(surfaces[1].second, FeatureEdgeKind::Boundary) + 4 + 4 + 6)
        << "two fin triangles' outer edges, the quad's four, the strip's rim of six";
}

namespace {

// A copy of the surface with a line along two of its points and a vertex at a third, as a
// cut or a cleaning pass leaves them beside the triangles.
vtkSmartPointer<vtkPolyData> withLineAndVertex(vtkPolyData* surface)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(surface);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType line[2] = {0, 1};
    lines->InsertNextCell(2, line);
    mesh->SetLines(lines);
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType vertex[1] = {2};
    verts->InsertNextCell(1, vertex);
    mesh->SetVerts(verts);
    return mesh;
}

} // namespace

// Lines and vertices beside the triangles enclose nothing: every volume is that of the
// triangles alone, and VTK has nothing to warn about.
TEST(HelmetShellSolidMeasures, LinesAndVerticesBesideTheTrianglesLeaveTheVolumesAsTheyAre)
{
    auto ball = corpus::sphere(30.0, 24, 48);
    corpus::addScanNoise(ball, 0.2, 0.1, 9);
    const double ballVolume = corpus::enclosedVolume(ball);
    auto half = shellMeasuresUpperHalf(ball);
    // The noise makes the rim of the half uneven, so its volume is not exactly half the ball's.
    // The result for the plain half serves as the reference instead.
    const double halfFilled = filledVolumeCc(half);
    int open = -1;
    const double capped = planeClosedVolumeCc(ball, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, open);
    ASSERT_GT(halfFilled, 0.0);
    ASSERT_EQ(open, 0);

    EXPECT_NEAR(closedVolumeMm3(withLineAndVertex(ball)), ballVolume, 1e-6 * ballVolume);
    EXPECT_NEAR(filledVolumeCc(withLineAndVertex(ball)), ballVolume / 1000.0, 1e-6 * ballVolume / 1000.0);
    // Far tighter than a geometric tolerance, since the same triangles go through the same
    // calculation and only rounding may differ.
    EXPECT_NEAR(filledVolumeCc(withLineAndVertex(half)), halfFilled, 1e-9 * halfFilled);
    EXPECT_NEAR(planeClosedVolumeCc(withLineAndVertex(ball), {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, open), capped,
                1e-9 * capped);
    EXPECT_EQ(open, 0);
}

TEST(HelmetShellSolidMeasures, CentroidIsAreaWeightedOrTheBoxCentre)
{
    auto sphere = shellMeasuresMoved(corpus::sphere(30.0, 16, 32), 10.0, -20.0, 5.0);
    const auto centroid = surfaceCentroid(sphere);
    EXPECT_NEAR(centroid[0], 10.0, 1e-9);
    EXPECT_NEAR(centroid[1], -20.0, 1e-9);
    EXPECT_NEAR(centroid[2], 5.0, 1e-9);

    // A big triangle and a small one far away: the centroid follows the area.
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(3, 0, 0);
    points->InsertNextPoint(0, 3, 0);
    points->InsertNextPoint(100, 0, 0);
    points->InsertNextPoint(103, 0, 0);
    points->InsertNextPoint(100, 1, 0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType big[3] = {0, 1, 2};
    const vtkIdType small[3] = {3, 4, 5};
    polys->InsertNextCell(3, big);
    polys->InsertNextCell(3, small);
    auto two = vtkSmartPointer<vtkPolyData>::New();
    two->SetPoints(points);
    two->SetPolys(polys);
    const auto weighted = surfaceCentroid(two);
    // The areas are 4.5 and 1.5 and the triangle centres lie at x = 1 and x = 101, which gives 156
    // / 6 = 26. A plain mean of the two centres would give 51.
    EXPECT_NEAR(weighted[0], (4.5 * 1.0 + 1.5 * 101.0) / 6.0, 1e-9);

    // Only degenerate triangles: the bounding-box centre.
    auto flatPoints = vtkSmartPointer<vtkPoints>::New();
    flatPoints->InsertNextPoint(0, 0, 0);
    flatPoints->InsertNextPoint(4, 0, 0);
    flatPoints->InsertNextPoint(10, 0, 6);
    auto line = vtkSmartPointer<vtkCellArray>::New();
    // The repeated corner gives zero area, so dividing by the total area is impossible. Point 2
    // belongs to no cell but still widens the box: it is what puts the centre at x = 5 and z = 3.
    const vtkIdType degenerate[3] = {0, 1, 1};
    line->InsertNextCell(3, degenerate);
    auto zeroArea = vtkSmartPointer<vtkPolyData>::New();
    zeroArea->SetPoints(flatPoints);
    zeroArea->SetPolys(line);
    const auto boxCentre = surfaceCentroid(zeroArea);
    EXPECT_DOUBLE_EQ(boxCentre[0], 5.0);
    EXPECT_DOUBLE_EQ(boxCentre[2], 3.0);
}

TEST(HelmetShellSolidMeasures, TrimlineWallIsTheUpperMedianAndMinimumOfTheSamples)
{
    // Sorted, these are 2, 2.5, 3, 3.2, 3.5, 4, 4.5, 5. The upper median is the entry at index 8 /
    // 2 = 4, which is 3.5; averaging the middle pair would give 3.35.
    const std::vector<double> walls = {3.0, 2.5, 4.0, 3.5, 2.0, 5.0, 4.5, 3.2};
    auto tube = shellMeasuresTube(walls, 4);
    // The middle ring of the inner wall, every ray through a vertex of both walls.
    std::vector<vtkIdType> ring;
    for (int k = 0; k < tube.segments; ++k) {
        // Ring 2 of rings 0 to 4, ids 16 to 23. It is well away from the end faces, which a ray
        // along the rim could graze.
        ring.push_back(2 * tube.segments + k);
    }
    const TrimlineWall wall = measureTrimlineWall(tube.solid, tube.base, tube.offset, ring);
    EXPECT_NEAR(wall.minMm, 2.0, 1e-5);
    EXPECT_NEAR(wall.medianMm, 3.5, 1e-5) << "fifth smallest of eight";

    std::vector<vtkIdType> seven(ring.begin(), ring.begin() + 7);
    // Nine ids are passed, but one is negative and one is beyond the points, so seven remain. The
    // minimum number applies to usable samples: eight suffice above, seven give -1.
    seven.push_back(-3);
    seven.push_back(1 << 20);
    const TrimlineWall tooFew = measureTrimlineWall(tube.solid, tube.base, tube.offset, seven);
    EXPECT_EQ(tooFew.medianMm, -1.0);
    EXPECT_EQ(tooFew.minMm, -1.0);

    const TrimlineWall noSolid = measureTrimlineWall(nullptr, tube.base, tube.offset, ring);
    EXPECT_EQ(noSolid.medianMm, -1.0);
    auto shorter = vtkSmartPointer<vtkPolyData>::New();
    auto few = vtkSmartPointer<vtkPoints>::New();
    few->InsertNextPoint(0, 0, 0);
    shorter->SetPoints(few);
    // The partner has a single point, so none of the ids 16 to 23 has a counterpart and no sample
    // is left.
    EXPECT_EQ(measureTrimlineWall(tube.solid, tube.base, shorter, ring).minMm, -1.0);
}

TEST(HelmetShellSolidMeasures, TrimlineWallSamplesAboutTwoHundredFiftySixIds)
{
    // 1024 columns of walls 1, 2, 3, 4 mm in turn: a stride of 4 samples the 1 mm columns only.
    std::vector<double> walls;
    for (int k = 0; k < 1024; ++k) {
        // The median shows the stride. If all 1024 ids were used, each wall would occur 256 times
        // and the upper median would be 3; with every fourth id from the first on it is 1. The
        // minimum would be 1 in both cases.
        walls.push_back(1.0 + k % 4);
    }
    auto tube = shellMeasuresTube(walls, 2);
    std::vector<vtkIdType> ring;
    for (int k = 0; k < tube.segments; ++k) {
        // With two rings the middle one is ring 1, so its ids start at one full row of columns.
        ring.push_back(tube.segments + k);
    }
    const TrimlineWall wall = measureTrimlineWall(tube.solid, tube.base, tube.offset, ring);
    EXPECT_NEAR(wall.medianMm, 1.0, 1e-5);
    EXPECT_NEAR(wall.minMm, 1.0, 1e-5);
}
