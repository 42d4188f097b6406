/*
 * Tests the analysis that precedes a curl: finding open edge loops, building adjacency, computing
 * the leg frame, and searching for touching points and neighbouring edges. Regular tubes and
 * sheets give exact expected values, while noisy, punched shells check properties such as the
 * order of loops. Where two routes lead to the same answer, such as loops with and without
 * adjacency or touching pairs near a strip and over the whole mesh, one serves as the reference
 * for the other. Touching pairs need an adjacency built from the same mesh.
 */
#include "LegEdgeTestShells.h"
#include "ScanCorpus.h"
#include "geometry/limb/legedge/LegEdgeAdjacency.h"
#include "geometry/limb/legedge/LegFrame.h"
#include "geometry/limb/legedge/OpenEdgeLoops.h"
#include "geometry/limb/legedge/TouchingPairs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace fendral;
using namespace fendral::geometry::legedge;
using legedgetest::MeshArrays;

TEST(OpenEdgeLoops, WatertightHasNoneAndTheLongerCutComesFirst)
{
    const MeshArrays sphere(corpus::sphere(30.0, 16, 32));
    EXPECT_TRUE(findOpenEdgeLoops(sphere.view()).empty());

    legedgetest::LegShellShape frustum;
    frustum.footRadius = 30.0;
    frustum.rimRadius = 40.0;
    // Leaves the foot open as a second, shorter loop, so the order of the result can be checked.
    frustum.closedFoot = false;
    frustum.rings = 40;
    const MeshArrays tube(legedgetest::legShell(frustum));
    const auto loops = findOpenEdgeLoops(tube.view());
    ASSERT_EQ(loops.size(), 2u);
    // The rim is a polygon with 96 sides, not a circle: 2 · 96 · 40 · sin(π/96) ≈ 251.28 against
    // 251.33 for the circle, far more than the tolerance of 1e-9.
    const double polygon = [](double r, int n) { return 2.0 * n * r * std::sin(M_PI / n); }(40.0, frustum.sides);
    EXPECT_NEAR(loops[0].perimeter, polygon, 1e-9);
    EXPECT_LT(loops[1].perimeter, loops[0].perimeter);
    EXPECT_EQ(loops[0].vertices.size(), std::size_t(frustum.sides));
    double sum = 0.0;
    // The sum matches the perimeter only if the closing edge, from the last vertex back to the
    // first, has a length too.
    for (double l : loops[0].edgeLengths)
        sum += l;
    EXPECT_NEAR(sum, loops[0].perimeter, 1e-9);
    for (int v : loops[0].vertices)
        EXPECT_NEAR(tube.positions[3 * v + 2], frustum.length, 1e-9) << "loop 0 is the wide rim";

    // A default view without points or triangles must give no loops.
    EXPECT_TRUE(findOpenEdgeLoops(LegEdgeMeshView{}).empty());
}

TEST(OpenEdgeLoops, ScanLikeShellFindsRimHolesAndSecondShell)
{
    legedgetest::LegShellShape shellShape;
    shellShape.rings = 60;
    vtkSmartPointer<vtkPolyData> shell = legedgetest::legShell(shellShape);
    corpus::addScanNoise(shell, 0.2, 0.1, 5);
    corpus::HoleLayout layout;
    layout.holeCount = 3;
    const corpus::PunchedHoles punched = corpus::punchHoles(shell, layout, 9);
    legedgetest::LegShellShape small;
    // This rim is about 50 mm long against 251 mm for the leg, so it cannot take first place.
    small.footRadius = small.rimRadius = 8.0;
    small.length = 30.0;
    small.rings = 15;
    small.sides = 24;
    const MeshArrays mesh(corpus::twoShells(punched.mesh, legedgetest::legShell(small)));
    const auto loops = findOpenEdgeLoops(mesh.view());
    ASSERT_GE(loops.size(), 3u) << "rim, holes and the small shell's rim";
    // Noise makes the rim slightly uneven, so its length is compared with the circle's 251.3 mm to
    // within 2 mm.
    EXPECT_NEAR(loops[0].perimeter, 2.0 * M_PI * 40.0, 2.0) << "the leg's rim is the longest edge";
    for (std::size_t i = 1; i < loops.size(); ++i)
        EXPECT_LE(loops[i].perimeter, loops[i - 1].perimeter);
}

TEST(LegEdgeAdjacency, RepeatedIdIsListedTwiceAndCountsInTheMean)
{
    // An equilateral triangle of side 1 and a degenerate one with corner 0 twice.
    const MeshArrays mesh({0, 0, 0, 1, 0, 0, 0.5, std::sqrt(0.75), 0, 0, 1, 0}, {0, 1, 2, 0, 0, 3});
    LegEdgeAdjacency adjacency;
    ASSERT_TRUE(buildAdjacency(adjacency, mesh.view()));
    // Triangle 1 names corner 0 twice and is listed twice, so code that walks this range must cope
    // with repeats.
    EXPECT_EQ(std::vector<int>(adjacency.trianglesBegin(0), adjacency.trianglesEnd(0)), (std::vector<int>{0, 1, 1}));
    // The first triangle adds 1 + 1 + 1. The degenerate one adds 0 + 1 + 1, and its zero edge
    // still counts in the divisor of 6.
    EXPECT_NEAR(adjacency.meanEdgeLength, (3.0 + 2.0) / 6.0, 1e-12);
    EXPECT_TRUE(findOpenEdgeLoops(mesh.view()).size() == 1u) << "the degenerate triangle takes no part in loops";
    // The adjacency was filled before, so this also shows that a failed build clears ready and
    // does not leave the old data looking valid.
    EXPECT_FALSE(buildAdjacency(adjacency, LegEdgeMeshView{}));
    EXPECT_FALSE(adjacency.ready);
}

TEST(TouchingPairs, FacingLayersPairAndTriangleNeighboursNever)
{
    // Two flat sheets 0.99 radius apart, the upper facing the lower.
    const double radius = 1.0;
    // Points 0.8 apart are within the radius of 1, so neighbours in one sheet would pair if
    // sharing a triangle did not rule them out. The diagonal, about 1.13, is already too long.
    vtkSmartPointer<vtkPolyData> lower = corpus::flatGrid(6, 0.8);
    vtkSmartPointer<vtkPolyData> upper = corpus::flatGrid(6, 0.8);
    for (vtkIdType i = 0; i < upper->GetNumberOfPoints(); ++i) {
        double p[3];
        upper->GetPoint(i, p);
        // Just inside the radius. A point one step to the side in the other sheet is about 1.27
        // away, so the twin straight above is the one in reach.
        p[2] = 0.99 * radius;
        upper->GetPoints()->SetPoint(i, p);
    }
    const MeshArrays mesh(corpus::twoShells(lower, upper));
    LegEdgeAdjacency adjacency;
    ASSERT_TRUE(buildAdjacency(adjacency, mesh.view()));
    const auto pairs = findTouchingPairs(mesh.view(), adjacency, radius);
    // Six cells a side make 7 × 7 points. The upper sheet is appended after the lower, so the twin
    // of point i is i + 49.
    const int perSheet = 49;
    std::set<std::pair<int, int>> found;
    for (const TouchingPair& pair : pairs) {
        // The smaller id comes first, and the lookups of {i, i + 49} below depend on that order.
        ASSERT_LT(pair.first, pair.second);
        found.insert({pair.first, pair.second});
        for (int t = 0; t < mesh.view().triangleCount; ++t) {
            const int* c = mesh.view().triangle(t);
            const bool hasFirst = std::count(c, c + 3, pair.first) > 0,
                       hasSecond = std::count(c, c + 3, pair.second) > 0;
            ASSERT_FALSE(hasFirst && hasSecond) << "a pair shares triangle " << t;
        }
    }
    for (int i = 0; i < perSheet; ++i)
        EXPECT_TRUE(found.count({i, i + perSheet})) << "point " << i << " faces its twin";
    EXPECT_TRUE(findTouchingPairs(mesh.view(), adjacency, 0.0).empty());
    EXPECT_TRUE(findTouchingPairs(mesh.view(), adjacency, -1.0).empty());
}

TEST(LegFrame, AxisRunsAlongTheLegTowardsTheCut)
{
    legedgetest::LegShellShape shellShape;
    shellShape.rings = 30;
    const MeshArrays mesh(legedgetest::legShell(shellShape));
    const auto loops = findOpenEdgeLoops(mesh.view());
    ASSERT_EQ(loops.size(), 1u);
    const LegFrame frame = computeLegFrame(mesh.view(), loops[0].vertices);
    EXPECT_GT(frame.axis[2], 0.999);
    // Half the rim (y > 0): the reference direction points from the axis towards it.
    std::vector<int> half;
    // The threshold leaves out the two rim points on y = 0, one of which has a tiny positive y
    // from rounding sin(π).
    for (int v : loops[0].vertices)
        if (mesh.positions[3 * v + 1] > 1e-9)
            half.push_back(v);
    const LegFrame halfFrame = computeLegFrame(mesh.view(), half);
    EXPECT_GT(halfFrame.referenceDirection[1], 0.999);
    // The height of 70 along the axis must drop out, leaving the unit direction from the axis
    // towards -y.
    const Vec3 radial = frame.radialDirection({0.0, -30.0, 70.0});
    EXPECT_NEAR(radial[1], -1.0, 1e-9);
    // With no points there is nothing to fit, and the axis falls back to +z.
    const LegFrame none = computeLegFrame(LegEdgeMeshView{}, {});
    EXPECT_EQ(none.axis, (Vec3{0, 0, 1}));
}

TEST(NeighbourEdgeSeeds, CloseAlongsideEdgeCountsAndRadiusZeroNone)
{
    legedgetest::LegShellShape shellShape;
    shellShape.closedFoot = false;
    // Brings the two rims to 2 mm from each other: a radius of 2.5 reaches every point of the
    // other loop, and 1.5 reaches none.
    shellShape.length = 2.0;
    shellShape.rings = 2;
    const MeshArrays mesh(legedgetest::legShell(shellShape));
    const auto loops = findOpenEdgeLoops(mesh.view());
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(collectNeighbourEdgeSeeds(mesh.view(), loops, 0, loops[0].vertices, 2.5, true).size(),
              loops[1].vertices.size());
    EXPECT_TRUE(collectNeighbourEdgeSeeds(mesh.view(), loops, 0, loops[0].vertices, 1.5, true).empty());
    EXPECT_TRUE(collectNeighbourEdgeSeeds(mesh.view(), loops, 0, loops[0].vertices, 0.0, true).empty());
}

TEST(TouchingPairs, AroundTheStripAreTheWholeSearchsPairsThatTouchIt)
{
    vtkSmartPointer<vtkPolyData> sheet = corpus::flatGrid(20, 1.0);
    corpus::addScanNoise(sheet, 0.2, 0.05, 11);
    const MeshArrays mesh(sheet);
    LegEdgeAdjacency adjacency;
    ASSERT_TRUE(buildAdjacency(adjacency, mesh.view()));
    std::vector<float> weights(mesh.positions.size() / 3, 0.0f);
    // Marks the part of the sheet beyond x = 4 as the strip; other points weigh 0.
    for (std::size_t i = 0; i < weights.size(); ++i)
        weights[i] = mesh.positions[3 * i] > 4.0 ? 0.5f : 0.0f;
    std::set<std::pair<int, int>> expected, around;
    // The reference answer: search the whole mesh, then keep pairs with at least one end in the
    // strip. Pairs that cross its border therefore count.
    for (const TouchingPair& p : findTouchingPairs(mesh.view(), adjacency, 2.5))
        if (weights[p.first] > 0.0f || weights[p.second] > 0.0f)
            expected.insert({p.first, p.second});
    const auto found = findTouchingPairsAround(mesh.view(), adjacency, 2.5, weights);
    for (const TouchingPair& p : found)
        around.insert({p.first, p.second});
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(around, expected);
    // The set above would hide a pair reported twice, for instance once from either end, so the
    // raw count is compared as well.
    EXPECT_EQ(found.size(), around.size()) << "each pair once";
}

TEST(OpenEdgeLoops, ThroughTheAdjacencyTheSameLoopsAsThroughTheEdgeTable)
{
    legedgetest::LegShellShape shellShape;
    shellShape.rings = 40;
    shellShape.closedFoot = false;
    vtkSmartPointer<vtkPolyData> leg = legedgetest::legShell(shellShape);
    corpus::addScanNoise(leg, 0.2, 0.1, 2);
    corpus::HoleLayout layout;
    layout.holeCount = 4;
    layout.pinchCount = 1;
    // Holes, a pinch, slivers and needles are added in turn, so that both ways of finding loops
    // face branching and badly shaped borders.
    leg = corpus::punchHoles(leg, layout, 6).mesh;
    leg = corpus::withSliversAndNeedles(leg, 10, 3);
    const std::vector<MeshArrays> meshes = {
        MeshArrays(corpus::twoShells(leg, corpus::sphere(10.0, 6, 12))),
        // A repeated id, and an edge used twice in one direction (0-1 by both triangles).
        MeshArrays({0, 0, 0, 1, 0, 0, 0.5, 1, 0, 0.5, -1, 0, 3, 3, 0}, {0, 1, 2, 0, 1, 3, 4, 4, 0}),
        MeshArrays(corpus::sphere(8.0, 6, 12)),
    };
    for (const MeshArrays& mesh : meshes) {
        LegEdgeAdjacency adjacency;
        ASSERT_TRUE(buildAdjacency(adjacency, mesh.view()));
        const auto table = findOpenEdgeLoops(mesh.view());
        const auto adjacent = findOpenEdgeLoops(mesh.view(), adjacency);
        // Compares the loops regardless of the order in which they are returned. The vertices
        // within a loop must still agree in start and direction.
        std::multiset<std::vector<int>> a, b;
        for (const auto& loop : table)
            a.insert(loop.vertices);
        for (const auto& loop : adjacent)
            b.insert(loop.vertices);
        EXPECT_EQ(a, b);
        ASSERT_EQ(table.size(), adjacent.size());
        // Position by position the perimeters must agree too, so loops of equal length are the
        // only ones that may change places.
        for (std::size_t i = 0; i < table.size(); ++i)
            EXPECT_DOUBLE_EQ(table[i].perimeter, adjacent[i].perimeter);
    }
    // Makes sure the first mesh really has many loops; two empty results would also have been
    // equal.
    EXPECT_GT(findOpenEdgeLoops(meshes[0].view()).size(), 4u);
}
