#include "geometry/trimlines/OutlinePolygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace fendral::geometry::trimlines;

namespace {

Polygon2 square(double side)
{
    return {{0.0, 0.0}, {side, 0.0}, {side, side}, {0.0, side}};
}

double minU(const Polygon2& p)
{
    double m = 1e300;
    for (const auto& q : p) {
        m = std::min(m, q[0]);
    }
    return m;
}

} // namespace

TEST(OutlinePolygon, DuplicatesAndAreaFollowTheOrientation)
{
    const Polygon2 repeated{{0, 0}, {1, 0}, {1, 1e-8}, {1, 1}, {0, 1}, {0, 0}, {0, 1e-9}};
    const Polygon2 cleaned = removeDuplicatePoints(repeated);
    EXPECT_EQ(cleaned.size(), 4u);
    EXPECT_DOUBLE_EQ(signedArea(square(1.0)), 1.0);
    Polygon2 clockwise = square(1.0);
    std::reverse(clockwise.begin(), clockwise.end());
    EXPECT_DOUBLE_EQ(signedArea(clockwise), -1.0);
    EXPECT_DOUBLE_EQ(signedArea({{0, 0}, {1, 1}}), 0.0);
}

TEST(OutlinePolygon, ClipThroughTheMiddleInsertsBothCrossingsInOrder)
{
    const Polygon2 clipped = clipBehindLine(square(10.0), Line2{{5.0, 0.0}, {1.0, 0.0}});
    const Polygon2 expected{{0, 0}, {5, 0}, {5, 10}, {0, 10}};
    ASSERT_EQ(clipped.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(clipped[i][0], expected[i][0], 1e-12);
        EXPECT_NEAR(clipped[i][1], expected[i][1], 1e-12);
    }
    EXPECT_TRUE(clipBehindLine(square(10.0), Line2{{-1.0, 0.0}, {1.0, 0.0}}).empty());
    EXPECT_TRUE(clipBehindLine({{0, 0}, {1, 0}}, Line2{{5.0, 0.0}, {1.0, 0.0}}).empty());
}

TEST(OutlinePolygon, OffsetOfSquaresAndTheirUnionHasTheExactArea)
{
    EXPECT_NEAR(signedArea(offsetPolygon(square(10.0), -2.0)), 36.0, 1e-9);
    EXPECT_NEAR(signedArea(offsetPolygon(square(10.0), 3.0)), 256.0, 1e-9);
    // A right-angled corner moves by d / cos 45 degrees.
    const Polygon2 grown = offsetPolygon(square(10.0), 1.0);
    EXPECT_NEAR(grown[0][0], -1.0, 1e-12);
    EXPECT_NEAR(grown[0][1], -1.0, 1e-12);

    // Union of the squares [0,20]x[0,10] and [0,10]x[10,20]: an L of area 300 with one
    // reflex corner. Shrunk by 2 it is the L [2,18]x[2,8] + [2,8]x[8,18]: 96 + 60.
    const Polygon2 ell{{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
    EXPECT_DOUBLE_EQ(signedArea(ell), 300.0);
    EXPECT_NEAR(signedArea(offsetPolygon(ell, -2.0)), 156.0, 1e-9);
    // Grown by 1: [-1,21]x[-1,11] + [-1,11]x[11,21] = 264 + 120.
    EXPECT_NEAR(signedArea(offsetPolygon(ell, 1.0)), 384.0, 1e-9);

    Polygon2 clockwise = ell;
    std::reverse(clockwise.begin(), clockwise.end());
    EXPECT_NEAR(signedArea(offsetPolygon(clockwise, -2.0)), -156.0, 1e-9);
    EXPECT_EQ(offsetPolygon(ell, 1e-10), ell);
}

TEST(OutlinePolygon, DeepInsetOfANarrowSlotCollapsesInsteadOfCrossing)
{
    // A 10 mm wide, 60 mm long slot with pointed ends.
    const Polygon2 slot{{0, 0}, {30, 0}, {60, 0}, {62, 5}, {60, 10}, {30, 10}, {0, 10}, {-2, 5}};
    for (const double d : {-2.0, -4.0, -4.9}) {
        const Polygon2 inset = offsetPolygon(slot, d);
        ASSERT_GE(inset.size(), 3u) << d;
        EXPECT_GT(signedArea(inset), 0.0) << d;
        for (const auto& p : inset) {
            EXPECT_GE(p[1], -d - 1e-9) << d;
            EXPECT_LE(p[1], 10.0 + d + 1e-9) << d;
        }
    }
    // Deeper than half the width nothing is left inside; the collapsed ends never come back
    // as a turned-over or crossing outline.
    EXPECT_TRUE(offsetPolygon(slot, -6.0).empty());
    Polygon2 clockwise = slot;
    std::reverse(clockwise.begin(), clockwise.end());
    EXPECT_TRUE(offsetPolygon(clockwise, -6.0).empty());
}

TEST(OutlinePolygon, ResampleKeepsTheCornersAndSpreadsTheRestByLength)
{
    const Polygon2 rectangle{{0, 0}, {30, 0}, {30, 10}, {0, 10}};
    const Polygon2 resampled = resampleOutline(rectangle, 24, 35.0);
    ASSERT_EQ(resampled.size(), 24u);
    for (const auto& corner : rectangle) {
        EXPECT_TRUE(std::any_of(resampled.begin(), resampled.end(), [&corner](const Point2& p) {
            return std::abs(p[0] - corner[0]) < 1e-9 && std::abs(p[1] - corner[1]) < 1e-9;
        }));
    }
    // 20 extra points by side length (7.5 and 2.5 each, the halves going to the first two
    // sides): 8, 3, 7 and 2 points, so neighbours lie 2.5 to 3.75 mm apart.
    for (std::size_t i = 0; i < resampled.size(); ++i) {
        const auto& a = resampled[i];
        const auto& b = resampled[(i + 1) % resampled.size()];
        const double gap = std::hypot(b[0] - a[0], b[1] - a[1]);
        EXPECT_GE(gap, 2.5 - 1e-9);
        EXPECT_LE(gap, 3.75 + 1e-9);
    }
    EXPECT_NEAR(resampled[1][0], 30.0 / 9.0, 1e-9);
    EXPECT_EQ(resampleOutline(rectangle, 2, 35.0), rectangle);

    // A star of 12 sharp tips: only count / 2 - 1 = 3 tips become anchors for count 8.
    Polygon2 star;
    for (int i = 0; i < 24; ++i) {
        const double r = i % 2 == 0 ? 20.0 : 5.0;
        const double a = 2.0 * 3.14159265358979323846 * i / 24.0;
        star.push_back({r * std::cos(a), r * std::sin(a)});
    }
    const Polygon2 few = resampleOutline(star, 8, 35.0);
    EXPECT_EQ(few.size(), 8u);
    EXPECT_DOUBLE_EQ(few.front()[0], minU(star));
}

TEST(OutlinePolygon, SmoothingAveragesNeighboursCyclically)
{
    const Polygon2 smoothed = smoothClosedPolygon(square(4.0), 1);
    EXPECT_DOUBLE_EQ(smoothed[0][0], 1.0);
    EXPECT_DOUBLE_EQ(smoothed[0][1], 1.0);
    EXPECT_EQ(smoothClosedPolygon(square(4.0), 0), square(4.0));
}
