/*
 * Checks point-to-polyline distances against values worked out by hand, for open and closed
 * polylines and for the degenerate inputs: no points, one point and zero-length segments.
 */
#include "geometry/polyline/PolylineDistance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace fendral::geometry::polyline;
using fendral::core::Vec3;

TEST(PolylineDistance, OpenAndClosedPolylinesFollowTheirSegments)
{
    const std::vector<Vec3> lShape{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    struct Case {
        Vec3 p;
        double open;
        double closed;
    };
    // The closed result differs from the open one only where the closing segment is nearest:
    // (4,6,0) is 6 from both drawn sides but |4 - 6| / sqrt(2) = sqrt(2) from the diagonal. For
    // (12,5,5) the nearest point is (10,5,0), giving sqrt(4 + 25).
    const Case cases[] = {
        {{5, -3, 0}, 3.0, 3.0}, // beside the first segment
        {{-4, -3, 0}, 5.0, 5.0}, // beyond its start: the parameter clamps to 0
        {{10, 14, 0}, 4.0, 4.0}, // beyond the last point: clamps to 1
        {{4, 6, 0}, 6.0, std::sqrt(2.0)}, // near the closing segment from (10,10) back to (0,0)
        {{12, 5, 5}, std::sqrt(29.0), std::sqrt(29.0)},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(distanceToOpenPolyline(c.p, lShape), c.open, 1e-12);
        EXPECT_NEAR(distanceToClosedPolyline(c.p, lShape), c.closed, 1e-12);
    }

    const std::vector<Vec3> square{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    EXPECT_EQ(distanceToClosedPolyline({0, 5, 0}, square), 0.0); // on the closing segment
    // Without the closing side the nearest points are the corners (0,0,0) and (0,10,0), both 5
    // away.
    EXPECT_DOUBLE_EQ(distanceToOpenPolyline({0, 5, 0}, square), 5.0);
    EXPECT_DOUBLE_EQ(distanceToClosedPolyline({5, 5, 3}, square), std::hypot(5.0, 3.0));
    EXPECT_DOUBLE_EQ(distanceToClosedPolyline({-3, -4, 0}, square), 5.0);
}

TEST(PolylineDistance, EmptySinglePointAndZeroLengthSegments)
{
    // No points means an infinite distance, so an empty polyline can't pass for a near one.
    EXPECT_TRUE(std::isinf(distanceToOpenPolyline({1, 2, 3}, {})));
    EXPECT_TRUE(std::isinf(distanceToClosedPolyline({1, 2, 3}, {})));
    EXPECT_DOUBLE_EQ(distanceToOpenPolyline({3, 4, 0}, {{0, 0, 0}}), 5.0);
    EXPECT_DOUBLE_EQ(distanceToClosedPolyline({3, 4, 0}, {{0, 0, 0}}), 5.0);
    // A zero-length segment measures from its point.
    EXPECT_DOUBLE_EQ(distanceToOpenPolyline({0, 0, 2}, {{1, 0, 0}, {1, 0, 0}}), std::sqrt(5.0));
    EXPECT_DOUBLE_EQ(distanceToClosedPolyline({3, 4, 0}, {{0, 0, 0}, {0, 0, 0}}), 5.0);
    EXPECT_DOUBLE_EQ(distanceToSegment({0, 0, 2}, {1, 0, 0}, {1, 0, 0}), std::sqrt(5.0));
}
