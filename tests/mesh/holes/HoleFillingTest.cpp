/*
 * Checks, on hand-made borders, how a hole's rim becomes a triangle patch, how the patch's
 * interior is smoothed and how a typical edge length is measured. Helpers build a points-only mesh
 * whose ids run in rim order; buildHoleFillPatch turns it into a patch with the rim points first
 * and the grid points after them, and a flag array tells the two apart. The smoothing tests rely
 * on that order and on those flags. Coverage is checked by summing unsigned triangle areas, so the
 * expected totals are the areas of the rim polygons. One test also bounds the wall-clock time of a
 * very long rim.
 */
#include "mesh/holes/HoleFillPatch.h"
#include "mesh/holes/HoleFillSmoothing.h"
#include "mesh/holes/MedianEdgeLength.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDoubleArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

using namespace fendral;
using namespace fendral::mesh;

namespace {

using Point2 = std::array<double, 2>;

// Points only: the patch builder reads the loop's coordinates by id.
vtkSmartPointer<vtkPolyData> loopMesh(const std::vector<std::array<double, 3>>& loop)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints stores floats by default; doubles keep the rim coordinates exact for the tight
    // comparisons in the tests.
    points->SetDataTypeToDouble();
    for (const auto& p : loop) {
        points->InsertNextPoint(p.data());
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    return mesh;
}

std::vector<vtkIdType> idsUpTo(std::size_t count)
{
    std::vector<vtkIdType> ids(count);
    // Ids follow the order in which loopMesh inserts the points, so id i is loop[i].
    std::iota(ids.begin(), ids.end(), vtkIdType{0});
    return ids;
}

// Counter-clockwise square of side `side` in the plane z = 0, `perSide` points per side.
std::vector<std::array<double, 3>> squareLoop(double side, int perSide)
{
    std::vector<std::array<double, 3>> loop;
    const double step = side / perSide;
    // Each run leaves out its end corner, which the next run starts with, so no point is doubled:
    // side 10 with 10 per side gives 40 points, ids 0 to 9 from (0, 0) to (9, 0) and id 10 at (10,
    // 0).
    for (int i = 0; i < perSide; ++i)
        loop.push_back({i * step, 0, 0});
    for (int i = 0; i < perSide; ++i)
        loop.push_back({side, i * step, 0});
    for (int i = 0; i < perSide; ++i)
        loop.push_back({side - i * step, side, 0});
    for (int i = 0; i < perSide; ++i)
        loop.push_back({0, side - i * step, 0});
    return loop;
}

vtkDoubleArray* interiorFlags(vtkPolyData* patch)
{
    // Null when the array is absent or does not hold doubles. The pointer is borrowed, so the
    // patch must outlive it.
    return vtkDoubleArray::SafeDownCast(patch->GetPointData()->GetArray(kHoleFillInteriorArray));
}

std::vector<std::array<vtkIdType, 3>> trianglesOf(vtkPolyData* patch)
{
    std::vector<std::array<vtkIdType, 3>> triangles;
    // NewIterator hands over a reference that the caller must release; TakeSmartPointer adopts it
    // without adding a second one, which would leak the iterator.
    auto iterator = vtk::TakeSmartPointer(patch->GetPolys()->NewIterator());
    for (iterator->GoToFirstCell(); !iterator->IsDoneWithTraversal(); iterator->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        iterator->GetCurrentCell(size, ids);
        EXPECT_EQ(size, 3);
        // The ids are copied because the iterator's pointer is only good until it moves on.
        triangles.push_back({ids[0], ids[1], ids[2]});
    }
    return triangles;
}

} // namespace

TEST(HoleFillPatch, SquareLoopGetsAHexagonalGridClearOfTheBorder)
{
    const auto loop = squareLoop(10.0, 10);
    auto mesh = loopMesh(loop);
    // The result is a temporary; the smart pointer keeps the patch alive after it, and the raw
    // flag pointer below depends on that.
    const vtkSmartPointer<vtkPolyData> patch = buildHoleFillPatch(mesh, idsUpTo(loop.size()), 1.0, 20000).value;
    ASSERT_TRUE(patch);
    vtkDoubleArray* flags = interiorFlags(patch);
    ASSERT_TRUE(flags);
    // Strictly more points than the rim has, or the checks on interior points below would pass
    // without looking at one.
    ASSERT_GT(patch->GetNumberOfPoints(), static_cast<vtkIdType>(loop.size()));

    // The loop's frame puts the grid rows across x for a square in the plane z = 0.
    std::vector<double> rows;
    for (vtkIdType id = 0; id < patch->GetNumberOfPoints(); ++id) {
        double p[3];
        patch->GetPoint(id, p);
        if (id < static_cast<vtkIdType>(loop.size())) {
            EXPECT_EQ(flags->GetValue(id), 0.0);
            EXPECT_DOUBLE_EQ(p[0], loop[static_cast<std::size_t>(id)][0]) << "loop points come first, in order";
            continue;
        }
        EXPECT_EQ(flags->GetValue(id), 1.0);
        EXPECT_NEAR(p[2], 0.0, 1e-12);
        // Distance to the nearest of the four sides, which holds only for this axis-aligned
        // square: (0.6, 5) gives min(0.6, 9.4, 5, 5) = 0.6 and passes. The clearance is 0.55 times
        // the edge length, here 1.0.
        const double border = std::min({p[0], 10.0 - p[0], p[1], 10.0 - p[1]});
        EXPECT_GE(border, 0.55 - 1e-9);
        rows.push_back(p[0]);
    }
    // Points of one row differ in x by rounding, and std::unique merges only neighbours, so the
    // values must be sorted first to leave one entry per row.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end(), [](double a, double b) { return std::abs(a - b) < 1e-9; }),
               rows.end());
    ASSERT_GE(rows.size(), 2u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Rows of equilateral triangles with side 1 lie sqrt(3) / 2 = 0.8660254 apart.
        EXPECT_NEAR(rows[i] - rows[i - 1], 0.8660254, 1e-6);
    }

    double area = 0.0;
    for (const auto& t : trianglesOf(patch)) {
        double a[3], b[3], c[3];
        patch->GetPoint(t[0], a);
        patch->GetPoint(t[1], b);
        patch->GetPoint(t[2], c);
        const double centroid[2] = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3};
        EXPECT_TRUE(centroid[0] > 0 && centroid[0] < 10 && centroid[1] > 0 && centroid[1] < 10);
        // Half the cross product without its sign: a flipped or overlapping triangle adds to the
        // sum instead of cancelling, so an overlap pushes the total above 100 and a gap pulls it
        // below.
        area += std::abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
    }
    EXPECT_NEAR(area, 100.0, 1e-6) << "the patch covers the hole exactly once";
}

TEST(HoleFillPatch, SmallTriangularHoleIsClosedByItsOwnTriangle)
{
    // The point deepest inside this triangle is (0.5 + 0.5 - 0.7071) / 2 = 0.146 from the border,
    // under the clearance of 0.55, so no grid point fits and only the three rim points remain.
    auto mesh = loopMesh({{0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}});
    const vtkSmartPointer<vtkPolyData> patch = buildHoleFillPatch(mesh, idsUpTo(3), 1.0, 20000).value;
    ASSERT_TRUE(patch);
    EXPECT_EQ(patch->GetNumberOfPoints(), 3);
    ASSERT_EQ(patch->GetNumberOfCells(), 1);
}

TEST(HoleFillPatch, DegenerateLoopsFailWithTheirReasonAndLeaveTheMeshAlone)
{
    struct Case {
        const char* label;
        std::vector<std::array<double, 3>> loop;
        // Kept apart from the loop so that a case can name ids the mesh does not have.
        std::vector<vtkIdType> ids;
        const char* key;
    };
    // The first three loops have valid ids but enclose no area. The last two use a sound triangle
    // whose valid ids are 0 to 2, so only the ids 7 and -1 can be the reason for the failure.
    const Case cases[] = {
        {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, idsUpTo(4), kHoleFillFlatLoopKey},
        {"all in one spot", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, idsUpTo(3), kHoleFillFlatLoopKey},
        {"out and back", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}}, idsUpTo(4), kHoleFillFlatLoopKey},
        {"two points", {{0, 0, 0}, {1, 0, 0}}, idsUpTo(2), kHoleFillTooFewPointsKey},
        {"id beyond the mesh", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 7}, kHoleFillInvalidLoopKey},
        {"negative id", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, -1, 2}, kHoleFillInvalidLoopKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto mesh = loopMesh(c.loop);
        const vtkIdType points = mesh->GetNumberOfPoints();
        const vtkIdType cells = mesh->GetNumberOfCells();
        // The time of a vtkPolyData also covers its points and cell arrays, so comparing it
        // catches announced edits that leave both counts unchanged.
        const vtkMTimeType time = mesh->GetMTime();
        const HoleFillPatchResult result = buildHoleFillPatch(mesh, c.ids, 1.0, 20000);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.errorKey, c.key);
        EXPECT_EQ(result.value, nullptr);
        EXPECT_EQ(mesh->GetNumberOfPoints(), points);
        EXPECT_EQ(mesh->GetNumberOfCells(), cells);
        EXPECT_EQ(mesh->GetMTime(), time);
    }
    // A null mesh has no key of its own: it is reported as too few points even though three ids
    // are given.
    EXPECT_EQ(buildHoleFillPatch(nullptr, idsUpTo(3), 1.0, 20000).errorKey, kHoleFillTooFewPointsKey);
}

TEST(HoleFillPatch, ConcaveLoopGetsNoTriangleInItsNotch)
{
    // An L: the square [0,6]^2 without its upper right quarter [3,6]^2.
    auto mesh = loopMesh({{0, 0, 0}, {6, 0, 0}, {6, 3, 0}, {3, 3, 0}, {3, 6, 0}, {0, 6, 0}});
    const vtkSmartPointer<vtkPolyData> patch = buildHoleFillPatch(mesh, idsUpTo(6), 1.0, 20000).value;
    ASSERT_TRUE(patch);
    double area = 0.0;
    for (const auto& t : trianglesOf(patch)) {
        double a[3], b[3], c[3];
        patch->GetPoint(t[0], a);
        patch->GetPoint(t[1], b);
        patch->GetPoint(t[2], c);
        const double cx = (a[0] + b[0] + c[0]) / 3;
        const double cy = (a[1] + b[1] + c[1]) / 3;
        // The triangle (6, 3), (3, 6), (3, 3) that would bridge the notch has its centroid at (4,
        // 4) and is caught here.
        EXPECT_FALSE(cx > 3 && cy > 3) << "triangle in the notch";
        area += std::abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
    }
    // 36 - 9 = 27; bridging the notch would add 4.5.
    EXPECT_NEAR(area, 27.0, 1e-6);
}

TEST(HoleFillPatch, EdgeLengthFallsBackToOneAndGrowsToKeepThePointBudget)
{
    const auto loop = squareLoop(10.0, 10);
    auto mesh = loopMesh(loop);
    const auto ids = idsUpTo(loop.size());
    // A budget of 0 means no limit rather than no points: the count equals the one under a budget
    // of 20000, as checked below.
    const vtkIdType atOne = buildHoleFillPatch(mesh, ids, 1.0, 0).value->GetNumberOfPoints();
    EXPECT_EQ(buildHoleFillPatch(mesh, ids, 0.0, 0).value->GetNumberOfPoints(), atOne);
    EXPECT_EQ(buildHoleFillPatch(mesh, ids, -3.0, 0).value->GetNumberOfPoints(), atOne);
    EXPECT_EQ(buildHoleFillPatch(mesh, ids, 1.0, 20000).value->GetNumberOfPoints(), atOne) << "budget not reached";

    // At edge length 0.1 the square would take about 100 / (0.866 * 0.01) = 11,500 grid points, so
    // the spacing has to grow. The strip kept clear along the border costs points, hence the wide
    // range accepted below.
    const vtkIdType budgeted =
        buildHoleFillPatch(mesh, ids, 0.1, 50).value->GetNumberOfPoints() - static_cast<vtkIdType>(loop.size());
    EXPECT_GT(budgeted, 20);
    EXPECT_LE(budgeted, 60) << "about the budget of 50 interior points";
}

// A long hole with a zigzag rim: each grid point was tested against every border edge, and so
// was each triangle kept (40,000 edges took seconds). What the patch must be is checked against
// every edge here: interior points inside and clear of the border, one disk over the whole hole.
TEST(HoleFillPatch, ALongZigzagHoleGetsItsGridInTimeLinearInItsBorder)
{
    constexpr int kLength = 20000;
    std::vector<std::array<double, 3>> loop;
    for (int x = 0; x < kLength; ++x) {
        loop.push_back({double(x), 0, 0});
    }
    // The upper rim runs back from (20000, 4) over (19999, 5) to (1, 5), and the loop closes with
    // a slanted edge down to (0, 0).
    for (int x = kLength; x > 0; --x) {
        loop.push_back({double(x), x % 2 == 0 ? 4.0 : 5.0, 0});
    }
    double area = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const auto& a = loop[i];
        const auto& b = loop[(i + 1) % loop.size()];
        // Shoelace sum, positive because the loop runs counter-clockwise; it comes to 89,996 here.
        area += (a[0] * b[1] - b[0] * a[1]) / 2;
    }
    auto mesh = loopMesh(loop);
    // Only the patch building is timed; the edge-by-edge checks below are slow by design and stay
    // outside the limit.
    const auto start = std::chrono::steady_clock::now();
    const vtkSmartPointer<vtkPolyData> patch = buildHoleFillPatch(mesh, idsUpTo(loop.size()), 1.0, 20000).value;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    ASSERT_TRUE(patch);

    const auto n = static_cast<vtkIdType>(loop.size());
    const vtkIdType interior = patch->GetNumberOfPoints() - n;
    ASSERT_GT(interior, 1000);
    // A hexagonal grid of spacing s has one point per 0.866 * s * s of area. Spacing 1.0 would
    // need about 104,000 points, so the budget of 20000 widens it to about sqrt(89,996 / 17,320) =
    // 2.28.
    const double spacing = std::sqrt(area / (20000 * 0.866));
    std::vector<Point2> planar;
    for (const auto& p : loop) {
        planar.push_back({p[0], p[1]});
    }
    // Starts after the rim points, which lie on the border and would fail the clearance. Every
    // seventh point is a sample, since each one is measured against all 40,000 edges.
    for (vtkIdType id = n; id < patch->GetNumberOfPoints(); id += 7) {
        double p[3];
        patch->GetPoint(id, p);
        ASSERT_TRUE(pointInPolygon2D(p[0], p[1], planar)) << id;
        double nearest = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < planar.size(); ++i) {
            const Point2& a = planar[i];
            const Point2& b = planar[(i + 1) % planar.size()];
            const double dx = b[0] - a[0];
            const double dy = b[1] - a[1];
            // Clamping keeps the nearest spot on the edge itself: for the edge (0, 0) to (1, 0)
            // and the point (3, 2), t = 3 becomes 1 and the distance 2.83, not the 2 to the
            // endless line. Neighbouring rim points differ, so the divisor is not zero.
            const double t = std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            nearest = std::min(nearest, std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy));
        }
        ASSERT_GE(nearest, 0.55 * spacing - 1e-9) << id;
    }
    const auto triangles = trianglesOf(patch);
    // A disk triangulated with n border and m interior points has n + 2m - 2 triangles; a square
    // with one point inside has 4 + 2 - 2 = 4. An interior point left out or a triangle laid twice
    // breaks the count.
    EXPECT_EQ(static_cast<vtkIdType>(triangles.size()), n + 2 * interior - 2) << "one disk";
    double covered = 0.0;
    for (const auto& t : triangles) {
        double a[3], b[3], c[3];
        patch->GetPoint(t[0], a);
        patch->GetPoint(t[1], b);
        patch->GetPoint(t[2], c);
        covered += std::abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
    }
    EXPECT_NEAR(covered, area, 1e-6 * area) << "the patch covers the hole exactly once";
}

TEST(HoleFillPatch, PointInPolygonIsTheEvenOddRule)
{
    const std::vector<Point2> square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    // A ray towards +x crosses one side from (1, 1), none from (3, 1) and two from (-1, 1). With
    // an outside point on either side, one of them gets two crossings whichever way the ray runs.
    EXPECT_TRUE(pointInPolygon2D(1, 1, square));
    EXPECT_FALSE(pointInPolygon2D(3, 1, square));
    EXPECT_FALSE(pointInPolygon2D(-1, 1, square));
    // Without edges there are no crossings, an even number, so the point is outside.
    EXPECT_FALSE(pointInPolygon2D(1, 1, {}));
}

TEST(MedianEdgeLength, UpperMedianOfEveryCellEdgeWithFallbackToOne)
{
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    EXPECT_DOUBLE_EQ(medianEdgeLength(empty), 1.0);

    // Equilateral triangles of side 2, sharing an edge.
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(2, 0, 0);
    points->InsertNextPoint(1, std::sqrt(3.0), 0);
    points->InsertNextPoint(1, -std::sqrt(3.0), 0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType first[3] = {0, 1, 2};
    // Runs the shared edge as 1 to 0, against the first triangle, so both face the same way. All
    // edges are 2 long, so the median is the same however often the shared one is counted.
    const vtkIdType second[3] = {1, 0, 3};
    polys->InsertNextCell(3, first);
    polys->InsertNextCell(3, second);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    EXPECT_NEAR(medianEdgeLength(mesh), 2.0, 1e-12);

    // Lengths 1, 1, 3, 3: the upper middle one.
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    // Left at the default float storage: 0, 1 and 4 are exact in it, so the exact comparison below
    // still holds.
    auto linePoints = vtkSmartPointer<vtkPoints>::New();
    linePoints->InsertNextPoint(0, 0, 0);
    linePoints->InsertNextPoint(1, 0, 0);
    linePoints->InsertNextPoint(4, 0, 0);
    const vtkIdType shortLine[2] = {0, 1};
    const vtkIdType longLine[2] = {1, 2};
    lines->InsertNextCell(2, shortLine);
    lines->InsertNextCell(2, longLine);
    auto wire = vtkSmartPointer<vtkPolyData>::New();
    wire->SetPoints(linePoints);
    wire->SetLines(lines);
    // The lower middle length would give 1 and the mean of the middle two 2, so 3 tells the three
    // conventions apart.
    EXPECT_DOUBLE_EQ(medianEdgeLength(wire), 3.0);
}

TEST(HoleFillSmoothing, FlaggedPointsMoveHalfwayAndLoopPointsStay)
{
    const auto loop = squareLoop(10.0, 10);
    auto mesh = loopMesh(loop);
    const vtkSmartPointer<vtkPolyData> patch = buildHoleFillPatch(mesh, idsUpTo(loop.size()), 1.0, 20000).value;
    ASSERT_TRUE(patch);
    // Push one interior point off the plane; one iteration at 0.5 must take it halfway
    // to the mean of its neighbours.
    const vtkIdType lifted = static_cast<vtkIdType>(loop.size()) + 10;
    double p[3];
    patch->GetPoint(lifted, p);
    patch->GetPoints()->SetPoint(lifted, p[0], p[1], 4.0);

    // Taken after the lift and before the smoothing, as the reference for the rim points.
    std::vector<std::array<double, 3>> before(static_cast<std::size_t>(patch->GetNumberOfPoints()));
    for (vtkIdType id = 0; id < patch->GetNumberOfPoints(); ++id) {
        patch->GetPoint(id, before[static_cast<std::size_t>(id)].data());
    }
    std::vector<std::pair<int, int>> progress;
    smoothHoleFillInterior(patch, 1, 0.5, [&](int done, int total) { progress.emplace_back(done, total); });

    double after[3];
    patch->GetPoint(lifted, after);
    // 4 + 0.5 * (0 - 4) = 2. A neighbour already moved in the same pass would stand above the
    // plane, at 0.5 * 4 / 6 = 0.33 if it has six neighbours, and would spoil the exact 2; new
    // positions must come from the old ones.
    EXPECT_NEAR(after[2], 2.0, 1e-12) << "neighbours lie in the plane z = 0";
    for (std::size_t id = 0; id < loop.size(); ++id) {
        double q[3];
        patch->GetPoint(static_cast<vtkIdType>(id), q);
        // Exact equality on purpose: a rim point shifted even by rounding would no longer match
        // the surface around the hole.
        EXPECT_EQ(q[0], before[id][0]);
        EXPECT_EQ(q[1], before[id][1]);
        EXPECT_EQ(q[2], before[id][2]);
    }
    // Progress comes once per pass and counts finished passes from 1.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 1}}));

    // More passes spread the bump over its neighbours, while the fixed rim at z = 0 draws
    // everything back to the plane.
    smoothHoleFillInterior(patch, 24, 0.5, {});
    patch->GetPoint(lifted, after);
    EXPECT_LT(std::abs(after[2]), 0.05) << "relaxation flattens the bump";
}

TEST(HoleFillSmoothing, WithoutTheFlagArrayNothingMoves)
{
    auto mesh = loopMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 5}});
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[3] = {0, 1, 2};
    polys->InsertNextCell(3, ids);
    // The mesh now has triangles and so neighbours to average; only the flag array is missing.
    mesh->SetPolys(polys);
    int calls = 0;
    smoothHoleFillInterior(mesh, 5, 0.5, [&calls](int, int) { ++calls; });
    // Had point 2 been free to move, one pass would have taken it halfway to its neighbours at z =
    // 0, to 2.5.
    EXPECT_EQ(mesh->GetPoint(2)[2], 5.0);
    // No progress is reported either, although five passes were asked for.
    EXPECT_EQ(calls, 0);
}
