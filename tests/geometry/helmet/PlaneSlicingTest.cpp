#include "geometry/helmet/PlaneSlicing.h"

#include "support/CutRecord.h"
#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCutter.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::helmet;
using fendral::test::cutRecord;

namespace {

constexpr double kSlicingPi = 3.14159265358979323846;

vtkSmartPointer<vtkPolyData> slicingMesh(const std::vector<std::array<double, 3>>& points,
                                         const std::vector<std::vector<vtkIdType>>& polygons,
                                         const std::vector<std::vector<vtkIdType>>& strips = {})
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto pts = vtkSmartPointer<vtkPoints>::New();
    pts->SetDataTypeToDouble();
    for (const auto& p : points)
        pts->InsertNextPoint(p.data());
    mesh->SetPoints(pts);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& polygon : polygons)
        polys->InsertNextCell(static_cast<vtkIdType>(polygon.size()), polygon.data());
    mesh->SetPolys(polys);
    if (!strips.empty()) {
        auto stripCells = vtkSmartPointer<vtkCellArray>::New();
        for (const auto& strip : strips)
            stripCells->InsertNextCell(static_cast<vtkIdType>(strip.size()), strip.data());
        mesh->SetStrips(stripCells);
    }
    return mesh;
}

// The unit cube [0, 1]^3 as 12 outward triangles, two per face.
vtkSmartPointer<vtkPolyData> slicingUnitCube()
{
    return slicingMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                       {{0, 2, 1},
                        {0, 3, 2},
                        {4, 5, 6},
                        {4, 6, 7},
                        {0, 1, 5},
                        {0, 5, 4},
                        {1, 2, 6},
                        {1, 6, 5},
                        {2, 3, 7},
                        {2, 7, 6},
                        {3, 0, 4},
                        {3, 4, 7}});
}

std::vector<std::vector<std::array<double, 3>>> slicingCells(vtkPolyData* lines)
{
    std::vector<std::vector<std::array<double, 3>>> cells;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* array = lines->GetLines();
    for (array->InitTraversal(); array->GetNextCell(ids);) {
        cells.emplace_back();
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            std::array<double, 3> p;
            lines->GetPoint(ids->GetId(k), p.data());
            cells.back().push_back(p);
        }
    }
    return cells;
}

double slicingDistance(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

double slicingPolylineLength(vtkPolyData* lines)
{
    double length = 0.0;
    for (const auto& cell : slicingCells(lines))
        for (std::size_t k = 1; k < cell.size(); ++k)
            length += slicingDistance(cell[k - 1], cell[k]);
    return length;
}

double slicingCutterLength(vtkPolyData* mesh, const std::array<double, 3>& origin, const std::array<double, 3>& normal)
{
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(origin[0], origin[1], origin[2]);
    plane->SetNormal(normal[0], normal[1], normal[2]);
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(mesh);
    cutter->SetCutFunction(plane);
    cutter->Update();
    return slicingPolylineLength(cutter->GetOutput());
}

// Two segments in the plane z = 0 from triangles standing on it: (-1, 0, 0) to (leftEnd, 0, 0)
// and (rightStart, 0, 0) to (1, 0, 0).
vtkSmartPointer<vtkPolyData> slicingTwoSegments(double leftEnd, double rightStart)
{
    return slicingMesh({{-1, 0, -1}, {-1, 0, 1}, {leftEnd, 0, 0}, {rightStart, 0, 0}, {1, 0, -1}, {1, 0, 1}},
                       {{0, 1, 2}, {3, 4, 5}});
}

} // namespace

TEST(PlaneSlicing, CubeCutThroughItsMiddleIsOneClosedPolyline)
{
    const auto lines = sliceMeshToPolylines(slicingUnitCube(), {0.5, 0.5, 0.5}, {0.0, 0.0, 2.0});
    ASSERT_TRUE(lines);
    const auto cells = slicingCells(lines);
    ASSERT_EQ(cells.size(), 1u);
    ASSERT_EQ(cells[0].size(), 9u) << "8 segments, two per side face, closed";
    EXPECT_LT(slicingDistance(cells[0].front(), cells[0].back()), 1e-12);
    for (const auto& p : cells[0]) {
        EXPECT_NEAR(p[2], 0.5, 1e-12);
        const bool onSide = std::abs(p[0]) < 1e-12 || std::abs(p[0] - 1.0) < 1e-12 || std::abs(p[1]) < 1e-12 ||
                            std::abs(p[1] - 1.0) < 1e-12;
        EXPECT_TRUE(onSide);
    }
    EXPECT_NEAR(slicingPolylineLength(lines), 4.0, 1e-12);
    EXPECT_EQ(lines->GetNumberOfPolys(), 0);
}

TEST(PlaneSlicing, TouchingPlanesAndEdgesInThePlane)
{
    // Touching the corner (1, 1, 1) only: every triangle there has one corner on the plane.
    const auto touch = sliceMeshToPolylines(slicingUnitCube(), {1.0, 1.0, 1.0}, {1.0, 1.0, 1.0});
    ASSERT_TRUE(touch);
    EXPECT_EQ(touch->GetNumberOfPoints(), 0);
    EXPECT_EQ(touch->GetNumberOfLines(), 0);

    // A plane holding an edge shared by two triangles both above it (a ridge touching the
    // plane): each triangle gives the edge, and the two copies chain into one cell that runs
    // there and back.
    const auto ridge = slicingMesh({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 1}, {0.5, -1, 1}}, {{0, 1, 2}, {1, 0, 3}});
    const auto cells = slicingCells(sliceMeshToPolylines(ridge, {0, 0, 0}, {0, 0, 1}));
    ASSERT_EQ(cells.size(), 1u);
    ASSERT_EQ(cells[0].size(), 3u);
    EXPECT_LT(slicingDistance(cells[0].front(), cells[0].back()), 1e-12);
    EXPECT_NEAR(slicingDistance(cells[0][0], cells[0][1]), 1.0, 1e-12);

    // A face lying in the plane gives nothing of its own; the side faces give the rim.
    const auto floor = slicingCells(sliceMeshToPolylines(slicingUnitCube(), {0, 0, 0}, {0, 0, 1}));
    std::size_t floorPoints = 0;
    for (const auto& cell : floor)
        floorPoints += cell.size();
    EXPECT_EQ(floorPoints, 4u + floor.size()) << "4 rim edges, one from each side face";
}

TEST(PlaneSlicing, APlaneThroughARingOfVerticesGoesRoundOnce)
{
    // An octahedron cut through its four equator vertices: each edge of the equator is shared
    // by a triangle above and one below, and only the one above gives it.
    const auto octahedron =
        slicingMesh({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
                    {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {1, 0, 5}, {2, 1, 5}, {3, 2, 5}, {0, 3, 5}});
    const auto lines = sliceMeshToPolylines(octahedron, {0, 0, 0}, {0, 0, 1});
    const auto cells = slicingCells(lines);
    ASSERT_EQ(cells.size(), 1u);
    ASSERT_EQ(cells[0].size(), 5u) << "four edges, closed";
    EXPECT_LT(slicingDistance(cells[0].front(), cells[0].back()), 1e-12);
    EXPECT_NEAR(slicingPolylineLength(lines), 4.0 * std::sqrt(2.0), 1e-12);
}

TEST(PlaneSlicing, SegmentsJoinWhereTheyShareAMeshPointNotWhereTheirEndsAreClose)
{
    struct Case {
        std::string name;
        double leftEnd;
        double rightStart;
        std::size_t cells;
    };
    // Ends at distinct corners stay apart however close (a grid would have joined the first
    // and the third); the same corner of two triangles joins them.
    for (const Case& c : {Case{"0.003 apart", 0.011, 0.014, 2u}, Case{"1e-9 apart", 0.2, 0.2 + 1e-9, 2u},
                          Case{"negative side", -0.006, -0.014, 2u}, Case{"apart", 0.2, 0.3, 2u}}) {
        const auto cells =
            slicingCells(sliceMeshToPolylines(slicingTwoSegments(c.leftEnd, c.rightStart), {0, 0, 0}, {0, 0, 1}));
        EXPECT_EQ(cells.size(), c.cells) << c.name;
    }
    const auto shared =
        slicingMesh({{-1, 0, -1}, {-1, 0, 1}, {0.011, 0, 0}, {1, 0, -1}, {1, 0, 1}}, {{0, 1, 2}, {2, 3, 4}});
    const auto cells = slicingCells(sliceMeshToPolylines(shared, {0, 0, 0}, {0, 0, 1}));
    ASSERT_EQ(cells.size(), 1u);
    // The joint appears once, as the first segment's end.
    ASSERT_EQ(cells[0].size(), 3u);
    EXPECT_NEAR(cells[0][1][0], 0.011, 1e-12);
    EXPECT_NEAR(std::abs(cells[0][2][0]), 1.0, 1e-12);
}

TEST(PlaneSlicing, PolygonsAreFannedAndStripsSplit)
{
    // A quad polygon standing across z = 0 and a strip of two triangles beside it.
    const auto mesh =
        slicingMesh({{0, 0, -1}, {1, 0, -1}, {1, 0, 1}, {0, 0, 1}, {3, 0, -1}, {3, 0, 1}, {4, 0, -1}, {4, 0, 1}},
                    {{0, 1, 2, 3}}, {{4, 5, 6, 7}});
    const auto cells = slicingCells(sliceMeshToPolylines(mesh, {0, 0, 0}, {0, 0, 1}));
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].size(), 3u) << "two fan triangles meet at the diagonal's midpoint";
    EXPECT_EQ(cells[1].size(), 3u) << "two strip triangles share one cut point";
    double quadLength = 0.0;
    for (std::size_t k = 1; k < cells[0].size(); ++k)
        quadLength += slicingDistance(cells[0][k - 1], cells[0][k]);
    EXPECT_NEAR(quadLength, 1.0, 1e-12);
}

TEST(PlaneSlicing, DegenerateInputsGiveAnEmptyPolydata)
{
    const auto cube = slicingUnitCube();
    const auto twoPoints = slicingMesh({{0, 0, 0}, {1, 1, 1}}, {});
    for (const auto& result :
         {sliceMeshToPolylines(nullptr, {0, 0, 0}, {0, 0, 1}), sliceMeshToPolylines(cube, {0.5, 0.5, 0.5}, {0, 0, 0}),
          sliceMeshToPolylines(cube, {0.5, 0.5, 0.5}, {1e-13, 0, 0}),
          sliceMeshToPolylines(twoPoints, {0.5, 0.5, 0.5}, {0, 0, 1}),
          sliceMeshToPolylines(cube, {0, 0, 5}, {0, 0, 1})}) {
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetNumberOfPoints(), 0);
        EXPECT_EQ(result->GetNumberOfCells(), 0);
    }
}

TEST(PlaneSlicing, ScanLikeSurfacesCutLikeVtkCutter)
{
    // A noisy, irregular head-sized ellipsoid with many small holes, pinch vertices and slivers.
    auto head = corpus::ellipsoid(70.0, 85.0, 75.0, 90, 160);
    corpus::addScanNoise(head, 0.3, 0.2, 7);
    head = corpus::withSliversAndNeedles(head, 40, 9);
    corpus::HoleLayout layout;
    layout.holeCount = 60;
    layout.pinchCount = 6;
    const auto punched = corpus::punchHoles(head, layout, 13);
    ASSERT_GT(punched.pinchVertices, 0);

    for (const double height : {-40.0, -3.3, 0.37, 12.5, 51.0}) {
        const std::array<double, 3> origin{0.0, 0.0, height};
        const std::array<double, 3> normal{0.0, 0.05, 1.0};
        const auto lines = sliceMeshToPolylines(punched.mesh, origin, normal);
        ASSERT_TRUE(lines);
        const double reference = slicingCutterLength(punched.mesh, origin, normal);
        ASSERT_GT(reference, 100.0);
        EXPECT_NEAR(slicingPolylineLength(lines), reference, 1e-6 * reference) << "height " << height;
        // Consecutive points of a cell are at most one triangle apart, and every point is on the plane.
        for (const auto& cell : slicingCells(lines)) {
            ASSERT_GE(cell.size(), 2u);
            for (std::size_t k = 0; k < cell.size(); ++k) {
                const auto& p = cell[k];
                const double offset = (p[1] - origin[1]) * normal[1] + (p[2] - origin[2]) * normal[2];
                EXPECT_NEAR(offset, 0.0, 1e-9);
                if (k > 0) {
                    EXPECT_LT(slicingDistance(cell[k - 1], p), 10.0);
                }
            }
        }
    }

    // Two separate closed shells: two closed loops.
    auto first = corpus::sphere(30.0, 40, 80);
    corpus::addScanNoise(first, 0.3, 0.1, 21);
    auto second = corpus::sphere(25.0, 40, 80);
    auto shifted = vtkSmartPointer<vtkPoints>::New();
    shifted->SetDataTypeToDouble();
    for (vtkIdType i = 0; i < second->GetNumberOfPoints(); ++i) {
        double p[3];
        second->GetPoint(i, p);
        shifted->InsertNextPoint(p[0] + 100.0, p[1], p[2]);
    }
    second->SetPoints(shifted);
    const auto loops =
        slicingCells(sliceMeshToPolylines(corpus::twoShells(first, second), {0.0, 0.0, 1.234}, {0.0, 0.0, 1.0}));
    ASSERT_EQ(loops.size(), 2u);
    for (const auto& loop : loops) {
        EXPECT_GT(loop.size(), 40u);
        EXPECT_LT(slicingDistance(loop.front(), loop.back()), 0.015);
    }
    EXPECT_LT(loops[0].front()[0], 50.0) << "the first shell's loop comes first";
    EXPECT_GT(loops[1].front()[0], 50.0);
}

TEST(PlaneSlicing, RayCrossingsOfAContour)
{
    // A closed square contour of half-size 10, its first point repeated at the end.
    const auto square = slicingMesh({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}}, {});
    auto closed = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType loop[] = {0, 1, 2, 3, 0};
    closed->InsertNextCell(5, loop);
    square->SetLines(closed);

    ContourRayHits hits = intersectContourWithRay(square, {2.0, 3.0, 7.0}, 0.0);
    EXPECT_NEAR(hits.positiveHit[0], 10.0, 1e-12);
    EXPECT_NEAR(hits.positiveHit[1], 3.0, 1e-12);
    EXPECT_EQ(hits.positiveHit[2], 7.0);
    EXPECT_NEAR(hits.negativeHit[0], -10.0, 1e-12);
    EXPECT_NEAR(hits.negativeHit[1], 3.0, 1e-12);

    hits = intersectContourWithRay(square, {0.0, 0.0, 0.0}, kSlicingPi / 4.0);
    EXPECT_NEAR(hits.positiveHit[0], 10.0, 1e-9);
    EXPECT_NEAR(hits.positiveHit[1], 10.0, 1e-9);
    EXPECT_NEAR(hits.negativeHit[0], -10.0, 1e-9);
    EXPECT_NEAR(hits.negativeHit[1], -10.0, 1e-9);

    // Without the closing segment the bottom side is missing: that side keeps the centre.
    auto open = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType run[] = {1, 2, 3, 0};
    open->InsertNextCell(4, run);
    square->SetLines(open);
    hits = intersectContourWithRay(square, {0.0, 0.0, 1.0}, -kSlicingPi / 2.0);
    EXPECT_EQ(hits.positiveHit, (std::array<double, 3>{0.0, 0.0, 1.0}));
    EXPECT_NEAR(hits.negativeHit[0], 0.0, 1e-12);
    EXPECT_NEAR(hits.negativeHit[1], 10.0, 1e-12);

    // A segment parallel to the ray gives no crossing; a null contour gives the centre twice.
    const auto parallel = slicingMesh({{-5, 0, 0}, {5, 0, 0}}, {});
    auto segment = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType pair[] = {0, 1};
    segment->InsertNextCell(2, pair);
    parallel->SetLines(segment);
    hits = intersectContourWithRay(parallel, {1.0, 0.0, 0.0}, 0.0);
    EXPECT_EQ(hits.positiveHit, (std::array<double, 3>{1.0, 0.0, 0.0}));
    EXPECT_EQ(hits.negativeHit, (std::array<double, 3>{1.0, 0.0, 0.0}));
    hits = intersectContourWithRay(nullptr, {4.0, 5.0, 6.0}, 1.0);
    EXPECT_EQ(hits.negativeHit, (std::array<double, 3>{4.0, 5.0, 6.0}));
}

TEST(PlaneSlicing, RayWidthsOfASlicedScanMatchItsEllipse)
{
    auto head = corpus::ellipsoid(60.0, 80.0, 70.0, 120, 360);
    corpus::addScanNoise(head, 0.2, 0.05, 31);
    const auto contour = sliceMeshToPolylines(head, {0.0, 0.0, 0.3}, {0.0, 0.0, 1.0});
    for (const double angle : {0.0, kSlicingPi / 6.0, kSlicingPi / 2.0, 2.0}) {
        const ContourRayHits hits = intersectContourWithRay(contour, {0.0, 0.0, 0.0}, angle);
        const double c = std::cos(angle), s = std::sin(angle);
        const double radius = 1.0 / std::sqrt(c * c / 3600.0 + s * s / 6400.0);
        EXPECT_NEAR(std::hypot(hits.positiveHit[0], hits.positiveHit[1]), radius, 0.3) << "angle " << angle;
        EXPECT_NEAR(std::hypot(hits.negativeHit[0], hits.negativeHit[1]), radius, 0.3) << "angle " << angle;
    }
}

TEST(PlaneSlicing, HullMeasures)
{
    // A 10 x 4 rectangle's corners, its centre and a point on one side.
    const ContourHullMetrics rectangle =
        measureContourHull({{0, 0}, {10, 0}, {10, 4}, {0, 4}, {5, 2}, {5, 0}, {10, 4}});
    EXPECT_EQ(rectangle.hullPointCount, 4);
    ASSERT_EQ(rectangle.hull.size(), 4u);
    EXPECT_EQ(rectangle.hull[0], (ContourPoint2D{0, 0}));
    EXPECT_EQ(rectangle.hull[1], (ContourPoint2D{10, 0}));
    EXPECT_EQ(rectangle.hull[2], (ContourPoint2D{10, 4}));
    EXPECT_EQ(rectangle.points.size(), 7u);
    EXPECT_NEAR(rectangle.perimeter, 28.0, 1e-12);
    EXPECT_NEAR(rectangle.area, 40.0, 1e-12);
    EXPECT_NEAR(rectangle.maxDiameter, std::sqrt(116.0), 1e-12);
    EXPECT_NEAR(rectangle.minWidth, 4.0, 1e-12);
    EXPECT_NEAR(rectangle.equivalentDiameter, 2.0 * std::sqrt(40.0 / kSlicingPi), 1e-12);

    const ContourHullMetrics line = measureContourHull({{0, 0}, {1, 1}, {2, 2}});
    EXPECT_EQ(line.hullPointCount, 2);
    EXPECT_EQ(line.points.size(), 3u);
    EXPECT_EQ(line.perimeter, 0.0);
    EXPECT_EQ(line.area, 0.0);
    EXPECT_EQ(line.maxDiameter, 0.0);
    EXPECT_EQ(line.minWidth, 0.0);

    const ContourHullMetrics two = measureContourHull({{0, 0}, {1, 1}});
    EXPECT_EQ(two.hullPointCount, 0);
    EXPECT_TRUE(two.points.empty());
    EXPECT_TRUE(two.hull.empty());

    // A noisy, unevenly sampled head slice with dents: the hull is convex and holds every
    // point; its measures are those of the ellipse within the noise.
    std::mt19937 random(41);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    std::uniform_real_distribution<double> angleStep(0.5, 1.5);
    std::vector<ContourPoint2D> slice;
    for (double angle = 0.0; angle < 2.0 * kSlicingPi; angle += angleStep(random) * 2.0 * kSlicingPi / 400.0) {
        const double dent = (slice.size() % 37 == 0) ? -3.0 : 0.0;
        slice.push_back(
            {(60.0 + dent + jitter(random)) * std::cos(angle), (75.0 + dent + jitter(random)) * std::sin(angle)});
    }
    const ContourHullMetrics hull = measureContourHull(slice);
    ASSERT_GE(hull.hullPointCount, 3);
    for (std::size_t i = 0; i < hull.hull.size(); ++i) {
        const auto& a = hull.hull[i];
        const auto& b = hull.hull[(i + 1) % hull.hull.size()];
        for (const auto& p : slice)
            EXPECT_GE((b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]), -1e-9);
    }
    EXPECT_NEAR(hull.area, kSlicingPi * 60.0 * 75.0, 0.01 * kSlicingPi * 60.0 * 75.0);
    EXPECT_NEAR(hull.maxDiameter, 150.0, 0.8);
    EXPECT_NEAR(hull.minWidth, 120.0, 0.8);
    EXPECT_NEAR(hull.equivalentDiameter, 2.0 * std::sqrt(60.0 * 75.0), 0.02 * 2.0 * std::sqrt(60.0 * 75.0));
}

namespace {

// A noisy head with holes, slivers and needles, a second shell inside it, and a quad and a
// strip band around its middle.
vtkSmartPointer<vtkPolyData> scanLikeHead()
{
    auto head = corpus::ellipsoid(70.0, 85.0, 75.0, 48, 80);
    corpus::addScanNoise(head, 0.2, 0.4, 7u);
    head = corpus::punchHoles(head, {6, 2, 1}, 11u).mesh;
    head = corpus::withSliversAndNeedles(head, 20, 5u);
    auto inner = corpus::sphere(40.0, 20, 32);
    auto both = corpus::twoShells(head, inner);
    vtkPoints* points = both->GetPoints();
    const vtkIdType base = points->GetNumberOfPoints();
    for (int i = 0; i < 12; ++i) {
        const double a = 2.0 * kSlicingPi * i / 12.0;
        points->InsertNextPoint(90.0 * std::cos(a), 90.0 * std::sin(a), -3.0);
        points->InsertNextPoint(90.0 * std::cos(a), 90.0 * std::sin(a), 3.0);
    }
    for (int i = 0; i < 6; ++i) {
        const vtkIdType quad[4] = {base + 2 * i, base + 2 * i + 2, base + 2 * i + 3, base + 2 * i + 1};
        both->GetPolys()->InsertNextCell(4, quad);
    }
    auto strips = vtkSmartPointer<vtkCellArray>::New();
    std::vector<vtkIdType> strip;
    for (vtkIdType k = base + 12; k < base + 24; ++k)
        strip.push_back(k);
    strips->InsertNextCell(vtkIdType(strip.size()), strip.data());
    both->SetStrips(strips);
    both->Modified();
    return both;
}

} // namespace

TEST(PlaneSlicing, AHorizontalSlicerGivesThePlainCutsExactlyAndAChangedMeshIsIndexedAgain)
{
    auto head = scanLikeHead();
    double bounds[6];
    head->GetBounds(bounds);
    std::vector<double> heights = {bounds[4] - 1.0, bounds[4], bounds[5], bounds[5] + 1.0, 0.0, -3.0, 3.0, 2.5};
    for (int i = 0; i < 40; ++i)
        heights.push_back(bounds[4] + (bounds[5] - bounds[4]) * (i + 0.37) / 40.0);
    for (vtkIdType id : {vtkIdType(0), vtkIdType(17), head->GetNumberOfPoints() / 2, head->GetNumberOfPoints() - 1}) {
        for (double off : {0.0, 5e-10, -5e-10}) // through a vertex, or closer than the cut's 1e-9
            heights.push_back(head->GetPoint(id)[2] + off);
    }
    HorizontalSlicerCache slicers;
    for (int round = 0; round < 2; ++round) {
        const HorizontalSlicer slicer(head);
        ASSERT_TRUE(slicer.builtFor(head));
        for (double z : heights) {
            for (double up : {1.0, -1.0}) {
                const auto plain = sliceMeshToPolylines(head, {5.0, -3.0, z}, {0.0, 0.0, 2.0 * up});
                ASSERT_EQ(cutRecord(slicer.cut(head, z, up)), cutRecord(plain))
                    << "round " << round << " z " << z << " up " << up;
                ASSERT_EQ(cutRecord(slicers.cut(head, z, up)), cutRecord(plain));
            }
        }
        // Moving points (and saying so): the slicer no longer answers for the mesh, the cache
        // indexes it again.
        for (vtkIdType i = 0; i < head->GetNumberOfPoints(); i += 3) {
            double p[3];
            head->GetPoint(i, p);
            head->GetPoints()->SetPoint(i, p[0], p[1], p[2] + 4.0);
        }
        head->GetPoints()->Modified();
        EXPECT_FALSE(slicer.builtFor(head));
    }
    const double z = bounds[4] + 0.5 * (bounds[5] - bounds[4]);
    EXPECT_GT(slicers.cut(head, z)->GetNumberOfPoints(), 100);

    // Several threads cutting through one slicer at once get the plain answers.
    const HorizontalSlicer shared(head);
    std::vector<std::vector<double>> serial;
    for (double h : heights)
        serial.push_back(cutRecord(sliceMeshToPolylines(head, {0.0, 0.0, h}, {0.0, 0.0, 1.0})));
    std::vector<std::vector<std::vector<double>>> parallel(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < parallel.size(); ++t) {
        threads.emplace_back([&, t] {
            for (double h : heights)
                parallel[t].push_back(cutRecord(shared.cut(head, h)));
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const auto& answers : parallel)
        EXPECT_EQ(answers, serial);
}

// A slicer built elsewhere and kept answers for its mesh however many other meshes are cut
// meanwhile, and only while that mesh keeps the state it was built for: a second scan of the
// same triangles, or the first scan edited, is cut through an index of its own.
TEST(PlaneSlicing, AKeptSlicerAnswersOnlyForTheMeshStateItWasBuiltFor)
{
    auto head = scanLikeHead();
    double bounds[6];
    head->GetBounds(bounds);
    const double z = bounds[4] + 0.55 * (bounds[5] - bounds[4]);
    HorizontalSlicerCache slicers;
    EXPECT_FALSE(slicers.hasIndexFor(head));
    slicers.keep(HorizontalSlicer(head));
    EXPECT_TRUE(slicers.hasIndexFor(head));

    std::vector<vtkSmartPointer<vtkPolyData>> others;
    for (int i = 0; i < 6; ++i) {
        others.push_back(corpus::sphere(30.0 + i, 12, 24));
        slicers.cut(others.back(), 0.5);
    }
    EXPECT_TRUE(slicers.hasIndexFor(head));
    EXPECT_FALSE(slicers.hasIndexFor(others.front()));
    EXPECT_EQ(cutRecord(slicers.cut(head, z)), cutRecord(sliceMeshToPolylines(head, {0.0, 0.0, z}, {0.0, 0.0, 1.0})));

    // The same triangles 7 mm higher, as a second scan: the first scan's bands would give
    // another ring, or none.
    auto second = vtkSmartPointer<vtkPolyData>::New();
    second->DeepCopy(head);
    for (vtkIdType i = 0; i < second->GetNumberOfPoints(); ++i) {
        double p[3];
        second->GetPoint(i, p);
        second->GetPoints()->SetPoint(i, p[0], p[1], p[2] + 7.0);
    }
    EXPECT_FALSE(slicers.hasIndexFor(second));
    const auto secondPlain = sliceMeshToPolylines(second, {0.0, 0.0, z}, {0.0, 0.0, 1.0});
    ASSERT_GT(secondPlain->GetNumberOfPoints(), 100);
    EXPECT_EQ(cutRecord(slicers.cut(second, z)), cutRecord(secondPlain));

    // The first scan edited in place (and saying so).
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); i += 2) {
        double p[3];
        head->GetPoint(i, p);
        head->GetPoints()->SetPoint(i, p[0], p[1], p[2] - 3.0);
    }
    head->GetPoints()->Modified();
    EXPECT_FALSE(slicers.hasIndexFor(head));
    EXPECT_EQ(cutRecord(slicers.cut(head, z)), cutRecord(sliceMeshToPolylines(head, {0.0, 0.0, z}, {0.0, 0.0, 1.0})));

    const HorizontalSlicer kept(second);
    slicers.keep(kept);
    slicers.clear();
    EXPECT_FALSE(slicers.hasIndexFor(second));
    // A slicer of no mesh answers for none.
    slicers.keep(HorizontalSlicer());
    EXPECT_FALSE(slicers.hasIndexFor(nullptr));
    EXPECT_EQ(cutRecord(HorizontalSlicer().cut(second, z)), cutRecord(secondPlain));
}

// Points of a degenerate cut without a finite position are left out of the hull and the tape
// length, however many of them and wherever they stand in the list (sorting them would break
// the ordering the sort relies on).
TEST(PlaneSlicing, TheHullLeavesOutPointsWithoutAFinitePosition)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<ContourPoint2D> square;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> inside(-9.0, 9.0);
    for (int i = 0; i < 400; ++i) {
        square.push_back({inside(random), inside(random)});
        if (i % 7 == 0)
            square.push_back({nan, inside(random)});
        if (i % 11 == 0)
            square.push_back({inside(random), -inf});
    }
    for (const ContourPoint2D& corner :
         {ContourPoint2D{-10, -10}, ContourPoint2D{10, -10}, ContourPoint2D{10, 10}, ContourPoint2D{-10, 10}})
        square.push_back(corner);
    const std::vector<ContourPoint2D> hull = convexHull2D(square);
    ASSERT_EQ(hull.size(), 4u);
    for (const ContourPoint2D& p : hull) {
        EXPECT_DOUBLE_EQ(std::abs(p[0]), 10.0);
        EXPECT_DOUBLE_EQ(std::abs(p[1]), 10.0);
    }
    EXPECT_NEAR(mesh::geom::tapeCircumference(square), 80.0, 1e-9);
    EXPECT_TRUE(convexHull2D({{nan, nan}, {nan, 1.0}, {inf, 2.0}}).empty());
}
