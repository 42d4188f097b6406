#include "ScanCorpus.h"
#include "mesh/holes/HoleFilling.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "support/AddressSpace.h"
#include "support/ClosedBox.h"
#include "support/WrittenStl.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace fendral;
using namespace fendral::mesh;

namespace {

std::int64_t crossingPairs(vtkPolyData* mesh)
{
    return mesh::detectSelfIntersections(mesh, {}).intersectingPairs;
}

// A size x size grid of unit squares in z = 0 (two triangles each, facing +z) without the
// triangles `dropped` picks: the square's lower-left corner and whether it is the upper one.
// Point (x, y) has id y * (size + 1) + x.
vtkSmartPointer<vtkPolyData> gridWithout(const std::function<bool(int x, int y, bool upper)>& dropped, int size = 4)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int y = 0; y <= size; ++y) {
        for (int x = 0; x <= size; ++x) {
            points->InsertNextPoint(x, y, 0.0);
        }
    }
    const vtkIdType row = size + 1;
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const vtkIdType a = y * row + x;
            const vtkIdType lower[3] = {a, a + 1, a + row + 1};
            const vtkIdType upper[3] = {a, a + row + 1, a + row};
            if (!dropped(x, y, false)) {
                polys->InsertNextCell(3, lower);
            }
            if (!dropped(x, y, true)) {
                polys->InsertNextCell(3, upper);
            }
        }
    }
    auto grid = vtkSmartPointer<vtkPolyData>::New();
    grid->SetPoints(points);
    grid->SetPolys(polys);
    return grid;
}

// One triangle taken out on each side of the middle point, so that the two holes touch
// only there: the squares at (1, 1) and (2, 2) meet in point 12.
vtkSmartPointer<vtkPolyData> gridWithPinchedHoles()
{
    return gridWithout(
        [](int x, int y, bool upper) { return (!upper && x == 1 && y == 1) || (upper && x == 2 && y == 2); });
}

// A flat frame from (-10, -10) to (20, 20) around a 10 x 10 hole at the origin, facing +z.
// With a fin, a thin upright triangle stands on the hole's corner (0, 0, 0) and reaches into
// the hole: its own corner there is the frame's point (sharing that corner's id) or a copy of
// it (sharing only its position). Every patch of the hole has a triangle at that corner which
// the fin crosses, and no other: the fin lies within 2.3 mm of the corner.
enum class Fin { None, SharedPoint, CopiedPoint };

vtkSmartPointer<vtkPolyData> frameAroundSquareHole(Fin fin)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    const double inner[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const double outer[4][2] = {{-10, -10}, {20, -10}, {20, 20}, {-10, 20}};
    for (const auto& p : inner) {
        points->InsertNextPoint(p[0], p[1], 0.0);
    }
    for (const auto& p : outer) {
        points->InsertNextPoint(p[0], p[1], 0.0);
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType side = 0; side < 4; ++side) {
        const vtkIdType i0 = side;
        const vtkIdType i1 = (side + 1) % 4;
        const vtkIdType o0 = 4 + side;
        const vtkIdType o1 = 4 + (side + 1) % 4;
        const vtkIdType a[3] = {o0, o1, i1};
        const vtkIdType b[3] = {o0, i1, i0};
        polys->InsertNextCell(3, a);
        polys->InsertNextCell(3, b);
    }
    if (fin != Fin::None) {
        const vtkIdType corner = fin == Fin::SharedPoint ? 0 : points->InsertNextPoint(0.0, 0.0, 0.0);
        const vtkIdType below = points->InsertNextPoint(2.0, 1.0, -2.0);
        const vtkIdType above = points->InsertNextPoint(2.0, 1.0, 2.0);
        const vtkIdType ids[3] = {corner, below, above};
        polys->InsertNextCell(3, ids);
    }
    auto frame = vtkSmartPointer<vtkPolyData>::New();
    frame->SetPoints(points);
    frame->SetPolys(polys);
    return frame;
}

// A flat sheet from (-10, -10) to (20, 20) in 2.5 mm squares, facing +z, with a 10 x 10 hole
// at the origin; in the hole an island of two triangles hangs on at the rim's point (5, 0) and
// reaches up to 1.5 mm below its top edge, so the hole is one loop through (5, 0) twice, closed
// as a left and a right half. A loose upright triangle (the fin) stands through the sheet's
// plane in the half on the given side, so that half's patch crosses it whatever its shape.
struct IslandHole {
    vtkSmartPointer<vtkPolyData> mesh;
    vtkIdType pinch = -1;
};

IslandHole sheetWithIslandHole(double finX)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    constexpr int n = 13;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            points->InsertNextPoint(-10.0 + 2.5 * i, -10.0 + 2.5 * j, 0.0);
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            if (i >= 4 && i < 8 && j >= 4 && j < 8) {
                continue;
            }
            const vtkIdType a = j * n + i;
            const vtkIdType lower[3] = {a, a + 1, a + n + 1};
            const vtkIdType upper[3] = {a, a + n + 1, a + n};
            polys->InsertNextCell(3, lower);
            polys->InsertNextCell(3, upper);
        }
    }
    IslandHole sheet;
    sheet.pinch = 4 * n + 6; // (5, 0)
    const vtkIdType right = points->InsertNextPoint(6.0, 4.0, 0.0);
    const vtkIdType top = points->InsertNextPoint(5.0, 8.5, 0.0);
    const vtkIdType left = points->InsertNextPoint(4.0, 4.0, 0.0);
    const vtkIdType islandRight[3] = {sheet.pinch, right, top};
    const vtkIdType islandLeft[3] = {sheet.pinch, top, left};
    polys->InsertNextCell(3, islandRight);
    polys->InsertNextCell(3, islandLeft);
    const vtkIdType fin[3] = {points->InsertNextPoint(finX, 4.5, -1.0), points->InsertNextPoint(finX, 5.5, -1.0),
                              points->InsertNextPoint(finX, 5.0, 1.0)};
    polys->InsertNextCell(3, fin);
    sheet.mesh = vtkSmartPointer<vtkPolyData>::New();
    sheet.mesh->SetPoints(points);
    sheet.mesh->SetPolys(polys);
    return sheet;
}

} // namespace

TEST(SurfaceHoleFilling, BoundaryLoopsAreSplitWherePinchedAndFollowTheTriangles)
{
    const auto grid = gridWithPinchedHoles();
    ASSERT_EQ(corpus::countPinchVertices(grid), 1);
    std::vector<std::vector<vtkIdType>> loops = findBoundaryLoops(grid);
    // The outer rim and the two triangular holes meeting in point 12.
    ASSERT_EQ(loops.size(), 3u);
    std::sort(loops.begin(), loops.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    EXPECT_EQ(loops[0].size(), 3u);
    EXPECT_EQ(loops[1].size(), 3u);
    EXPECT_EQ(loops[2].size(), 16u);
    for (int hole = 0; hole < 2; ++hole) {
        EXPECT_NE(std::find(loops[hole].begin(), loops[hole].end(), 12), loops[hole].end());
    }

    const auto filled = fillHoles(grid, {});
    ASSERT_TRUE(filled.ok());
    // The flat rim of a flat sheet encloses the sheet itself: filling it would lay a second
    // sheet on the first (its rim edges each a third triangle's), so it is refused as lying on
    // the surface, and only the two holes close.
    EXPECT_EQ(filled.value.report.holesFound, 3);
    EXPECT_EQ(filled.value.report.holesFilled, 2);
    ASSERT_EQ(filled.value.report.unfilled.size(), 1u);
    EXPECT_EQ(filled.value.report.unfilled[0].loop.size(), 16u);
    EXPECT_EQ(filled.value.report.unfilled[0].reasonKey, kHoleFillPatchFoldsKey);
    EXPECT_EQ(corpus::countPinchVertices(filled.value.surface), 0);
    EXPECT_EQ(corpus::countEdges(filled.value.surface).boundary, 16);
}

// Two square holes of k x k squares, one up on the left and one down on the right, that touch
// only at one corner: the border is walked round the lower hole into the upper one through that
// point and back, and is split there into the two holes, for short walks as for long ones; both
// holes close.
TEST(SurfaceHoleFilling, SquareHolesTouchingAtACornerAreSplitThereWhateverTheirSize)
{
    for (const int k : {1, 2, 5, 9}) {
        SCOPED_TRACE(k);
        const int size = 2 * k + 2;
        const auto inBlock = [k](int x, int y, int left, int bottom) {
            return x >= left && x < left + k && y >= bottom && y < bottom + k;
        };
        const auto grid =
            gridWithout([&](int x, int y, bool) { return inBlock(x, y, 1, k + 1) || inBlock(x, y, k + 1, 1); }, size);
        const vtkIdType pinch = (k + 1) * (size + 1) + (k + 1);
        ASSERT_EQ(corpus::countPinchVertices(grid), 1);
        std::vector<std::vector<vtkIdType>> loops = findBoundaryLoops(grid);
        ASSERT_EQ(loops.size(), 3u);
        std::sort(loops.begin(), loops.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
        for (int hole = 0; hole < 2; ++hole) {
            EXPECT_EQ(loops[hole].size(), static_cast<std::size_t>(4 * k));
            EXPECT_EQ(std::count(loops[hole].begin(), loops[hole].end(), pinch), 1);
            std::vector<vtkIdType> distinct = loops[hole];
            std::sort(distinct.begin(), distinct.end());
            EXPECT_EQ(std::adjacent_find(distinct.begin(), distinct.end()), distinct.end());
        }
        EXPECT_EQ(loops[2].size(), static_cast<std::size_t>(4 * size));

        const auto filled = fillHoles(grid, {});
        ASSERT_TRUE(filled.ok());
        EXPECT_EQ(filled.value.report.holesFilled, 2);
        EXPECT_EQ(corpus::countPinchVertices(filled.value.surface), 0);
        EXPECT_EQ(corpus::countEdges(filled.value.surface).boundary, 4 * size);
        EXPECT_EQ(crossingPairs(filled.value.surface), 0);
    }
}

// An edge is a border only when exactly one triangle uses it: a tetrahedron with a face
// missing, doubled, a fin on one edge, or a triangle collapsed onto an edge.
TEST(SurfaceHoleFilling, BoundaryLoopsRunOnlyAlongEdgesOneTriangleUses)
{
    using Triangles = std::vector<std::array<vtkIdType, 3>>;
    const Triangles tetrahedron{{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
    const auto with = [&](Triangles extra, bool dropFirst) {
        Triangles all(tetrahedron.begin() + (dropFirst ? 1 : 0), tetrahedron.end());
        all.insert(all.end(), extra.begin(), extra.end());
        auto points = vtkSmartPointer<vtkPoints>::New();
        for (const auto& p : {std::array<double, 3>{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}}) {
            points->InsertNextPoint(p.data());
        }
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        for (const auto& t : all) {
            polys->InsertNextCell(3, t.data());
        }
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->SetPoints(points);
        mesh->SetPolys(polys);
        return mesh;
    };
    const struct {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        std::vector<std::vector<vtkIdType>> loops;
    } cases[] = {
        {"closed", with({}, false), {}},
        // The surface runs 0 -> 1 -> 2 around the missing face (its triangles run it back).
        {"face 0 2 1 missing", with({}, true), {{0, 1, 2}}},
        {"a face twice", with({{0, 1, 3}}, false), {}},
        {"a face twice, once reversed", with({{0, 3, 1}}, false), {}},
        {"a face wound the wrong way", with({{0, 1, 2}}, true), {}},
        // The fin's edge 0-1 is used three times; its other edges lead nowhere closed.
        {"a fin on edge 0-1", with({{0, 1, 4}}, false), {}},
        {"a triangle collapsed onto edge 0-1", with({{0, 0, 1}}, false), {}},
        {"a collapsed triangle where a face is missing", with({{1, 1, 2}}, true), {}},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<vtkIdType>> loops = findBoundaryLoops(c.mesh);
        for (auto& loop : loops) {
            std::rotate(loop.begin(), std::min_element(loop.begin(), loop.end()), loop.end());
        }
        EXPECT_EQ(loops, c.loops) << c.name;
    }
}

// Hundreds of small holes in a noisy closed scan, some pairs touching in one point: every
// hole closes, the surface ends up closed and manifold, and no patch crosses the surface or
// another patch.
TEST(SurfaceHoleFilling, ThreeHundredHolesWithPinchesCloseWithoutAddingCrossings)
{
    auto scan = corpus::sphere(80.0, 181, 360); // 129,600 triangles
    corpus::addScanNoise(scan, 0.3, 0.08, 17u);
    const corpus::PunchedHoles holed = corpus::punchHoles(scan, {260, 2, 20}, 23u);
    ASSERT_EQ(holed.holes, 300);
    ASSERT_GE(holed.pinchVertices, 20);
    const std::int64_t crossingsBefore = crossingPairs(holed.mesh);

    const auto filled = fillHoles(holed.mesh, {});
    ASSERT_TRUE(filled.ok());
    const HoleFillReport& report = filled.value.report;
    EXPECT_GE(report.holesFound, 300);
    EXPECT_EQ(report.holesFilled, report.holesFound);
    EXPECT_TRUE(report.unfilled.empty());
    const corpus::EdgeCounts edges = corpus::countEdges(filled.value.surface);
    EXPECT_EQ(edges.boundary, 0);
    EXPECT_EQ(edges.nonManifold, 0);
    EXPECT_EQ(crossingPairs(filled.value.surface), crossingsBefore);
    EXPECT_EQ(filled.value.surface->GetNumberOfCells(), holed.mesh->GetNumberOfCells() + report.trianglesAdded);
}

// A coarse part beside a finely sampled one: the median edge of the whole surface is tiny,
// but the holes of the coarse part get triangles as large as their own border edges.
TEST(SurfaceHoleFilling, PatchDensityFollowsTheHolesOwnBorder)
{
    const auto fine = corpus::sphere(10.0, 121, 240); // edges about 0.26 mm
    for (vtkIdType i = 0; i < fine->GetNumberOfPoints(); ++i) {
        double p[3];
        fine->GetPoint(i, p);
        fine->GetPoints()->SetPoint(i, p[0] + 200.0, p[1], p[2]);
    }
    const auto coarse = corpus::openCylinder(60.0, 20.0, 3, 36); // border edges about 10.5 mm
    const auto both = corpus::twoShells(fine, coarse);
    const auto filled = fillHoles(both, {});
    ASSERT_TRUE(filled.ok());
    EXPECT_EQ(filled.value.report.holesFilled, 2);
    // A fair fill of a 36-edge circle needs about 240 triangles; the fine median would ask
    // for more than a thousand times as many.
    EXPECT_LT(filled.value.report.trianglesAdded, 2 * 400);
    EXPECT_GT(filled.value.report.trianglesAdded, 2 * 100);
    EXPECT_EQ(corpus::countEdges(filled.value.surface).boundary, 0);
}

TEST(SurfaceHoleFilling, NewPointsTakeTheMeanColourOfTheirBorder)
{
    const auto cylinder = corpus::openCylinder(10.0, 10.0, 4, 24);
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("Colors");
    colours->SetNumberOfComponents(3);
    for (vtkIdType i = 0; i < cylinder->GetNumberOfPoints(); ++i) {
        colours->InsertNextTuple3(200, 100, 50);
    }
    cylinder->GetPointData()->SetScalars(colours);
    const auto filled = fillHoles(cylinder, {});
    ASSERT_TRUE(filled.ok());
    ASSERT_GT(filled.value.report.pointsAdded, 0);
    auto* carried = vtkUnsignedCharArray::SafeDownCast(filled.value.surface->GetPointData()->GetScalars());
    ASSERT_NE(carried, nullptr);
    ASSERT_EQ(carried->GetNumberOfTuples(), filled.value.surface->GetNumberOfPoints());
    const vtkIdType last = carried->GetNumberOfTuples() - 1;
    EXPECT_EQ(carried->GetComponent(last, 0), 200.0);
    EXPECT_EQ(carried->GetComponent(last, 2), 50.0);
}

TEST(SurfaceHoleFilling, RefusesAMissingSurface)
{
    EXPECT_EQ(fillHoles(nullptr, {}).errorKey, kHoleFillNoSurfaceKey);
    EXPECT_EQ(fillHoles(vtkSmartPointer<vtkPolyData>::New(), {}).errorKey, kHoleFillNoSurfaceKey);
}

TEST(SurfaceHoleFilling, APatchCrossingASurfaceTriangleThatSharesOneCornerIsRefused)
{
    // Only the square hole is asked for; the fin's own border stays open.
    HoleFillSettings settings;
    settings.fillLoop = [](const std::vector<vtkIdType>& loop) {
        return loop.size() == 4 && std::find(loop.begin(), loop.end(), 1) != loop.end();
    };
    const auto open = fillHoles(frameAroundSquareHole(Fin::None), settings);
    ASSERT_TRUE(open.ok());
    EXPECT_EQ(open.value.report.holesFilled, 1) << "without the fin the hole closes";

    for (const Fin fin : {Fin::SharedPoint, Fin::CopiedPoint}) {
        SCOPED_TRACE(fin == Fin::SharedPoint ? "fin on the corner point" : "fin on a copy of the corner point");
        const auto frame = frameAroundSquareHole(fin);
        const std::int64_t crossingsBefore = crossingPairs(frame);
        const auto filled = fillHoles(frame, settings);
        ASSERT_TRUE(filled.ok());
        const HoleFillReport& report = filled.value.report;
        EXPECT_EQ(report.holesFound, 1);
        EXPECT_EQ(report.holesFilled, 0);
        ASSERT_EQ(report.unfilled.size(), 1u);
        EXPECT_EQ(report.unfilled.front().reasonKey, kHoleFillPatchCrossesKey);
        EXPECT_EQ(filled.value.surface->GetNumberOfCells(), frame->GetNumberOfCells());
        EXPECT_EQ(crossingPairs(filled.value.surface), crossingsBefore);
    }
}

TEST(SurfaceHoleFilling, SmallHolesCloseWithTheirOwnLeastAreaTriangulation)
{
    // An L-shaped hole of eight unit edges in a plane (two pairs of them in line): the
    // least-area triangulation covers exactly the hole (area 3) with six triangles, none of
    // them a sliver of three points in line, and no new point.
    const auto grid =
        gridWithout([](int x, int y, bool) { return (x == 1 && y == 1) || (x == 2 && y == 1) || (x == 1 && y == 2); });

    const auto filled = fillHoles(grid, {});
    ASSERT_TRUE(filled.ok());
    EXPECT_EQ(filled.value.report.holesFilled, 1);
    EXPECT_EQ(filled.value.report.pointsAdded, 0);
    EXPECT_EQ(filled.value.report.trianglesAdded, 6);
    const corpus::EdgeCounts edges = corpus::countEdges(filled.value.surface);
    EXPECT_EQ(edges.boundary, 16) << "only the grid's outer border is left";
    EXPECT_EQ(edges.nonManifold, 0);
    double area = 0.0;
    vtkPolyData* surface = filled.value.surface;
    for (vtkIdType cell = surface->GetNumberOfCells() - 6; cell < surface->GetNumberOfCells(); ++cell) {
        double p[3][3];
        const vtkIdType* ids = nullptr;
        vtkIdType count = 0;
        surface->GetCellPoints(cell, count, ids);
        for (int c = 0; c < 3; ++c) {
            surface->GetPoint(ids[c], p[c]);
        }
        // Signed by the +z normal: each patch triangle faces the way the grid does.
        const double signedArea =
            0.5 * ((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]));
        EXPECT_GT(signedArea, 0.1);
        area += signedArea;
    }
    EXPECT_NEAR(area, 3.0, 1e-12);
}

TEST(SurfaceHoleFilling, AClosedSurfaceComesBackWholeAndUntouched)
{
    auto scan = corpus::sphere(40.0, 30, 60);
    corpus::addScanNoise(scan, 0.3, 0.08, 5u);
    const vtkMTimeType pointsTime = scan->GetPoints()->GetMTime();
    const auto filled = fillHoles(scan, {});
    ASSERT_TRUE(filled.ok());
    EXPECT_EQ(filled.value.report.holesFound, 0);
    EXPECT_EQ(filled.value.report.holesFilled, 0);
    ASSERT_EQ(filled.value.surface->GetNumberOfCells(), scan->GetNumberOfCells());
    ASSERT_EQ(filled.value.surface->GetNumberOfPoints(), scan->GetNumberOfPoints());
    EXPECT_NE(filled.value.surface.Get(), scan.Get());
    EXPECT_EQ(scan->GetPoints()->GetMTime(), pointsTime) << "the input is not touched";
    const corpus::EdgeCounts edges = corpus::countEdges(filled.value.surface);
    EXPECT_EQ(edges.boundary, 0);
    EXPECT_EQ(edges.nonManifold, 0);
    for (vtkIdType p = 0; p < scan->GetNumberOfPoints(); p += 97) {
        EXPECT_EQ(filled.value.surface->GetPoint(p)[2], scan->GetPoint(p)[2]);
    }
}

// Each triangle of a coincident soup is a hole of its own, and all of them lie on one another: every
// hole's patch was tested against every triangle (20,000 copies took 15 s, 20,000 triangles
// on one point 5.6 s). A copy's only patch is itself turned over, a second triangle on its three
// points, so each is left open and named; a triangle without area cannot be closed either.
TEST(SurfaceHoleFilling, SoupsOfCoincidentTrianglesAreLeftOpenInTimeLinearInTheirSize)
{
    for (const int count : {2000, 20000}) {
        SCOPED_TRACE(count);
        const auto start = std::chrono::steady_clock::now();
        const auto copies = fillHoles(corpus::coincidentSoup(count, false), {});
        const auto shrunk = fillHoles(corpus::coincidentSoup(count, true), {});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 2.0) << "both soups, the square of 20,000 tests would take far longer";

        ASSERT_TRUE(copies.ok());
        EXPECT_EQ(copies.value.report.holesFound, count);
        EXPECT_EQ(copies.value.report.holesFilled, 0);
        EXPECT_EQ(copies.value.report.trianglesAdded, 0);
        EXPECT_EQ(copies.value.report.pointsAdded, 0);
        ASSERT_EQ(copies.value.report.unfilled.size(), static_cast<std::size_t>(count));
        EXPECT_TRUE(std::all_of(copies.value.report.unfilled.begin(), copies.value.report.unfilled.end(),
                                [](const UnfilledHole& hole) {
                                    return hole.loop.size() == 3u && hole.reasonKey == kHoleFillPatchFoldsKey;
                                }));
        EXPECT_EQ(copies.value.surface->GetNumberOfPolys(), count);

        ASSERT_TRUE(shrunk.ok());
        EXPECT_EQ(shrunk.value.report.holesFound, count);
        EXPECT_EQ(shrunk.value.report.holesFilled, 0);
        EXPECT_EQ(shrunk.value.report.unfilled.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(shrunk.value.surface->GetNumberOfPolys(), count);
    }
}

// Copies of a lone triangle are tested as one: the first still blocks a patch it crosses.
TEST(SurfaceHoleFilling, CopiesOfALoneTriangleThroughAHoleStillBlockItsPatch)
{
    // A 2 x 2 hole in the middle of a 4 x 4 grid, and 50 copies of an upright triangle
    // standing through its middle.
    auto grid = gridWithout([](int x, int y, bool) { return x >= 1 && x <= 2 && y >= 1 && y <= 2; });
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->DeepCopy(grid->GetPolys());
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->DeepCopy(grid->GetPoints());
    constexpr int kCopies = 50;
    for (int copy = 0; copy < kCopies; ++copy) {
        const vtkIdType ids[3] = {points->InsertNextPoint(1.6, 2.0, -1.0), points->InsertNextPoint(2.4, 2.0, -1.0),
                                  points->InsertNextPoint(2.0, 2.0, 1.0)};
        polys->InsertNextCell(3, ids);
    }
    auto withFins = vtkSmartPointer<vtkPolyData>::New();
    withFins->SetPoints(points);
    withFins->SetPolys(polys);

    // The hole's loop has 8 edges; the grid's outer border (16 edges) is a loop too.
    const auto innerHoleLeftOpen = [](const HoleFillReport& report) {
        return std::any_of(report.unfilled.begin(), report.unfilled.end(), [](const UnfilledHole& hole) {
            return hole.loop.size() == 8u && hole.reasonKey == kHoleFillPatchCrossesKey;
        });
    };
    const auto withoutFins = fillHoles(grid, {});
    ASSERT_TRUE(withoutFins.ok());
    ASSERT_FALSE(innerHoleLeftOpen(withoutFins.value.report)) << "nothing else keeps the hole open";

    const auto filled = fillHoles(withFins, {});
    ASSERT_TRUE(filled.ok());
    const HoleFillReport& report = filled.value.report;
    EXPECT_EQ(report.holesFound, withoutFins.value.report.holesFound + kCopies);
    EXPECT_EQ(report.holesFilled, withoutFins.value.report.holesFilled - 1) << "no copy closed by itself turned over";
    EXPECT_EQ(std::count_if(report.unfilled.begin(), report.unfilled.end(),
                            [](const UnfilledHole& hole) {
                                return hole.loop.size() == 3u && hole.reasonKey == kHoleFillPatchFoldsKey;
                            }),
              kCopies);
    EXPECT_TRUE(innerHoleLeftOpen(report));
}

// The address space this process takes now, in bytes (0 when unknown).

// 0 when filling the surface, with 2 GB more address space than the process has and a stop set
// when the loop of 80,002 edges is chosen, ends as cancelled; 1 otherwise.
int setsAsideItsRoomWithin2GigabytesMore(vtkPolyData* surface)
{
    const rlimit limit{test::addressSpaceInUse() + (std::uint64_t{2} << 30), RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &limit);
    std::atomic<bool> stop{false};
    HoleFillSettings settings;
    settings.cancel = &stop;
    settings.fillLoop = [&stop](const std::vector<vtkIdType>& loop) {
        stop = stop || loop.size() == 80002u;
        return true;
    };
    const auto result = fillHoles(surface, settings);
    return !result.ok() && result.errorKey == kHoleFillCancelledKey ? 0 : 1;
}

// Room for a hole's patch was set aside by the square of its border: a band whose one loop has
// 80,002 edges asked for 30 GB before anything was filled, and where memory is limited the
// process ended (std::bad_alloc). The stop ends the filling right after the room is set aside.
TEST(SurfaceHoleFillingDeathTest, ALoopOfEightyThousandEdgesSetsAsideRoomByItsSizeNotItsSquare)
{
    const auto strip = corpus::squareStrip(40000);
    ASSERT_GT(test::addressSpaceInUse(), 0u);
    EXPECT_EXIT(std::_Exit(setsAsideItsRoomWithin2GigabytesMore(strip)), ::testing::ExitedWithCode(0), "");
}

// One hole of 40,002 edges took 85 s and answered a stop set at 5 s after 84 s. A border over
// the limit is left open at once with its reason and its loop (so its size), while the other
// holes close; at the limit a stop set during the hole's attempts ends the filling as
// cancelled within a second, where it used to run on to the end of the hole.
TEST(SurfaceHoleFilling, AHoleOverTheBorderLimitIsLeftOpenAndAStopInsideOneLargeHoleIsHeard)
{
    const HoleFillSettings defaults;
    ASSERT_EQ(defaults.maxBorderEdges, 100000);
    auto dome = corpus::openDome(40.0, 12, 24);
    for (vtkIdType p = 0; p < dome->GetNumberOfPoints(); ++p) {
        double x[3];
        dome->GetPoint(p, x);
        dome->GetPoints()->SetPoint(p, x[0], x[1] + 200.0, x[2]);
    }
    const auto overLimit = corpus::twoShells(corpus::squareStrip(50001), dome);
    auto start = std::chrono::steady_clock::now();
    const auto refused = fillHoles(overLimit, defaults);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    ASSERT_TRUE(refused.ok()) << refused.errorKey;
    EXPECT_EQ(refused.value.report.holesFound, 2);
    EXPECT_EQ(refused.value.report.holesFilled, 1);
    ASSERT_EQ(refused.value.report.unfilled.size(), 1u);
    EXPECT_EQ(refused.value.report.unfilled[0].reasonKey, kHoleFillTooLargeKey);
    EXPECT_EQ(refused.value.report.unfilled[0].loop.size(), 100004u);
    EXPECT_EQ(corpus::countEdges(refused.value.surface).boundary, 100004);

    const auto atLimit = corpus::squareStrip(49999);
    start = std::chrono::steady_clock::now();
    const auto whole = fillHoles(atLimit, defaults);
    const auto takes = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(whole.ok()) << whole.errorKey;
    EXPECT_EQ(whole.value.report.unfilled.size(), 1u);
    EXPECT_NE(whole.value.report.unfilled[0].reasonKey, kHoleFillTooLargeKey);

    std::atomic<bool> stop{false};
    HoleFillSettings stoppable = defaults;
    stoppable.cancel = &stop;
    std::chrono::steady_clock::time_point stoppedAt;
    std::thread stopper([&] {
        std::this_thread::sleep_for(takes / 3);
        stoppedAt = std::chrono::steady_clock::now();
        stop = true;
    });
    const auto stopped = fillHoles(atLimit, stoppable);
    const auto returnedAt = std::chrono::steady_clock::now();
    stopper.join();
    EXPECT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.errorKey, kHoleFillCancelledKey);
    EXPECT_LT(std::chrono::duration<double>(returnedAt - stoppedAt).count(), 1.0);
}

// A stop that comes while the filling is still being set up (here from the loop chooser, which
// runs between the border search and the filing of the triangles) ends it as cancelled with
// the input untouched; the same call without the stop closes every hole.
TEST(SurfaceHoleFilling, AStopDuringTheSetUpEndsCancelledAndTheNextRunFills)
{
    auto scan = corpus::sphere(80.0, 181, 360);
    corpus::addScanNoise(scan, 0.3, 0.08, 3u);
    const corpus::PunchedHoles holed = corpus::punchHoles(scan, {40, 2, 0}, 9u);
    const vtkIdType cells = holed.mesh->GetNumberOfCells();
    const vtkMTimeType pointsTime = holed.mesh->GetPoints()->GetMTime();
    std::atomic<bool> stop{false};
    HoleFillSettings settings;
    settings.cancel = &stop;
    int asked = 0;
    settings.fillLoop = [&](const std::vector<vtkIdType>&) {
        ++asked;
        stop = true;
        return true;
    };
    const auto stopped = fillHoles(holed.mesh, settings);
    EXPECT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.errorKey, kHoleFillCancelledKey);
    EXPECT_GT(asked, 0) << "the stop came during the set-up";
    EXPECT_EQ(holed.mesh->GetNumberOfCells(), cells);
    EXPECT_EQ(holed.mesh->GetPoints()->GetMTime(), pointsTime);

    stop = false;
    settings.fillLoop = {};
    const auto filled = fillHoles(holed.mesh, settings);
    ASSERT_TRUE(filled.ok());
    EXPECT_EQ(filled.value.report.holesFilled, filled.value.report.holesFound);
    EXPECT_EQ(corpus::countEdges(filled.value.surface).boundary, 0);
}

// On a large surface only the cells around the holes are watched for crossings: a thin
// triangle of another shell standing through one of two holes on a sphere of 129,600
// triangles keeps that hole open, while the other closes.
TEST(SurfaceHoleFilling, OnALargeScanAPatchCrossingAnotherShellThroughItsHoleIsRefused)
{
    auto scan = corpus::sphere(80.0, 181, 360);
    corpus::addScanNoise(scan, 0.3, 0.08, 29u);
    const auto nearest = [&](double x) {
        vtkIdType best = 0;
        double bestDistance = 1e300;
        for (vtkIdType p = 0; p < scan->GetNumberOfPoints(); ++p) {
            double q[3];
            scan->GetPoint(p, q);
            const double d = (q[0] - x) * (q[0] - x) + q[1] * q[1] + q[2] * q[2];
            if (d < bestDistance) {
                bestDistance = d;
                best = p;
            }
        }
        return best;
    };
    const vtkIdType stabbed = nearest(80.0);
    const vtkIdType open = nearest(-80.0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType* ids = nullptr;
    vtkIdType size = 0;
    for (scan->GetPolys()->InitTraversal(); scan->GetPolys()->GetNextCell(size, ids);) {
        if (std::find(ids, ids + size, stabbed) == ids + size && std::find(ids, ids + size, open) == ids + size) {
            polys->InsertNextCell(size, ids);
        }
    }
    // The fin: radial through the stabbed point, 0.6 mm wide at its base, far inside the
    // hole's ring of about 1.4 mm.
    double c[3];
    scan->GetPoint(stabbed, c);
    const vtkIdType fin[3] = {scan->GetPoints()->InsertNextPoint(c[0] - 2.0, c[1] - 0.3, c[2]),
                              scan->GetPoints()->InsertNextPoint(c[0] - 2.0, c[1] + 0.3, c[2]),
                              scan->GetPoints()->InsertNextPoint(c[0] + 2.0, c[1], c[2])};
    polys->InsertNextCell(3, fin);
    scan->SetPolys(polys);
    const std::int64_t crossingsBefore = crossingPairs(scan);

    HoleFillSettings settings;
    settings.fillLoop = [](const std::vector<vtkIdType>& loop) { return loop.size() > 3; }; // not the fin
    const auto filled = fillHoles(scan, settings);
    ASSERT_TRUE(filled.ok());
    const HoleFillReport& report = filled.value.report;
    EXPECT_EQ(report.holesFound, 2);
    EXPECT_EQ(report.holesFilled, 1);
    ASSERT_EQ(report.unfilled.size(), 1u);
    EXPECT_EQ(report.unfilled.front().reasonKey, kHoleFillPatchCrossesKey);
    const std::vector<vtkIdType>& kept = report.unfilled.front().loop;
    double first[3];
    scan->GetPoint(kept.front(), first);
    EXPECT_GT(first[0], 0.0) << "the stabbed hole stays open, not the other";
    EXPECT_EQ(crossingPairs(filled.value.surface), crossingsBefore);
}

// The leg's holes that defeated the filler: a hole with a folded (wrongly wound) triangle on its
// rim was never found, so the statistics counted it while Fill Holes listed nothing; a hole round
// an island hanging on at one point was split there, and its island's outline "closed" by a
// second copy of the island (a non-manifold edge) while the rim's patch crossed the island.
// Every hole is listed and closed; what is left open is read from the written file.
TEST(SurfaceHoleFilling, EveryHoleOfALegWithFoldsIslandsSlitsAndTouchingHolesIsListedAndClosed)
{
    const corpus::AwkwardHoles leg = corpus::legWithAwkwardHoles(31u);
    const test::StlSolidCounts scan = test::writtenAsStlAndReadBack(leg.mesh);
    ASSERT_EQ(scan.pieces, 1) << scan.text();

    const std::vector<std::vector<vtkIdType>> loops = findBoundaryLoops(leg.mesh);
    const auto isRim = [&](const std::vector<vtkIdType>& loop) {
        return static_cast<int>(loop.size()) >= leg.rimSegments;
    };
    const auto holes = std::count_if(loops.begin(), loops.end(), [&](const auto& loop) { return !isRim(loop); });
    EXPECT_EQ(holes, leg.holes) << "the two touching pairs count as two holes each, the island's ring as one";
    EXPECT_EQ(loops.size() - static_cast<std::size_t>(holes), 2u);
    // Every border edge of the scan is on one listed loop once.
    std::size_t listedEdges = 0;
    for (const auto& loop : loops) {
        listedEdges += loop.size();
    }
    EXPECT_EQ(static_cast<std::int64_t>(listedEdges), scan.openEdges);

    HoleFillSettings settings;
    settings.fillLoop = [&](const std::vector<vtkIdType>& loop) { return !isRim(loop); };
    const auto filled = fillHoles(leg.mesh, settings);
    ASSERT_TRUE(filled.ok());
    const HoleFillReport& report = filled.value.report;
    EXPECT_EQ(report.holesFound, leg.holes);
    EXPECT_EQ(report.holesFilled, leg.holes);
    for (const UnfilledHole& hole : report.unfilled) {
        ADD_FAILURE() << "left open (" << hole.loop.size() << " points): " << hole.reasonKey;
    }

    const test::StlSolidCounts closed = test::writtenAsStlAndReadBack(filled.value.surface);
    EXPECT_EQ(closed.openEdges, 2 * leg.rimSegments) << "only the two open ends: " << closed.text();
    EXPECT_EQ(closed.nonManifoldEdges, 0) << closed.text();
    EXPECT_EQ(closed.pieces, 1) << closed.text();
    EXPECT_EQ(scan.wronglyWoundEdges, 2);
    EXPECT_LE(closed.wronglyWoundEdges, 3) << "only the folded triangle's three sides";
    EXPECT_EQ(crossingPairs(filled.value.surface), crossingPairs(leg.mesh));
}

// A hole round an island, one of whose halves a loose fin blocks: whichever half is closed
// first, the hole is told as open and is left open all round, just as its loop says (before,
// with the fin in the half closed second, the other half's patch stayed while the hole was
// told as not filled, and the next run found another hole there). Without the fin it closes.
TEST(SurfaceHoleFilling, AHoleRoundAnIslandIsClosedWholeOrLeftAsItWas)
{
    const struct {
        const char* name;
        double finX;
        bool blocked;
    } cases[] = {{"no fin", 30.0, false}, {"fin in the left half", 2.0, true}, {"fin in the right half", 8.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IslandHole sheet = sheetWithIslandHole(c.finX);
        HoleFillSettings settings;
        settings.fillLoop = [&](const std::vector<vtkIdType>& loop) {
            return std::find(loop.begin(), loop.end(), sheet.pinch) != loop.end();
        };
        const std::vector<std::vector<vtkIdType>> loops = findBoundaryLoops(sheet.mesh);
        const auto hole = std::find_if(loops.begin(), loops.end(), settings.fillLoop);
        ASSERT_NE(hole, loops.end());
        ASSERT_EQ(std::count(hole->begin(), hole->end(), sheet.pinch), 2) << "one loop through the island's point";
        const test::StlSolidCounts before = test::writtenAsStlAndReadBack(sheet.mesh);

        const auto filled = fillHoles(sheet.mesh, settings);
        ASSERT_TRUE(filled.ok());
        const HoleFillReport& report = filled.value.report;
        EXPECT_EQ(report.holesFound, 1);
        const test::StlSolidCounts after = test::writtenAsStlAndReadBack(filled.value.surface);
        EXPECT_EQ(after.nonManifoldEdges, 0) << after.text();
        EXPECT_EQ(crossingPairs(filled.value.surface), crossingPairs(sheet.mesh));
        if (!c.blocked) {
            EXPECT_EQ(report.holesFilled, 1);
            EXPECT_TRUE(report.unfilled.empty());
            EXPECT_EQ(after.openEdges, before.openEdges - static_cast<std::int64_t>(hole->size())) << after.text();
            continue;
        }
        EXPECT_EQ(report.holesFilled, 0);
        ASSERT_EQ(report.unfilled.size(), 1u);
        EXPECT_EQ(report.unfilled.front().reasonKey, kHoleFillPatchCrossesKey);
        EXPECT_EQ(report.unfilled.front().loop, *hole);
        EXPECT_EQ(report.trianglesAdded, 0);
        EXPECT_EQ(report.pointsAdded, 0);
        EXPECT_EQ(filled.value.surface->GetNumberOfCells(), sheet.mesh->GetNumberOfCells());
        EXPECT_EQ(after.openEdges, before.openEdges) << after.text();
        // The next run finds the same hole and tells the same.
        const std::vector<std::vector<vtkIdType>> again = findBoundaryLoops(filled.value.surface);
        EXPECT_NE(std::find(again.begin(), again.end(), *hole), again.end());
        const auto second = fillHoles(filled.value.surface, settings);
        ASSERT_TRUE(second.ok());
        ASSERT_EQ(second.value.report.unfilled.size(), 1u);
        EXPECT_EQ(second.value.report.unfilled.front().loop, *hole);
    }
}

// The loops are first looked for on the input's polygons as they stand; a surface that also
// holds quads, or lines beside its triangles, is triangulated and searched again, so every
// edge of its polygons counts. An open box (five faces of a cube) has one hole of four edges
// whatever its faces are made of.
TEST(SurfaceHoleFilling, AnOpenBoxOfQuadsOrWithLinesBesideItsTrianglesHasItsOneHoleClosed)
{
    // The closed box's faces are its triangles two by two (f0 f1 f2, f0 f2 f3); the second
    // face (z = 1) is left open, and the first `quads` faces kept become quads.
    const auto box = [](int quads, bool withLine) {
        const vtkSmartPointer<vtkPolyData> closed = corpus::closedBox(0, 0, 0, 1, 1, 1);
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        int kept = 0;
        for (vtkIdType face = 0; face < 6; ++face) {
            if (face == 1) {
                continue;
            }
            vtkIdType size = 0;
            const vtkIdType* first = nullptr;
            const vtkIdType* second = nullptr;
            closed->GetCellPoints(2 * face, size, first);
            const vtkIdType f[3] = {first[0], first[1], first[2]};
            closed->GetCellPoints(2 * face + 1, size, second);
            if (kept++ < quads) {
                const vtkIdType quad[4] = {f[0], f[1], f[2], second[2]};
                polys->InsertNextCell(4, quad);
            } else {
                polys->InsertNextCell(3, f);
                polys->InsertNextCell(3, second);
            }
        }
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->SetPoints(closed->GetPoints());
        mesh->SetPolys(polys);
        if (withLine) {
            auto lines = vtkSmartPointer<vtkCellArray>::New();
            const vtkIdType line[2] = {0, 7};
            lines->InsertNextCell(2, line);
            mesh->SetLines(lines);
        }
        return mesh;
    };
    struct Case {
        const char* name;
        int quads;
        bool withLine;
    };
    for (const Case& c : {Case{"triangles", 0, false}, Case{"one quad among triangles", 1, false},
                          Case{"all quads", 5, false}, Case{"triangles and a line", 0, true}}) {
        SCOPED_TRACE(c.name);
        const auto filled = fillHoles(box(c.quads, c.withLine), {});
        ASSERT_TRUE(filled.ok());
        EXPECT_EQ(filled.value.report.holesFound, 1);
        EXPECT_EQ(filled.value.report.holesFilled, 1);
        vtkPolyData* surface = filled.value.surface;
        EXPECT_EQ(surface->GetNumberOfLines(), 0);
        EXPECT_EQ(surface->GetPolys()->IsHomogeneous(), 3) << "only triangles come back";
        EXPECT_GE(surface->GetNumberOfPolys(), 12);
        const corpus::EdgeCounts edges = corpus::countEdges(surface);
        EXPECT_EQ(edges.boundary, 0);
        EXPECT_EQ(edges.nonManifold, 0);
    }
}

namespace {

// The cap round the pole of a finely sampled latitude-longitude scan: the pole point, then
// rings of `segments` points 2 mm apart in radius, each moved along the axis by up to 0.3 mm
// of scanner noise. Next to the pole the triangles are wedges a fraction of a degree wide, so
// a small hole there is a sliver whose rim zigzags along the axis by far more than its width.
vtkSmartPointer<vtkPolyData> poleCap(int segments, int rings, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-0.3, 0.3);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->InsertNextPoint(0.0, 0.0, 0.0);
    for (int ring = 1; ring <= rings; ++ring) {
        for (int s = 0; s < segments; ++s) {
            const double angle = 2.0 * M_PI * s / segments;
            const double radius = 2.0 * ring;
            points->InsertNextPoint(radius * std::cos(angle), radius * std::sin(angle),
                                    -radius * radius / 600.0 + noise(random));
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int s = 0; s < segments; ++s) {
        const vtkIdType fan[3] = {0, 1 + (s + 1) % segments, 1 + s};
        polys->InsertNextCell(3, fan);
    }
    corpus::stitchRings(polys, 1, rings - 1, segments);
    auto cap = vtkSmartPointer<vtkPolyData>::New();
    cap->SetPoints(points);
    cap->SetPolys(polys);
    return cap;
}

} // namespace

// Small holes among the wedges round the pole of a scan: seen along its best plane the rim of
// such a sliver crosses itself, so no patch laid in a plane closes it, and across it two rim
// points are often joined by an edge of the surface, which a patch must not take again. Each is
// closed by its least-area triangulation in space, without a new point, without crossing
// anything and without an edge of three triangles. (Seeds 1 and 10 left two holes open each;
// seed 9 closed all with three edges of three triangles.)
TEST(SurfaceHoleFilling, SliverHolesAtAPoleAreClosedThoughTheirRimsCrossThemselvesInAnyPlane)
{
    constexpr int kSegments = 1000;
    for (const std::uint32_t seed : {1u, 9u, 10u}) {
        SCOPED_TRACE(seed);
        const auto cap = corpus::punchHoles(poleCap(kSegments, 10, seed), {30, 2, 0}, seed).mesh;
        ASSERT_EQ(crossingPairs(cap), 0);
        ASSERT_EQ(corpus::countEdges(cap).nonManifold, 0);
        HoleFillSettings settings;
        // The cap's own open edge stays as it is.
        settings.fillLoop = [](const std::vector<vtkIdType>& loop) { return loop.size() < kSegments; };
        const auto filled = fillHoles(cap, settings);
        ASSERT_TRUE(filled.ok());
        const HoleFillReport& report = filled.value.report;
        EXPECT_EQ(report.holesFound, 5);
        EXPECT_EQ(report.holesFilled, report.holesFound);
        for (const UnfilledHole& hole : report.unfilled) {
            ADD_FAILURE() << "a hole of " << hole.loop.size() << " edges is left open: " << hole.reasonKey;
        }
        EXPECT_EQ(report.pointsAdded, 0);
        const std::vector<std::vector<vtkIdType>> left = findBoundaryLoops(filled.value.surface);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left.front().size(), static_cast<std::size_t>(kSegments)) << "only the cap's own edge is open";
        EXPECT_EQ(corpus::countEdges(filled.value.surface).nonManifold, 0);
        EXPECT_EQ(crossingPairs(filled.value.surface), 0);
    }
}

namespace {

// An 8 x 8 grid with a ragged hole in its middle: a triangle hangs on there at its corners and
// two rims touch along a sawtooth of points, so that the halves the hole is closed in share
// three points. Filled as it was, the hole got one triangle on those three points from each half,
// wound both ways: the same triangle twice and two edges of three triangles, where the grid had
// none.
vtkSmartPointer<vtkPolyData> gridWithAFoldingHole()
{
    static const std::set<std::array<int, 3>> dropped = {
        {4, 2, 0}, {5, 2, 0}, {5, 2, 1}, {6, 2, 1}, {2, 3, 1}, {3, 3, 0}, {3, 3, 1}, {4, 3, 0}, {5, 3, 0},
        {5, 3, 1}, {6, 3, 0}, {6, 3, 1}, {2, 4, 0}, {2, 4, 1}, {3, 4, 0}, {4, 4, 0}, {4, 4, 1}, {5, 4, 0},
        {5, 4, 1}, {6, 4, 0}, {6, 4, 1}, {2, 5, 0}, {2, 5, 1}, {4, 5, 0}, {6, 5, 0}, {6, 5, 1}, {2, 6, 0},
        {2, 6, 1}, {3, 6, 0}, {3, 6, 1}, {4, 6, 0}, {4, 6, 1}, {6, 6, 0}, {6, 6, 1}};
    return gridWithout([](int x, int y, bool upper) { return dropped.count({x, y, upper ? 1 : 0}) > 0; }, 8);
}

// The test's own count of each edge's triangles (by point ids) and of triangles on the same
// three points, whatever their winding.
struct EdgeByEdge {
    std::map<std::pair<vtkIdType, vtkIdType>, int> uses;
    int repeatedTriangles = 0;
    int edgesOfThreeOrMore() const
    {
        return static_cast<int>(std::count_if(uses.begin(), uses.end(), [](const auto& e) { return e.second > 2; }));
    }
};

EdgeByEdge edgeByEdge(vtkPolyData* mesh)
{
    EdgeByEdge counts;
    std::set<std::array<vtkIdType, 3>> seen;
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    vtkCellArray* polys = mesh->GetPolys();
    for (polys->InitTraversal(); polys->GetNextCell(size, ids);) {
        if (size != 3) {
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            ++counts.uses[{std::min(ids[k], ids[(k + 1) % 3]), std::max(ids[k], ids[(k + 1) % 3])}];
        }
        std::array<vtkIdType, 3> corners{ids[0], ids[1], ids[2]};
        std::sort(corners.begin(), corners.end());
        counts.repeatedTriangles += seen.insert(corners).second ? 0 : 1;
    }
    return counts;
}

} // namespace

// Hole filling never lays a triangle twice nor gives an edge a third triangle: on the grid whose
// hole's fill folded, every edge of the result, counted by the test, has at most two triangles,
// no triangle repeats another's points, every edge the grid had keeps its count or closes its
// border, and each hole is either filled or named with its reason.
TEST(SurfaceHoleFilling, AHoleWhoseFillWouldFoldIsClosedEdgeByEdgeCleanlyOrLeftAndNamed)
{
    const vtkSmartPointer<vtkPolyData> grid = gridWithAFoldingHole();
    const EdgeByEdge before = edgeByEdge(grid);
    ASSERT_EQ(before.edgesOfThreeOrMore(), 0);
    ASSERT_EQ(before.repeatedTriangles, 0);

    const auto filled = fillHoles(grid, {});
    ASSERT_TRUE(filled.ok());
    const HoleFillReport& report = filled.value.report;
    const EdgeByEdge after = edgeByEdge(filled.value.surface);
    for (const auto& [edge, uses] : after.uses) {
        EXPECT_LE(uses, 2) << "edge " << edge.first << "-" << edge.second;
        const auto was = before.uses.find(edge);
        if (was != before.uses.end()) {
            EXPECT_GE(uses, was->second) << "edge " << edge.first << "-" << edge.second;
        }
    }
    EXPECT_EQ(after.edgesOfThreeOrMore(), 0);
    EXPECT_EQ(after.repeatedTriangles, 0);
    EXPECT_EQ(corpus::countEdges(filled.value.surface).nonManifold, 0);
    EXPECT_EQ(report.holesFilled + static_cast<int>(report.unfilled.size()), report.holesFound);
    for (const UnfilledHole& hole : report.unfilled) {
        EXPECT_FALSE(hole.reasonKey.empty());
        EXPECT_GE(hole.loop.size(), 3u);
    }
    std::printf("[ note ] %d of %d holes filled:", report.holesFilled, report.holesFound);
    for (const UnfilledHole& hole : report.unfilled) {
        std::printf(" a border of %zu points left (%s);", hole.loop.size(), hole.reasonKey.c_str());
    }
    std::printf("\n");
}

// The same over many ragged holes: 400 grids with a random third of the middle's triangles
// taken out (islands on their corners, touching rims, sawtooths): no fill lays a triangle twice
// or gives an edge a third triangle, and every hole is filled or named.
TEST(SurfaceHoleFilling, RaggedHolesNeverGetATriangleTwiceOrAnEdgeOfThree)
{
    std::mt19937 random(1);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    int unfilled = 0;
    for (int trial = 0; trial < 400; ++trial) {
        std::set<std::array<int, 3>> dropped;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                for (int upper = 0; upper < 2; ++upper) {
                    if (std::abs(x - 4) <= 2 && std::abs(y - 4) <= 2 && share(random) < 0.6) {
                        dropped.insert({x, y, upper});
                    }
                }
            }
        }
        const vtkSmartPointer<vtkPolyData> grid = gridWithout(
            [&](int x, int y, bool upper) {
                return dropped.count({x, y, upper ? 1 : 0}) > 0;
            },
            8);
        const auto filled = fillHoles(grid, {});
        ASSERT_TRUE(filled.ok());
        const EdgeByEdge after = edgeByEdge(filled.value.surface);
        ASSERT_EQ(after.edgesOfThreeOrMore(), 0) << "trial " << trial;
        ASSERT_EQ(after.repeatedTriangles, 0) << "trial " << trial;
        const HoleFillReport& report = filled.value.report;
        ASSERT_EQ(report.holesFilled + static_cast<int>(report.unfilled.size()), report.holesFound);
        unfilled += static_cast<int>(report.unfilled.size());
    }
    std::printf("[ note ] %d holes left open over 400 grids (each grid's outer border among them)\n", unfilled);
}
