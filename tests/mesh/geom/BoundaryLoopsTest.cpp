/*
 * Checks how border edges are taken from a mesh, chained into loops, filtered, grouped by shared
 * vertices and measured. Small cases built with meshOf or from bare edge lists pin down exact ids
 * and their order, and idsOf separates closed chains from open ones for the comparison. A noisy
 * sphere with punched holes then puts the same steps through a larger mesh, where only counts and
 * general rules can be checked.
 */
#include "mesh/geom/BoundaryLoops.h"

#include "ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>

using namespace fendral;
using namespace fendral::mesh::geom;

namespace {

vtkSmartPointer<vtkPolyData> meshOf(int points, const std::vector<std::vector<vtkIdType>>& faces)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto coordinates = vtkSmartPointer<vtkPoints>::New();
    // Places the points on a helix, so no two coincide; the tests using this mesh compare ids and
    // not positions. Faces may name ids beyond the point count, which one of the cases relies on.
    for (int i = 0; i < points; ++i)
        coordinates->InsertNextPoint(std::cos(i), std::sin(i), 0.1 * i);
    mesh->SetPoints(coordinates);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& face : faces)
        polys->InsertNextCell(static_cast<vtkIdType>(face.size()), face.data());
    mesh->SetPolys(polys);
    return mesh;
}

std::vector<std::vector<PointId>> idsOf(const std::vector<IdLoop>& loops, bool closed)
{
    std::vector<std::vector<PointId>> result;
    for (const IdLoop& loop : loops)
        if (loop.closed == closed)
            result.push_back(loop.ids);
    return result;
}

} // namespace

TEST(BoundaryLoops, SmallMeshesGiveTheirBordersInTheStatedOrder)
{
    struct Case {
        const char* what;
        int points;
        std::vector<std::vector<vtkIdType>> faces;
        bool balance;
        std::vector<Edge> edges;
        std::vector<std::vector<PointId>> closed;
    };
    // Expected edges are sorted by their lower id, then by their higher one, but keep the
    // direction of the face: {2, 0} comes before {1, 2}. Closed loops start at their smallest id.
    // In the strict case with faces {0, 1, 2} and {2, 0, 3}, edge 2-0 is dropped and the loop 0,
    // 1, 2, 3 runs against {3, 2} and {0, 3}; the balanced case keeps both copies and gets two
    // loops.
    const std::vector<Case> cases = {
        {"one triangle", 3, {{0, 1, 2}}, false, {{0, 1}, {2, 0}, {1, 2}}, {{0, 1, 2}}},
        {"reversed triangle keeps its direction", 3, {{2, 1, 0}}, false, {{1, 0}, {0, 2}, {2, 1}}, {{0, 2, 1}}},
        {"shared edge in opposite directions cancels",
         4,
         {{0, 1, 2}, {0, 2, 3}},
         false,
         {{0, 1}, {3, 0}, {1, 2}, {2, 3}},
         {{0, 1, 2, 3}}},
        {"shared edge, balanced", 4, {{0, 1, 2}, {0, 2, 3}}, true, {{0, 1}, {3, 0}, {1, 2}, {2, 3}}, {{0, 1, 2, 3}}},
        {"edge used twice in one direction: strict drops it",
         4,
         {{0, 1, 2}, {2, 0, 3}},
         false,
         {{0, 1}, {0, 3}, {1, 2}, {3, 2}},
         {{0, 1, 2, 3}}},
        {"edge used twice in one direction: balanced keeps both",
         4,
         {{0, 1, 2}, {2, 0, 3}},
         true,
         {{0, 1}, {2, 0}, {2, 0}, {0, 3}, {1, 2}, {3, 2}},
         {{0, 1, 2}, {0, 3, 2}}},
        {"repeated id and out-of-range id add nothing",
         4,
         {{0, 1, 1}, {0, 1, 4}, {1, 2, 3}},
         false,
         {{1, 2}, {3, 1}, {2, 3}},
         {{1, 2, 3}}},
    };
    for (const Case& c : cases) {
        const auto mesh = meshOf(c.points, c.faces);
        EXPECT_EQ(boundaryEdges(mesh, c.balance), c.edges) << c.what;
        EXPECT_EQ(idsOf(extractBoundaryLoops(mesh, c.balance), true), c.closed) << c.what;
    }
}

TEST(BoundaryLoops, ChainingSplitsFigureEightsAndDropsBackAndForth)
{
    EXPECT_EQ(idsOf(chainEdgesIntoLoops({{0, 1}, {1, 2}}, 3), false), (std::vector<std::vector<PointId>>{{0, 1, 2}}));
    // Two holes sharing vertex 2: 2 -> 0 -> 1 -> 2 and 2 -> 3 -> 4 -> 2.
    const std::vector<IdLoop> eight = chainEdgesIntoLoops({{2, 3}, {3, 4}, {4, 2}, {2, 0}, {0, 1}, {1, 2}}, 5);
    // The edges through 3 and 4 come first in the input, yet the loop starting at 0 is listed
    // first, so the result does not follow input order.
    EXPECT_EQ(idsOf(eight, true), (std::vector<std::vector<PointId>>{{0, 1, 2}, {2, 3, 4}}));
    EXPECT_TRUE(idsOf(eight, false).empty());
    EXPECT_TRUE(chainEdgesIntoLoops({{0, 1}, {1, 0}}, 2).empty()) << "a back-and-forth is no loop";
    // With a point count of 0 no id is in range, so even a plain edge gives nothing.
    EXPECT_TRUE(chainEdgesIntoLoops({{0, 1}}, 0).empty());
    EXPECT_TRUE(chainEdgesIntoLoops({{0, 0}, {0, 5}, {-1, 0}}, 3).empty()) << "bad edges are dropped";
    // An open polyline with a closed loop hanging off its end.
    const std::vector<IdLoop> lasso = chainEdgesIntoLoops({{5, 0}, {0, 1}, {1, 2}, {2, 0}}, 6);
    // The walk 5, 0, 1, 2, 0 meets vertex 0 again: the part from 0 onwards becomes the closed loop
    // and 5, 0 remains as the open chain.
    EXPECT_EQ(idsOf(lasso, true), (std::vector<std::vector<PointId>>{{0, 1, 2}}));
    EXPECT_EQ(idsOf(lasso, false), (std::vector<std::vector<PointId>>{{5, 0}}));

    const std::vector<IdLoop> mixed = {{{0, 1, 2}, true}, {{2, 3}, false}, {{7, 8, 9}, true}};
    EXPECT_EQ(filterClosedLoops(mixed, 3), (std::vector<std::vector<PointId>>{{0, 1, 2}, {7, 8, 9}}));
    // The first two chains share vertex 2 and form one group, in which that vertex is listed once.
    // The third touches neither and stays alone, so it alone counts as a single closed loop.
    const std::vector<LoopGroup> groups = groupLoopsSharingPoints(mixed);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].loopIndices, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(groups[0].vertexIds, (std::vector<PointId>{0, 1, 2, 3}));
    EXPECT_FALSE(groups[0].singleClosedLoop);
    EXPECT_TRUE(groups[1].singleClosedLoop);
}

TEST(BoundaryLoops, PolylineLengthOpenAndClosed)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(3, 4, 0);
    mesh->SetPoints(points);
    EXPECT_DOUBLE_EQ(polylineLength(mesh, {0, 1}, false), 5.0);
    // The points are 5 apart, and closing the line adds the way back: 5 + 5 = 10.
    EXPECT_DOUBLE_EQ(polylineLength(mesh, {0, 1}, true), 10.0);
    // A single point has no segment, and a null mesh has no points to measure; both give 0 instead
    // of failing.
    EXPECT_DOUBLE_EQ(polylineLength(mesh, {0}, true), 0.0);
    EXPECT_DOUBLE_EQ(polylineLength(nullptr, {0, 1}, true), 0.0);
}

TEST(BoundaryLoops, ScanLikeSphereWithHolesAndPinchesGivesOneClosedLoopPerHole)
{
    auto sphere = corpus::sphere(50.0, 60, 120);
    corpus::addScanNoise(sphere, 0.2, 0.1, 7);
    const corpus::PunchedHoles punched = corpus::punchHoles(sphere, {30, 2, 3}, 11);
    // Counts the pinches in the mesh itself first, since the last check relies on the number
    // reported by the punching.
    ASSERT_EQ(corpus::countPinchVertices(punched.mesh), punched.pinchVertices);

    const std::vector<IdLoop> loops = extractBoundaryLoops(punched.mesh, false);
    EXPECT_EQ(static_cast<int>(filterClosedLoops(loops, 3).size()), punched.holes)
        << "a pinched pair comes out as two loops";
    const std::vector<Edge> border = boundaryEdges(punched.mesh, false);
    std::size_t loopEdges = 0;
    for (const IdLoop& loop : loops) {
        ASSERT_TRUE(loop.closed);
        EXPECT_EQ(loop.ids.front(), *std::min_element(loop.ids.begin(), loop.ids.end()));
        for (std::size_t i = 0; i < loop.ids.size(); ++i) {
            // The remainder wraps the last id to the first, so ids 0, 1, 2 give the edges 0-1, 1-2
            // and 2-0. The search compares direction too, so a loop running against its faces
            // would fail.
            const Edge edge{loop.ids[i], loop.ids[(i + 1) % loop.ids.size()]};
            EXPECT_NE(std::find(border.begin(), border.end(), edge), border.end()) << "loops follow border edges";
        }
        // A closed loop has as many edges as ids, so the sum can be set against the number of
        // border edges.
        loopEdges += loop.ids.size();
    }
    EXPECT_EQ(loopEdges, border.size()) << "every border edge in exactly one loop";
    std::size_t pinchedGroups = 0;
    for (const LoopGroup& group : groupLoopsSharingPoints(loops))
        pinchedGroups += group.singleClosedLoop ? 0 : 1;
    EXPECT_EQ(static_cast<int>(pinchedGroups), punched.pinchVertices);
}
