#include "reports/cranial/ContourRays.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fendral::reports::cranialreport::internal;

namespace contour_rays_test {

Contour2 square(double half, QPointF centre = {0.0, 0.0})
{
    return {centre + QPointF(-half, -half), centre + QPointF(half, -half), centre + QPointF(half, half),
            centre + QPointF(-half, half)};
}

} // namespace contour_rays_test

using namespace contour_rays_test;

TEST(ContourRays, NearestCrossingAlongAnAngle)
{
    const Contour2 s = square(10.0);
    struct Case {
        double angleDeg;
        QPointF centre;
        double expected;
    } cases[] = {
        {0.0, {0, 0}, 10.0},    {45.0, {0, 0}, 10.0 * std::sqrt(2.0)}, {90.0, {0, 0}, 10.0}, {0.0, {-5, 0}, 15.0},
        {0.0, {30, 0}, -1.0}, // outside, pointing away
        {180.0, {30, 0}, 20.0}, // outside, pointing back: the near side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angleDeg);
        EXPECT_NEAR(rayHitDistance(s, c.centre.x(), c.centre.y(), c.angleDeg * M_PI / 180.0), c.expected, 1e-9);
    }
    EXPECT_DOUBLE_EQ(rayHitDistance({}, 0, 0, 0), -1.0);
}

TEST(ContourRays, FarthestCrossingAndCrossingCount)
{
    const Contour2 unit = square(0.5);
    int crossings = -1;
    EXPECT_NEAR(rayContourDistance(unit, {0, 0}, 1, 0, &crossings), 0.5, 1e-12);
    EXPECT_EQ(crossings, 1);
    EXPECT_DOUBLE_EQ(rayContourDistance(unit, {2, 0}, 1, 0, &crossings), 0.0);
    EXPECT_EQ(crossings, 0);
    // From outside towards the square: the far side counts, and both sides were crossed.
    EXPECT_NEAR(rayContourDistance(unit, {2, 0}, -1, 0, &crossings), 2.5, 1e-12);
    EXPECT_EQ(crossings, 2);
    // Through a corner shared by two edges: counted once.
    EXPECT_NEAR(rayContourDistance(unit, {0, 0}, std::sqrt(0.5), std::sqrt(0.5), &crossings), std::sqrt(0.5), 1e-12);
    EXPECT_EQ(crossings, 1);
    EXPECT_DOUBLE_EQ(rayContourDistance({{0, 0}, {1, 0}}, {0.5, -1}, 0, 1, &crossings), 0.0);
}

TEST(ContourRays, AreaCentroidAndItsFallbacks)
{
    const QPointF c = polygonCentroid(square(5.0, {12.0, -3.0}));
    EXPECT_NEAR(c.x(), 12.0, 1e-12);
    EXPECT_NEAR(c.y(), -3.0, 1e-12);
    // An L shape: the area centre differs from the mean of its corners.
    const Contour2 ell{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    const QPointF l = polygonCentroid(ell);
    EXPECT_NEAR(l.x(), 5.0 / 6.0, 1e-12);
    EXPECT_NEAR(l.y(), 5.0 / 6.0, 1e-12);
    const QPointF line = polygonCentroid({{0, 0}, {2, 0}, {4, 0}});
    EXPECT_NEAR(line.x(), 2.0, 1e-12);
    EXPECT_EQ(polygonCentroid({}), QPointF(0, 0));
}
