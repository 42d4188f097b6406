/*
 * Checks the hash grid by comparing its neighbour search with a brute-force distance scan over
 * random points, then by probing cell sizes and coordinates at the edges of their ranges.
 */
#include "geometry/shellfeatures/HoleSpatialHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>

using namespace fendral;
using namespace fendral::geometry::shellfeatures;

TEST(HoleSpatialHash, FindsEveryItemCloserThanOneCell)
{
    HoleSpatialHash grid(2.5);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-40.0, 40.0);
    std::vector<core::Vec3> items;
    for (std::size_t i = 0; i < 3000; ++i) {
        items.push_back({coordinate(random), coordinate(random), coordinate(random)});
        grid.insert(items.back(), i);
    }
    for (int q = 0; q < 300; ++q) {
        const core::Vec3 query{coordinate(random), coordinate(random), coordinate(random)};
        // The set absorbs repeated visits to one index, and farther items may turn up too: only a
        // missing near item fails the test.
        std::set<std::size_t> found;
        grid.forEachNear(query, [&](std::size_t index) { found.insert(index); });
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Points closer than one cell differ by at most one index per axis: 2.4 and 2.6 fall
            // in cells 0 and 1.
            if (core::distance(items[i], query) < 2.5) {
                ASSERT_EQ(found.count(i), 1u) << "item " << i << " missed by query " << q;
            }
        }
    }
}

TEST(HoleSpatialHash, ClampsTheCellSizeAndFarCoordinates)
{
    EXPECT_EQ(HoleSpatialHash(0.0).cellSize(), 1e-6);
    EXPECT_EQ(HoleSpatialHash(-3.0).cellSize(), 1e-6);
    EXPECT_EQ(HoleSpatialHash(std::nan("")).cellSize(), 1e-6);

    HoleSpatialHash grid(1.0);
    constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    // Indices round down, not towards zero. 2147483647.5 still fits 32 bits after rounding; 3e9
    // does not and takes the lowest index, as do -3e9 and NaN.
    EXPECT_EQ(grid.cellIndex(-0.5), -1);
    EXPECT_EQ(grid.cellIndex(2147483647.5), 2147483647);
    EXPECT_EQ(grid.cellIndex(3e9), lowest);
    EXPECT_EQ(grid.cellIndex(-3e9), lowest);
    EXPECT_EQ(grid.cellIndex(std::nan("")), lowest);
    EXPECT_EQ(HoleSpatialHash::cellKey(1, 2, 3), (73856093LL) ^ (2 * 19349663LL) ^ (3 * 83492791LL));

    // Points beyond the index range share one cell, so they still find each other.
    grid.insert({5e9, 0.0, 0.0}, 0);
    int found = 0;
    grid.forEachNear({-7e12, 0.2, 0.0}, [&](std::size_t index) { found += index == 0 ? 1 : 0; });
    EXPECT_EQ(found, 1);
}
