/*
 * Exercises pushRegion, which moves the points of selected cells along their normals by depth
 * times regionPushWeight(t, profile), with t = loop distance / (loop distance + ridge distance).
 * The flat-grid tests go through FlatPush, where a point's z is its signed displacement, so
 * expected values can be worked out by hand. The scan test recomputes the expected move per point
 * from the distance and weight functions. Results are matched to the input mesh by id, so the
 * checks rely on pushRegion keeping point and cell numbering.
 */
#include "geometry/region/RegionPush.h"

#include "ScanCorpus.h"
#include "geometry/polyline/PolylineDistance.h"
#include "mesh/commands/CommandTestSupport.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::region;
using fendral::geometry::polyline::distanceToClosedPolyline;
using fendral::geometry::polyline::distanceToOpenPolyline;

namespace {

std::vector<PolylinePoint> squareLoop(double half)
{
    return {{-half, -half, 0.0}, {half, -half, 0.0}, {half, half, 0.0}, {-half, half, 0.0}};
}

PolylinePoint pointOf(vtkPolyData* mesh, vtkIdType id)
{
    PolylinePoint p;
    mesh->GetPoint(id, p.data());
    return p;
}

// The cells of a surface all of whose points satisfy `inside`.
template <typename Inside> std::vector<vtkIdType> cellsWhere(vtkPolyData* mesh, Inside inside)
{
    std::vector<vtkIdType> cells;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        // A cell without points starts as false, otherwise it would count as inside without a
        // single test.
        bool all = ids->GetNumberOfIds() > 0;
        for (vtkIdType k = 0; k < ids->GetNumberOfIds() && all; ++k) {
            all = inside(pointOf(mesh, ids->GetId(k)));
        }
        if (all) {
            cells.push_back(c);
        }
    }
    return cells;
}

std::set<vtkIdType> pointsOfCells(vtkPolyData* mesh, const std::vector<vtkIdType>& cells)
{
    std::set<vtkIdType> points;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c : cells) {
        mesh->GetCellPoints(c, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            points.insert(ids->GetId(k));
        }
    }
    return points;
}

// Linear scan that treats the target as a one-point polyline. The strict comparison keeps the
// lowest id on a tie, and a mesh without points gives -1, which must not be passed on to GetPoint.
vtkIdType closestPoint(vtkPolyData* mesh, const PolylinePoint& target)
{
    vtkIdType best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double d = distanceToOpenPolyline(pointOf(mesh, i), {target});
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

double length(const PolylinePoint& a, const PolylinePoint& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Compares point ids position by position, so the same triangle listed from another corner counts
// as different. Coordinates are not looked at, which lets a pushed mesh match its base.
bool sameCells(vtkPolyData* a, vtkPolyData* b)
{
    if (a->GetNumberOfCells() != b->GetNumberOfCells()) {
        return false;
    }
    vtkNew<vtkIdList> first;
    vtkNew<vtkIdList> second;
    for (vtkIdType c = 0; c < a->GetNumberOfCells(); ++c) {
        a->GetCellPoints(c, first);
        b->GetCellPoints(c, second);
        if (first->GetNumberOfIds() != second->GetNumberOfIds()) {
            return false;
        }
        for (vtkIdType k = 0; k < first->GetNumberOfIds(); ++k) {
            if (first->GetId(k) != second->GetId(k)) {
                return false;
            }
        }
    }
    return true;
}

// A flat 40 x 40 mm grid at z = 0 (1 mm cells, normals +Z), pushed inside the square loop of
// half size 10 along the ridge from (-5, 0) to (5, 0).
struct FlatPush {
    vtkSmartPointer<vtkPolyData> grid = corpus::flatGrid(40, 1.0);
    std::vector<PolylinePoint> loop = squareLoop(10.0);
    std::vector<PolylinePoint> line{{-5.0, 0.0, 0.0}, {5.0, 0.0, 0.0}};
    // Reads grid, so it must stay declared after it: members are initialised in declaration order.
    // The 1e-9 slack keeps cells that touch the loop when their coordinates carry rounding.
    std::vector<vtkIdType> cells = cellsWhere(
        grid, [](const PolylinePoint& p) { return std::abs(p[0]) <= 10.0 + 1e-9 && std::abs(p[1]) <= 10.0 + 1e-9; });

    vtkSmartPointer<vtkPolyData> push(double depth, double profile, const std::vector<PolylinePoint>& ridge) const
    {
        return pushRegion(grid, cells, loop, ridge, depth, profile);
    }
    // Finds the id on the unmoved grid and reads the height from the result. Searching the result
    // itself would go wrong: with depth 4 and profile 1, point (0, 5) sinks to z = -2 and is 2
    // away from its old place, while (0, 6) sinks to -1.408 and is only about 1.73 away from it.
    double zAt(vtkPolyData* result, const PolylinePoint& where) const
    {
        return pointOf(result, closestPoint(grid, where))[2];
    }
};

} // namespace

TEST(RegionPushDistance, WeightIsSmoothstepRaisedToTheProfile)
{
    EXPECT_DOUBLE_EQ(regionPushWeight(0.5, 1.0), 0.5);
    EXPECT_DOUBLE_EQ(regionPushWeight(0.5, 2.0), 0.25);
    EXPECT_NEAR(regionPushWeight(0.5, 0.5), std::sqrt(0.5), 1e-12);
    // Smoothstep is 3t^2 - 2t^3: 3 * 0.0625 - 2 * 0.015625 = 0.15625.
    EXPECT_DOUBLE_EQ(regionPushWeight(0.25, 1.0), 0.15625);
    EXPECT_DOUBLE_EQ(regionPushWeight(0.0, 1.0), 0.0);
    // Values of t outside 0..1 take the weight of the nearer end. The bare polynomial would give 1
    // at -0.5 and 0 at 1.5, the reverse of what is expected here.
    EXPECT_DOUBLE_EQ(regionPushWeight(-0.5, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(regionPushWeight(1.0, 3.0), 1.0);
    EXPECT_DOUBLE_EQ(regionPushWeight(1.5, 0.5), 1.0);
}

TEST(RegionPush, FlatRegionDipsByTheFalloffBetweenLoopAndRidge)
{
    FlatPush flat;
    struct Case {
        double profile;
        double halfwayWeight;
    };
    // Smoothstep maps 0.5 to 0.5, so the halfway weight is 0.5 to the power of the profile: above
    // 1 the dip narrows towards the ridge, below 1 it widens.
    for (const Case c : {Case{1.0, 0.5}, Case{2.0, 0.25}, Case{0.5, std::sqrt(0.5)}}) {
        SCOPED_TRACE(c.profile);
        const auto result = flat.push(4.0, c.profile, flat.line);
        ASSERT_TRUE(result);
        EXPECT_NE(result.Get(), flat.grid.Get());
        // On the ridge the full depth, against the +Z normal.
        EXPECT_NEAR(flat.zAt(result, {0, 0, 0}), -4.0, 1e-9);
        EXPECT_NEAR(flat.zAt(result, {5, 0, 0}), -4.0, 1e-9);
        // (0, 5): 5 mm from the ridge and 5 mm from the loop, t = 0.5.
        EXPECT_NEAR(flat.zAt(result, {0, 5, 0}), -4.0 * c.halfwayWeight, 1e-9);
        // On the loop nothing moves.
        EXPECT_DOUBLE_EQ(flat.zAt(result, {10, 3, 0}), 0.0);
        EXPECT_DOUBLE_EQ(flat.zAt(result, {-2, -10, 0}), 0.0);
        // Moves are along the normal only, and the structure is kept.
        for (vtkIdType i = 0; i < result->GetNumberOfPoints(); ++i) {
            // Exact comparison works since the flat grid's normals have no x or y part.
            EXPECT_EQ(pointOf(result, i)[0], pointOf(flat.grid, i)[0]);
            EXPECT_EQ(pointOf(result, i)[1], pointOf(flat.grid, i)[1]);
        }
        EXPECT_TRUE(sameCells(result, flat.grid));
    }
    // A negative depth lifts the ridge along the normal.
    EXPECT_NEAR(flat.zAt(flat.push(-3.0, 1.0, flat.line), {2, 0, 0}), 3.0, 1e-9);
    // The base is never changed.
    EXPECT_DOUBLE_EQ(pointOf(flat.grid, closestPoint(flat.grid, {0, 0, 0}))[2], 0.0);
}

TEST(RegionPush, OnlyPointsOfTheListedCellsMove)
{
    FlatPush flat;
    const auto result = flat.push(4.0, 1.0, flat.line);
    const std::set<vtkIdType> region = pointsOfCells(flat.grid, flat.cells);
    int moved = 0;
    for (vtkIdType i = 0; i < flat.grid->GetNumberOfPoints(); ++i) {
        const bool same = pointOf(result, i) == pointOf(flat.grid, i);
        if (!region.count(i)) {
            EXPECT_TRUE(same) << "point " << i << " outside the region moved";
        }
        moved += same ? 0 : 1;
    }
    // The region has 21 x 21 = 441 points; the 80 on the loop have weight 0, which leaves 361 to
    // move.
    EXPECT_GT(moved, 300);

    // Cell ids outside the mesh are skipped; the valid one still moves its points.
    const vtkIdType centreCell = cellsWhere(flat.grid, [](const PolylinePoint& p) {
                                     // These bounds enclose one grid square, inside the loop and
                                     // off the ridge. Its corner (1, 1) has t = 9 / (9 + 1) = 0.9,
                                     // so a push shows clearly.
                                     return p[0] >= 1.0 && p[0] <= 2.0 && p[1] >= 1.0 && p[1] <= 2.0;
                                 }).front();
    const auto partly =
        pushRegion(flat.grid, {-1, centreCell, flat.grid->GetNumberOfCells(), 1 << 30}, flat.loop, flat.line, 4.0, 1.0);
    const std::set<vtkIdType> centrePoints = pointsOfCells(flat.grid, {centreCell});
    for (vtkIdType i = 0; i < flat.grid->GetNumberOfPoints(); ++i) {
        // Comparing two booleans checks both directions: the chosen cell's points must move and
        // the others must not.
        EXPECT_EQ(pointOf(partly, i) != pointOf(flat.grid, i), centrePoints.count(i) > 0) << "point " << i;
    }
}

// Where ridge and loop touch, both distances are 0 and the ratio would be 0 / 0; the ridge has to
// win there and give weight 1. Elsewhere on the loop, as at (10, 4), the loop distance alone is 0
// and nothing moves.
TEST(RegionPush, RidgeMeetingTheLoopPushesTheMeetingPointFully)
{
    FlatPush flat;
    const auto result = flat.push(2.0, 1.0, {{-10, 0, 0}, {10, 0, 0}});
    EXPECT_NEAR(flat.zAt(result, {10, 0, 0}), -2.0, 1e-12);
    EXPECT_NEAR(flat.zAt(result, {-10, 0, 0}), -2.0, 1e-12);
    EXPECT_DOUBLE_EQ(flat.zAt(result, {10, 4, 0}), 0.0);
}

// Of the inputs here only the null base gives a null result; the others return a separate mesh
// with the same coordinates.
TEST(RegionPush, DegenerateInputsGiveAnUnchangedCopy)
{
    FlatPush flat;
    EXPECT_FALSE(pushRegion(nullptr, flat.cells, flat.loop, flat.line, 4.0, 1.0));
    const std::vector<double> original = commandtest::coordinates(flat.grid);
    const auto expectUnchangedCopy = [&](vtkSmartPointer<vtkPolyData> result) {
        ASSERT_TRUE(result);
        EXPECT_NE(result.Get(), flat.grid.Get());
        EXPECT_EQ(commandtest::coordinates(result), original);
        EXPECT_TRUE(sameCells(result, flat.grid));
    };
    expectUnchangedCopy(pushRegion(flat.grid, {}, flat.loop, flat.line, 4.0, 1.0));
    expectUnchangedCopy(pushRegion(flat.grid, flat.cells, {}, flat.line, 4.0, 1.0));
    expectUnchangedCopy(pushRegion(flat.grid, flat.cells, flat.loop, {}, 4.0, 1.0));
    expectUnchangedCopy(pushRegion(flat.grid, flat.cells, flat.loop, flat.line, 0.0, 1.0));

    // Without polygons there are no point normals to push along.
    auto polyline = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    for (int i = 0; i < 5; ++i) {
        points->InsertNextPoint(i - 2.0, 0.0, 0.0);
    }
    vtkNew<vtkCellArray> lines;
    const vtkIdType ids[5] = {0, 1, 2, 3, 4};
    lines->InsertNextCell(5, ids);
    polyline->SetPoints(points);
    polyline->SetLines(lines);
    // Cell 0 is a valid id and its points lie on the ridge, so a push would show at full depth if
    // there were a direction for it.
    const auto unpushed = pushRegion(polyline, {0}, flat.loop, flat.line, 4.0, 1.0);
    ASSERT_TRUE(unpushed);
    EXPECT_EQ(commandtest::coordinates(unpushed), commandtest::coordinates(polyline));
}

TEST(RegionPush, ScanLikeCapMovesInwardByTheDefinedAmount)
{
    // A noisy sphere of radius 50 with small holes, a pinch and slivers; the cap above
    // z = 25 is pushed along a ridge over the top.
    auto sphere = corpus::sphere(50.0, 48, 96);
    corpus::addScanNoise(sphere, 0.2, 0.3, 7);
    corpus::HoleLayout layout;
    layout.holeCount = 12;
    layout.ringSteps = 1;
    layout.pinchCount = 1;
    auto scan = corpus::withSliversAndNeedles(corpus::punchHoles(sphere, layout, 11).mesh, 30, 13);
    const double loopHeight = 25.0;
    // Radius of the circle where the plane z = 25 cuts the ideal sphere: sqrt(2500 - 625), about
    // 43.3.
    const double loopRadius = std::sqrt(50.0 * 50.0 - loopHeight * loopHeight);
    std::vector<PolylinePoint> loop;
    for (int k = 0; k < 24; ++k) {
        const double a = 2.0 * M_PI * k / 24;
        loop.push_back({loopRadius * std::cos(a), loopRadius * std::sin(a), loopHeight});
    }
    const std::vector<PolylinePoint> line{{-15, 0, 47.7}, {0, 0, 50}, {15, 0, 47.7}};
    const auto cells = cellsWhere(scan, [&](const PolylinePoint& p) { return p[2] > loopHeight; });
    ASSERT_GT(cells.size(), 1000u);

    for (const double depth : {6.0, -6.0}) {
        SCOPED_TRACE(depth);
        const double profile = 1.5;
        const auto result = pushRegion(scan, cells, loop, line, depth, profile);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->GetNumberOfPoints(), scan->GetNumberOfPoints());
        EXPECT_TRUE(sameCells(result, scan));
        double bounds[6];
        scan->GetBounds(bounds);
        // The middle of the bounds only approximates the sphere's centre, which is enough to tell
        // an inward step from an outward one.
        const PolylinePoint centre{(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2,
                                   (bounds[4] + bounds[5]) / 2};
        const std::set<vtkIdType> region = pointsOfCells(scan, cells);
        double deepest = 0.0;
        for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
            const PolylinePoint before = pointOf(scan, i);
            const PolylinePoint after = pointOf(result, i);
            if (!region.count(i)) {
                ASSERT_EQ(before, after) << "point " << i << " outside the region moved";
                continue;
            }
            const double dLine = distanceToOpenPolyline(before, line);
            const double dLoop = distanceToClosedPolyline(before, loop);
            // The ring and the ridge are far apart, so the sum of the distances can't be 0 here.
            const double w = regionPushWeight(dLoop / (dLoop + dLine), profile);
            const double moved = length(before, after);
            // Normals are single precision.
            ASSERT_NEAR(moved, std::abs(depth) * w, 1e-5) << "point " << i;
            // Inward for a positive depth, outward for a negative one, seen from the centre.
            const double radialStep = length(after, centre) - length(before, centre);
            // Moves this small, found near the loop, are too short to judge a direction from.
            if (moved > 1e-3) {
                // A positive depth shortens the radius and a negative one lengthens it, so the
                // product is negative in both cases.
                EXPECT_LT(radialStep * depth, 0.0) << "point " << i;
            }
            deepest = std::max(deepest, moved);
        }
        EXPECT_GT(deepest, 0.9 * std::abs(depth));
        EXPECT_LE(deepest, std::abs(depth) + 1e-9);
    }
}
