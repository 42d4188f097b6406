/*
 * Checks the limits on a bridge surface's column and row counts.
 */
#include "geometry/splint/BridgeSurface.h"

#include <gtest/gtest.h>

using namespace fendral::geometry::splint;

TEST(SplintBridgeSurface, ColumnsAndRowsFollowTheirClamps)
{
    // A given count is held within 8 and 512; with 0 the other arguments decide, within 50 and
    // 100.
    EXPECT_EQ(bridgeColumnCount(3, 10, 10), 8);
    EXPECT_EQ(bridgeColumnCount(1000, 10, 10), 512);
    EXPECT_EQ(bridgeColumnCount(0, 20, 30), 50);
    EXPECT_EQ(bridgeColumnCount(0, 70, 80), 80);
    EXPECT_EQ(bridgeColumnCount(0, 300, 10), 100);
    EXPECT_EQ(bridgeRowIntervals(40.0, 50, 10.0), 12);
    EXPECT_EQ(bridgeRowIntervals(40.0, 50, 0.1), 2);
    EXPECT_EQ(bridgeRowIntervals(40.0, 50, 1e4), 120);
}
