#include "mesh/repair/SelfIntersectionRepair.h"

#include "mesh/repair/RepairTestMeshes.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

using namespace fendral;

// Folds of a rough wall through its other skin: the crossing patches are replaced, the wall
// stays closed, keeps both skins as separate shells, and has no crossing pair left by
// either test (ours, and the repair's own count).
TEST(SelfIntersectionRepair, DentsThroughTheOtherSkinAreRefilledAndTheWallStaysClosed)
{
    for (int dentEvery : {997, 211}) {
        SCOPED_TRACE(dentEvery);
        const auto wall = repairtest::dentedWall(1.4, dentEvery);
        ASSERT_GT(mesh::detectSelfIntersections(wall, {}).intersectingPairs, 0) << "the fixture folds";

        const mesh::SelfIntersectionRepairResult repaired = mesh::repairSelfIntersections(wall);
        ASSERT_TRUE(repaired.readable);
        EXPECT_GT(repaired.crossingPairsBefore, 0);
        EXPECT_EQ(repaired.crossingPairsAfter, 0);
        ASSERT_NE(repaired.mesh.Get(), wall.Get());
        EXPECT_EQ(mesh::detectSelfIntersections(repaired.mesh, {}).intersectingPairs, 0);
        const corpus::EdgeCounts edges = corpus::countEdges(repaired.mesh);
        EXPECT_EQ(edges.boundary, 0);
        EXPECT_EQ(edges.nonManifold, 0);
        EXPECT_EQ(corpus::countShells(repaired.mesh), 2);
        EXPECT_EQ(corpus::eulerCharacteristic(repaired.mesh), 4) << "two spheres, no handle made";
    }
}

TEST(SelfIntersectionRepair, ACleanWallOrAnUnreadableSurfaceIsReturnedAsItIs)
{
    const auto wall = repairtest::dentedWall(0.0, 0);
    const mesh::SelfIntersectionRepairResult clean = mesh::repairSelfIntersections(wall);
    EXPECT_TRUE(clean.readable);
    EXPECT_EQ(clean.crossingPairsBefore, 0);
    EXPECT_EQ(clean.mesh.Get(), wall.Get());

    // Three triangles on one edge cannot be orientated.
    const auto fin = repairtest::soup({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
                                       {{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}}},
                                       {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}}});
    const mesh::SelfIntersectionRepairResult unreadable = mesh::repairSelfIntersections(fin);
    EXPECT_EQ(unreadable.mesh.Get(), fin.Get());
    EXPECT_EQ(mesh::repairSelfIntersections(nullptr).mesh, nullptr);
}
