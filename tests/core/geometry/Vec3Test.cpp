/*
 * Checks the vector arithmetic on values that can be worked out by hand. Normalizing is tested in
 * its in-place and its copying form, which must agree exactly, also where the length is 0 and no
 * division may take place. The products are tested on the axes and on one uneven pair of vectors.
 */
#include "core/geometry/Vec3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace fendral;
using namespace fendral::core;

namespace {

TEST(Vec3, NormalizingKeepsDegenerateDirectionsFinite)
{
    struct Case {
        const char* label;
        Vec3 input;
        double length;
        Vec3 unit;
    };
    const double tiny = std::numeric_limits<double>::denorm_min();
    const Case cases[] = {
        {"zero", {0.0, 0.0, 0.0}, 0.0, {0.0, 0.0, 0.0}},
        {"negative axis", {0.0, -4.0, 0.0}, 4.0, {0.0, -1.0, 0.0}},
        {"3-4-12", {3.0, 4.0, 12.0}, 13.0, {3.0 / 13.0, 4.0 / 13.0, 12.0 / 13.0}},
        // Its square underflows to 0, so the length reads 0 and the vector must stay as it is.
        {"below the square's range", {tiny, 0.0, 0.0}, 0.0, {tiny, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Vec3 v = c.input;
        EXPECT_DOUBLE_EQ(normalizeInPlace(v), c.length);
        const Vec3 copy = normalized(c.input);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(std::isfinite(v[i]));
            EXPECT_NEAR(v[i], c.unit[i], 1e-15);
            EXPECT_EQ(copy[i], v[i]);
        }
    }
}

TEST(Vec3, ProductsFollowTheRightHandRule)
{
    const Vec3 x{1.0, 0.0, 0.0};
    const Vec3 y{0.0, 1.0, 0.0};
    const Vec3 z{0.0, 0.0, 1.0};
    EXPECT_EQ(cross(x, y), z);
    EXPECT_EQ(cross(y, z), x);
    EXPECT_EQ(cross(z, x), y);
    EXPECT_EQ(cross(y, x), (Vec3{0.0, 0.0, -1.0}));

    const Vec3 a{1.0, -2.0, 3.0};
    const Vec3 b{-4.0, 5.0, 0.5};
    EXPECT_DOUBLE_EQ(dot(a, cross(a, b)), 0.0);
    // 1 * -4 + -2 * 5 + 3 * 0.5 = -4 - 10 + 1.5 = -12.5.
    EXPECT_DOUBLE_EQ(dot(a, b), -12.5);
    EXPECT_EQ(2.0 * a, a * 2.0);
    EXPECT_EQ(a + b - b, a);
    // The differences are 5, -7 and 2.5, whose squares are the three terms.
    EXPECT_DOUBLE_EQ(distance(a, b), std::sqrt(25.0 + 49.0 + 6.25));
    EXPECT_DOUBLE_EQ(distance(b, a), distance(a, b));
}

} // namespace
