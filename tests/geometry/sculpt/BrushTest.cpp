/*
 * Pins down the defaults of Brush, what a copy carries, and the two falloff functions that turn a
 * distance into a weight between 0 and 1. Both falloffs run through tables of cases, because the
 * order of their boundary checks decides the result when the radius or span is degenerate.
 */
#include "geometry/sculpt/Brush.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fendral;
using namespace fendral::geometry::sculpt;

namespace {

using geometry::sculpt::Brush;

TEST(BrushTest, ConstructorKeepsSizeAndStrengthAndDefaultsTheRest)
{
    const Brush brush(7.5f, 2.0);
    EXPECT_EQ(brush.size, 7.5f);
    EXPECT_EQ(brush.strength, 2.0);
    EXPECT_EQ(brush.index, 0);
    EXPECT_EQ(brush.r, 255);
    EXPECT_EQ(brush.g, 0);
    EXPECT_EQ(brush.b, 0);
    EXPECT_TRUE(brush.regions.empty());
    EXPECT_TRUE(brush.mask.empty());
    EXPECT_EQ(brush.type, Brush::Raise);
    EXPECT_EQ(brush.transitionMultiplier, 0.001f);
    EXPECT_EQ(brush.smoothingPasses, 5);
    EXPECT_EQ(brush.bandMultiplier, 1.5f);
    EXPECT_EQ(brush.x1, 0.0);
    EXPECT_EQ(brush.x2, 1.0);
    EXPECT_EQ(brush.k, 1.0);
    ASSERT_TRUE(brush.falloff);
    ASSERT_TRUE(brush.parametricFalloff);
    // Halfway gives s(0.5) = 6/32 - 15/16 + 10/8 = 0.5, so the weight 1 - s is 0.5 too.
    EXPECT_DOUBLE_EQ(brush.falloff(5.0, 10.0), 0.5);
    EXPECT_DOUBLE_EQ(brush.parametricFalloff(0.5, 0.0, 1.0, 1.0), 0.5);
}

TEST(BrushTest, CopiesCarryRegionsAndMask)
{
    Brush brush(10.0f, 1.0);
    brush.regions.push_back({{3, 4, 9}, {1.0, 2.0, 3.0}});
    brush.mask = {0.0f, 1.0f};
    const Brush copy = brush;
    ASSERT_EQ(copy.regions.size(), 1u);
    EXPECT_EQ(copy.regions[0].ids, (std::vector<vtkIdType>{3, 4, 9}));
    EXPECT_EQ(copy.regions[0].centroid[2], 3.0);
    EXPECT_EQ(copy.mask, brush.mask);
}

struct RadialCase {
    double distance;
    double radius;
    double weight;
};

TEST(BrushTest, RadialFalloffChecksTheRadiusBeforeTheCentre)
{
    // Between centre and radius the weight is 1 - s(d / r) with s(t) = 6t^5 - 15t^4 + 10t^3. For d
    // = 1 and r = 4, s(0.25) is about 0.1035 and the weight about 0.8965.
    const RadialCase cases[] = {
        {0.0, 0.0, 0.0}, // a zero radius weighs nothing, even at the centre
        {-1.0, -2.0, 0.0}, // r <= d is tested first
        {-1.0, 4.0, 1.0},
        {0.0, 4.0, 1.0},
        {4.0, 4.0, 0.0},
        {5.0, 4.0, 0.0},
        {1.0, 4.0, 1.0 - (6 * std::pow(0.25, 5) - 15 * std::pow(0.25, 4) + 10 * std::pow(0.25, 3))},
        {2.0, 4.0, 0.5},
    };
    for (const RadialCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "d " << c.distance << " r " << c.radius);
        EXPECT_NEAR(geometry::sculpt::radialFalloff(c.distance, c.radius), c.weight, 1e-12);
    }
}

// The weight is 1 for d up to x1 and 0 from x2 on; between them t = (d - x1) / (x2 - x1) is raised
// to k before the curve is applied.
struct ParametricCase {
    double d, x1, x2, k;
    double weight;
};

TEST(BrushTest, ParametricFalloffCoversPlateauTransitionAndDegenerateSpan)
{
    const auto s = [](double t) { return 6 * std::pow(t, 5) - 15 * std::pow(t, 4) + 10 * std::pow(t, 3); };
    // With d = 0.75, x1 = 0.5, x2 = 1 and k = 0.5, t is 0.5 and becomes about 0.707, so a k below
    // 1 drops the weight sooner.
    const ParametricCase cases[] = {
        {0.2, 0.2, 0.8, 1.0, 1.0}, // at x1: full effect
        {0.5, 0.5, 0.5, 1.0, 1.0}, // d <= x1 wins over the empty span
        {0.6, 0.5, 0.5 + 1e-10, 1.0, 0.0}, // span below 1e-9
        {1.0, 0.0, 1.0, 1.0, 0.0}, // at x2: nothing
        {0.5, 0.0, 1.0, 1.0, 0.5},
        {0.5, 0.0, 1.0, 2.0, 1.0 - s(0.25)},
        {0.75, 0.5, 1.0, 0.5, 1.0 - s(std::sqrt(0.5))},
        {0.25, 0.0, 1.0, 1.0, 1.0 - s(0.25)},
    };
    for (const ParametricCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "d " << c.d << " x1 " << c.x1 << " x2 " << c.x2 << " k " << c.k);
        EXPECT_NEAR(geometry::sculpt::parametricFalloff(c.d, c.x1, c.x2, c.k), c.weight, 1e-12);
    }
}

} // namespace
