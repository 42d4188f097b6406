/*
 * Checks the steps that turn a raw liner mesh into measured data: preparation into a merged
 * triangle mesh, then boundary openings, pinch vertices, surface area and a fitted sphere. Small
 * hand-built meshes with exactly known lengths and areas pin down each function, and a noisy
 * punched dome then runs preparation and buildLinerContext together. The order matters there,
 * because surfaceArea ignores quads and the context is built on the prepared mesh. The linear
 * solver and the perpendicular direction are tested on plain numbers.
 */
#include "geometry/helmet/AssemblyLiner.h"

#include "ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellLocator.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <functional>

using namespace fendral;
using namespace fendral::tools::helmet::shell;

namespace {

// The flat grid without the cells whose centroid the predicate marks as removed.
vtkSmartPointer<vtkPolyData> linerGridWithout(int cells, const std::function<bool(double, double)>& removed)
{
    // With the 20 cells used by the tests, grid lines fall on whole coordinates. A triangle's
    // centroid lies a third of a cell away from them, so strict comparisons in the predicates
    // never meet a tie.
    auto grid = corpus::flatGrid(cells, 1.0);
    vtkNew<vtkCellArray> kept;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < grid->GetNumberOfCells(); ++c) {
        grid->GetCellPoints(c, ids);
        double cx = 0.0;
        double cy = 0.0;
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            // Dividing by 3 relies on each grid cell being a triangle; with quads the sum would
            // not be the centroid.
            cx += grid->GetPoint(ids->GetId(k))[0] / 3.0;
            cy += grid->GetPoint(ids->GetId(k))[1] / 3.0;
        }
        if (!removed(cx, cy)) {
            kept->InsertNextCell(ids);
        }
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    // The points are shared with the grid and not compacted, so those inside an opening stay in
    // the mesh without any cell. The functions under test must not take them for part of a
    // boundary.
    mesh->SetPoints(grid->GetPoints());
    mesh->SetPolys(kept);
    return mesh;
}

vtkSmartPointer<vtkPolyData> linerTranslated(vtkPolyData* mesh, double dx, double dy, double dz)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    // The points are overwritten below, so a deep copy is needed to leave the caller's mesh where
    // it was.
    copy->DeepCopy(mesh);
    for (vtkIdType i = 0; i < copy->GetNumberOfPoints(); ++i) {
        const double* p = copy->GetPoint(i);
        copy->GetPoints()->SetPoint(i, p[0] + dx, p[1] + dy, p[2] + dz);
    }
    return copy;
}

} // namespace

TEST(AssemblyLiner, PreparationDropsLinesAndTriangulatesPolygons)
{
    // Input without any polygon gives null and not an empty mesh, so a caller can tell from the
    // pointer alone that there is no surface.
    EXPECT_EQ(prepareAssemblyLiner(nullptr), nullptr);
    EXPECT_EQ(prepareAssemblyLiner(vtkSmartPointer<vtkPolyData>::New()), nullptr);

    auto linesOnly = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(1, 1, 0);
    linesOnly->SetPoints(points);
    vtkNew<vtkCellArray> lines;
    const vtkIdType line[3] = {0, 1, 2};
    lines->InsertNextCell(3, line);
    linesOnly->SetLines(lines);
    EXPECT_EQ(prepareAssemblyLiner(linesOnly), nullptr);
    vtkNew<vtkCellArray> verts;
    const vtkIdType vertex[1] = {1};
    verts->InsertNextCell(1, vertex);
    linesOnly->SetVerts(verts);
    EXPECT_EQ(prepareAssemblyLiner(linesOnly), nullptr);

    // A quad with a duplicated corner point: merged and split into two triangles.
    auto quad = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> quadPoints;
    quadPoints->InsertNextPoint(0, 0, 0);
    quadPoints->InsertNextPoint(10, 0, 0);
    quadPoints->InsertNextPoint(10, 10, 0);
    quadPoints->InsertNextPoint(0, 10, 0);
    quadPoints->InsertNextPoint(0, 0, 0);
    quad->SetPoints(quadPoints);
    vtkNew<vtkCellArray> polys;
    // Corner 4 lies on corner 0, so merging takes five points down to four. The extra triangle
    // covers half of the quad again, which makes the total area 100 + 50 = 150. As surfaceArea
    // skips quads, an unsplit quad would leave only 50.
    const vtkIdType face[4] = {4, 1, 2, 3};
    polys->InsertNextCell(4, face);
    const vtkIdType tri[3] = {0, 1, 3};
    polys->InsertNextCell(3, tri);
    quad->SetPolys(polys);
    auto liner = prepareAssemblyLiner(quad);
    ASSERT_NE(liner, nullptr);
    EXPECT_EQ(liner->GetNumberOfPoints(), 4);
    EXPECT_EQ(liner->GetNumberOfPolys(), 3);
    EXPECT_NEAR(surfaceArea(liner), 150.0, 1e-9);
    EXPECT_EQ(quad->GetNumberOfPoints(), 5); // input untouched
}

TEST(AssemblyLiner, SphereFitFindsTheTrueSphereAndKeepsTheBoundsOtherwise)
{
    // A closed noisy sphere and an open dome shifted off the origin: the fit recovers the
    // centre and radius (the dome's bounds centre lies 25 mm above the true centre).
    auto sphere = linerTranslated(corpus::sphere(50.0, 30, 60), 5.0, -3.0, 12.0);
    corpus::addScanNoise(sphere, 0.2, 0.1, 11);
    auto dome = linerTranslated(corpus::openDome(80.0, 20, 72), 1.0, 2.0, 3.0);
    struct Case {
        vtkPolyData* mesh;
        Vec3 centre;
        double radius;
        double tolerance;
    } cases[] = {{sphere, {5.0, -3.0, 12.0}, 50.0, 0.1}, {dome, {1.0, 2.0, 3.0}, 80.0, 0.1}};
    for (const auto& c : cases) {
        Vec3 centre;
        double radius = 0.0;
        fitBoundingSphere(c.mesh, centre, radius);
        EXPECT_NEAR(radius, c.radius, c.tolerance);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(centre[k], c.centre[k], c.tolerance);
        }
    }

    // Nine points: the bounds sphere.
    auto few = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> fewPoints;
    for (int i = 0; i < 9; ++i) {
        // The points climb along a helix from height 0 to 16, which puts the centre of the bounds
        // at z = 8.
        fewPoints->InsertNextPoint(std::cos(i) * 30.0, std::sin(i) * 30.0, i * 2.0);
    }
    few->SetPoints(fewPoints);
    double bounds[6];
    few->GetBounds(bounds);
    Vec3 centre;
    double radius = 0.0;
    fitBoundingSphere(few, centre, radius);
    EXPECT_DOUBLE_EQ(centre[0], (bounds[0] + bounds[1]) / 2.0);
    EXPECT_DOUBLE_EQ(centre[2], 8.0);
    // The radius is half the longest side of the box, not half its diagonal. Here the x side is
    // the longest, at about 59.7, so the radius is about 29.9.
    EXPECT_DOUBLE_EQ(radius, std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], 16.0}) / 2.0);

    // A flat disc makes the system singular: the bounds sphere stays.
    auto flat = corpus::flatGrid(10, 2.0);
    // centre and radius still hold the nine-point result, so these checks also prove that the call
    // overwrites both. The plate measures 20 x 20, hence a radius of 10.
    fitBoundingSphere(flat, centre, radius);
    EXPECT_NEAR(centre[0], 0.0, 1e-12);
    EXPECT_NEAR(centre[1], 0.0, 1e-12);
    EXPECT_NEAR(centre[2], 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(radius, 10.0);
}

TEST(AssemblyLiner, LinearSolverPivotsAndRejectsSingularSystems)
{
    // A zero first pivot needs the row swap.
    double A[16] = {0, 2, 0, 1, 1, 1, 1, 1, 3, 0, 1, 0, 0, 0, 2, 5};
    const double expected[4] = {1.0, -2.0, 3.0, 0.5};
    double b[4] = {};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The matrix is stored row by row. Building b from a chosen solution gives a known
            // answer to compare with: row 0 yields 2 * -2 + 1 * 0.5 = -3.5.
            b[r] += A[r * 4 + c] * expected[c];
        }
    }
    double x[4];
    ASSERT_TRUE(solveLinear4(A, b, x));
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(x[k], expected[k], 1e-12);
    }
    // The second row is twice the first. The right-hand side agrees with that (2 is twice 1), so
    // many solutions exist, yet the solver must still return false because none is unique.
    double singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0};
    double rhs[4] = {1, 2, 3, 4};
    EXPECT_FALSE(solveLinear4(singular, rhs, x));
}

TEST(AssemblyLiner, BoundaryHolesMeasureAndSortOpenings)
{
    // A 20 x 20 plate with a 10 x 10 square opening in the middle.
    auto plate = linerGridWithout(20, [](double x, double y) { return std::abs(x) < 5 && std::abs(y) < 5; });
    const auto holes = collectBoundaryHoles(plate);
    // An assertion, not an expectation, because the indexing below would run past the end with
    // fewer holes.
    ASSERT_EQ(holes.size(), 2u);
    EXPECT_NEAR(holes[0].perimeterMm, 80.0, 1e-9); // the outer edge first
    // The area is what the loop encloses, so the opening inside the outer edge is not subtracted:
    // 400, not 300.
    EXPECT_NEAR(holes[0].areaMm2, 400.0, 1e-9);
    EXPECT_NEAR(holes[1].perimeterMm, 40.0, 1e-9);
    EXPECT_TRUE(holes[1].hasArea);
    EXPECT_NEAR(holes[1].areaMm2, 100.0, 1e-9);
    EXPECT_EQ(holes[1].points.size(), 40u);
    EXPECT_EQ(holes[1].edges.size(), 40u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(holes[1].centroid[k], 0.0, 1e-9);
    }
    // Every edge joins two points one millimetre apart.
    for (const auto& [a, b] : holes[1].edges) {
        // Edges hold indices into the hole's own point list, not point ids of the mesh.
        const Vec3& p = holes[1].points[a];
        const Vec3& q = holes[1].points[b];
        EXPECT_NEAR(std::hypot(p[0] - q[0], p[1] - q[1]), 1.0, 1e-12);
    }

    // Two square openings touching at the origin form one hole without an area.
    auto touching = linerGridWithout(20, [](double x, double y) {
        // The two 3 x 3 squares meet only at the origin. Their edges add up to 12 + 12 = 24, but
        // the shared corner is stored once, which leaves 24 - 1 = 23 points. The outline is no
        // longer one simple loop, so hasArea is false and the area stays 0.
        return (x > -3 && x < 0 && y > -3 && y < 0) || (x > 0 && x < 3 && y > 0 && y < 3);
    });
    const auto touchingHoles = collectBoundaryHoles(touching);
    ASSERT_EQ(touchingHoles.size(), 2u);
    EXPECT_FALSE(touchingHoles[1].hasArea);
    EXPECT_EQ(touchingHoles[1].areaMm2, 0.0);
    EXPECT_NEAR(touchingHoles[1].perimeterMm, 24.0, 1e-9);
    EXPECT_EQ(touchingHoles[1].points.size(), 23u);
    EXPECT_EQ(countPinchVertices(touching), 1);

    // Equal perimeters: ordered by centroid x.
    auto twin = linerGridWithout(
        20, [](double x, double y) { return std::abs(y) < 2 && ((x > 3 && x < 7) || (x > -7 && x < -3)); });
    const auto twinHoles = collectBoundaryHoles(twin);
    ASSERT_EQ(twinHoles.size(), 3u);
    // Both openings measure 4 x 4 with a perimeter of 16, so length cannot order them. The smaller
    // x comes first, which keeps the order independent of how the cells are stored.
    EXPECT_NEAR(twinHoles[1].centroid[0], -5.0, 1e-9);
    EXPECT_NEAR(twinHoles[2].centroid[0], 5.0, 1e-9);

    EXPECT_TRUE(collectBoundaryHoles(corpus::sphere(30.0, 12, 24)).empty());
    EXPECT_TRUE(collectBoundaryHoles(nullptr).empty());
}

TEST(AssemblyLiner, ScanLikeLinerKeepsTheTrimLineFirstAndCountsItsPinches)
{
    auto dome = corpus::openDome(80.0, 30, 96);
    corpus::addScanNoise(dome, 0.3, 0.2, 5);
    corpus::HoleLayout layout;
    layout.holeCount = 12;
    layout.ringSteps = 1;
    layout.pinchCount = 2;
    const auto punched = corpus::punchHoles(dome, layout, 9);
    auto liner = prepareAssemblyLiner(punched.mesh);
    ASSERT_NE(liner, nullptr);
    const LinerContext context = buildLinerContext(liner);
    // The context refers to the very mesh it was given, not to a copy.
    EXPECT_EQ(context.liner, liner.Get());
    ASSERT_NE(context.locator, nullptr);
    // Pinched pairs touch in one vertex: each pair is one hole.
    ASSERT_EQ(static_cast<int>(context.holes.size()), 1 + punched.holes - punched.pinchVertices);
    // The rim of the dome is about 502.7 mm long; the 2 percent slack, about 10 mm, leaves room
    // for the noise and for the rim being a polygon.
    EXPECT_NEAR(context.holes[0].perimeterMm, 2.0 * M_PI * 80.0, 2.0 * M_PI * 80.0 * 0.02);
    EXPECT_NEAR(context.holes[0].centroid[2], 0.0, 0.5);
    int withoutArea = 0;
    for (const auto& hole : context.holes) {
        withoutArea += hole.hasArea ? 0 : 1;
    }
    // Each pinched pair merges into one hole without an area, just as the two touching squares do.
    // With 12 openings and 2 pinch vertices there would be 11 holes including the rim, 2 of them
    // without an area.
    EXPECT_EQ(withoutArea, punched.pinchVertices);
    EXPECT_EQ(countPinchVertices(liner), punched.pinchVertices);
    EXPECT_NEAR(context.sphereRadiusMm, 80.0, 1.0);
    EXPECT_NEAR(context.sphereCentre[2], 0.0, 1.0);

    // The locator answers on the liner itself.
    double closest[3];
    vtkIdType cell = -1;
    int sub = 0;
    double d2 = 0.0;
    // The query lies on the dome's axis, 95 - 80 = 15 mm outside the sphere. The locator returns a
    // squared distance, hence the root below.
    double query[3] = {0.0, 0.0, 95.0};
    context.locator->FindClosestPoint(query, closest, cell, sub, d2);
    EXPECT_GE(cell, 0);
    EXPECT_NEAR(std::sqrt(d2), 15.0, 1.0);
}

TEST(AssemblyLiner, PinchAndAreaCounts)
{
    // Two triangles sharing only one vertex.
    auto bowTie = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(0, 1, 0);
    points->InsertNextPoint(-1, 0, 0);
    points->InsertNextPoint(0, -1, 0);
    bowTie->SetPoints(points);
    vtkNew<vtkCellArray> polys;
    const vtkIdType a[3] = {0, 1, 2};
    const vtkIdType b[3] = {0, 3, 4};
    polys->InsertNextCell(3, a);
    polys->InsertNextCell(3, b);
    bowTie->SetPolys(polys);
    // Vertex 0 belongs to both triangles, but no edge joins them there, so the surface falls into
    // two separate fans around it. That is what counts as a pinch.
    EXPECT_EQ(countPinchVertices(bowTie), 1);
    EXPECT_NEAR(surfaceArea(bowTie), 1.0, 1e-12);

    EXPECT_EQ(countPinchVertices(corpus::sphere(30.0, 12, 24)), 0);
    EXPECT_EQ(countPinchVertices(corpus::withSliversAndNeedles(corpus::sphere(30.0, 12, 24), 5, 3)), 0);
    // -1 says that there was nothing to count, which keeps a missing or empty mesh apart from a
    // mesh with 0 pinches.
    EXPECT_EQ(countPinchVertices(nullptr), -1);
    EXPECT_EQ(countPinchVertices(vtkSmartPointer<vtkPolyData>::New()), -1);

    // Quads add nothing to the area.
    auto quads = vtkSmartPointer<vtkPolyData>::New();
    quads->SetPoints(points);
    vtkNew<vtkCellArray> quadCells;
    // These four points form a diamond of area 2, so the expected 0 shows that the quad is
    // skipped, not measured.
    const vtkIdType q[4] = {1, 2, 3, 4};
    quadCells->InsertNextCell(4, q);
    quads->SetPolys(quadCells);
    EXPECT_EQ(surfaceArea(quads), 0.0);
    EXPECT_EQ(surfaceArea(nullptr), 0.0);
    EXPECT_NEAR(surfaceArea(corpus::flatGrid(10, 2.0)), 400.0, 1e-9);
}

TEST(AssemblyLiner, PerpendicularUnitFollowsTheHintOrItsFallbacks)
{
    const double s = std::sqrt(0.5);
    // The hint is projected onto the plane across the axis and scaled to length 1: for axis z, {1,
    // 1, 5} loses its z part and becomes {s, s, 0}. The sign of the hint survives, as {0, -3, 0}
    // shows. A zero hint, or one parallel to the axis, leaves no direction; y then takes over, or
    // x when the axis is y itself.
    struct Case {
        Vec3 axis;
        Vec3 hint;
        Vec3 expected;
    } cases[] = {
        {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 1, 0}, {1, 0, 0}},   {{0, 0, 1}, {1, 1, 5}, {s, s, 0}},
        {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, -3, 0}, {0, -1, 0}},
    };
    for (const auto& c : cases) {
        const Vec3 u = perpendicularUnit(c.axis, c.hint);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(u[k], c.expected[k], 1e-12);
        }
    }
}
