#include "mesh/repair/SelfIntersectionRepair.h"

#include "mesh/repair/RepairTestMeshes.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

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

// Handed the crossing pairs our test found, the repair refills from them without a search and
// leaves the count of what is left to the caller: the dents are gone by our test, the wall
// stays closed, two shells, no handle. Pairs that name no triangle are searched for instead.
TEST(SelfIntersectionRepair, DentsRefilledFromTheirKnownPairsLeaveNoCrossingAndPairsNamingNoTriangleAreSearched)
{
    for (int dentEvery : {997, 211}) {
        SCOPED_TRACE(dentEvery);
        const auto wall = repairtest::dentedWall(1.4, dentEvery);
        std::vector<std::int64_t> pairs;
        const auto found = mesh::detectSelfIntersections(wall, {}, &pairs).intersectingPairs;
        ASSERT_GT(found, 0) << "the fixture folds";

        const mesh::SelfIntersectionRepairResult repaired = mesh::repairKnownSelfIntersections(wall, pairs);
        ASSERT_TRUE(repaired.readable);
        EXPECT_EQ(repaired.crossingPairsBefore, found);
        EXPECT_EQ(repaired.crossingPairsAfter, -1) << "left to the caller to count";
        ASSERT_NE(repaired.mesh.Get(), wall.Get());
        EXPECT_EQ(mesh::detectSelfIntersections(repaired.mesh, {}).intersectingPairs, 0);
        const corpus::EdgeCounts edges = corpus::countEdges(repaired.mesh);
        EXPECT_EQ(edges.boundary, 0);
        EXPECT_EQ(edges.nonManifold, 0);
        EXPECT_EQ(corpus::countShells(repaired.mesh), 2);
        EXPECT_EQ(corpus::eulerCharacteristic(repaired.mesh), 4);

        const std::vector<std::int64_t> beyond{0, wall->GetNumberOfCells()};
        const mesh::SelfIntersectionRepairResult searched = mesh::repairKnownSelfIntersections(wall, beyond);
        EXPECT_GT(searched.crossingPairsBefore, 0) << "searched, not taken from the pairs";
        EXPECT_EQ(searched.crossingPairsAfter, 0);
        EXPECT_EQ(mesh::detectSelfIntersections(searched.mesh, {}).intersectingPairs, 0);
    }
}

// A wall of about 160,000 triangles is searched in several slabs: every crossing pair is found
// once, whichever slab boundaries it straddles, as our own whole-surface test counts them.
TEST(SelfIntersectionRepair, AWallSearchedInSlabsFindsEachCrossingPairOnce)
{
    const auto wall = repairtest::dentedWall(1.4, 1499, 200);
    ASSERT_GT(wall->GetNumberOfCells(), 150000);
    const std::int64_t counted = mesh::detectSelfIntersections(wall, {}).intersectingPairs;
    ASSERT_GT(counted, 100) << "dents all round the wall, across every slab";

    const mesh::SelfIntersectionRepairResult repaired = mesh::repairSelfIntersections(wall);
    ASSERT_TRUE(repaired.readable);
    EXPECT_EQ(repaired.crossingPairsBefore, counted);
    EXPECT_EQ(repaired.crossingPairsAfter, 0);
    EXPECT_EQ(mesh::detectSelfIntersections(repaired.mesh, {}).intersectingPairs, 0);
}

// A stop asked for before or during the repair ends it with nothing: no surface is taken as
// repaired when the repair did not run to its end.
TEST(SelfIntersectionRepair, AStoppedRepairSaysSoAndReturnsNoSurface)
{
    const std::atomic<bool> stop{true};
    for (const auto& wall : {repairtest::dentedWall(1.4, 211), repairtest::dentedWall(0.0, 0, 200)}) {
        const mesh::SelfIntersectionRepairResult stopped = mesh::repairSelfIntersections(wall, &stop);
        EXPECT_TRUE(stopped.cancelled);
        EXPECT_EQ(stopped.mesh, nullptr);
    }
    const std::atomic<bool> never{false};
    EXPECT_FALSE(mesh::repairSelfIntersections(repairtest::dentedWall(1.4, 211), &never).cancelled);
}

// The refill takes up the faces to treat one connected group at a time: it reports its share
// done between groups, not only once it is over, and a stop asked for inside it ends it at
// the next group, with nothing reported after it and no surface.
TEST(SelfIntersectionRepair, TheRefillReportsItsShareBetweenGroupsAndAStopInsideItEndsIt)
{
    const auto wall = repairtest::dentedWall(1.4, 211);
    std::vector<double> heard;
    const mesh::SelfIntersectionRepairResult repaired =
        mesh::repairSelfIntersections(wall, nullptr, [&](double done) { heard.push_back(done); });
    ASSERT_EQ(repaired.crossingPairsAfter, 0);
    ASSERT_FALSE(heard.empty());
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    EXPECT_EQ(std::adjacent_find(heard.begin(), heard.end()), heard.end()) << "each share once";
    EXPECT_DOUBLE_EQ(heard.back(), 1.0);
    // Shares past the crossing search and before the refill's end: reported inside the refill.
    const auto insideRefill =
        std::count_if(heard.begin(), heard.end(), [](double done) { return done > 0.15 && done < 0.85; });
    EXPECT_GE(insideRefill, 3) << "one report per group of dents at least";

    std::atomic<bool> stop{false};
    std::vector<double> afterStop;
    const mesh::SelfIntersectionRepairResult stopped = mesh::repairSelfIntersections(wall, &stop, [&](double done) {
        if (stop.load()) {
            afterStop.push_back(done);
        } else if (done > 0.15) {
            stop.store(true);
        }
    });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.mesh, nullptr);
    EXPECT_TRUE(afterStop.empty()) << afterStop.size() << " reports after the stop, from " << afterStop.front();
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
