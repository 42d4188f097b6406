/*
 * Checks a curve through a few points that is evaluated at any x, either held flat outside its
 * points or repeated with period 1. Most tests build a curve with curveThrough and compare valueAt
 * with values worked out by hand, or scan it with samples to catch overshoot between the points.
 * The expected numbers rest on cubic segments whose tangents come from the neighbouring slopes.
 * The last test covers normalize, which rewrites the points in place.
 */
#include "ui/BendingCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace fendral;
using namespace fendral::ui;

namespace {

// The default limits of ±1e30 are far outside the test data, so a shape test sees the curve itself
// and not the effect of clamping. The points are taken as given, without normalize, so each test
// lists them in ascending x unless order is its subject.
BendingCurve curveThrough(std::vector<BendingCurve::Point> points, bool periodic = false, double minValue = -1e30,
                          double maxValue = 1e30)
{
    BendingCurve curve;
    curve.points = std::move(points);
    curve.periodic = periodic;
    curve.minValue = minValue;
    curve.maxValue = maxValue;
    return curve;
}

// Returns count + 1 values, because both 0 and 1 are sampled; the default spacing is 0.0025.
std::vector<double> samples(const BendingCurve& curve, int count = 400)
{
    std::vector<double> values;
    for (int i = 0; i <= count; ++i)
        values.push_back(curve.valueAt(static_cast<double>(i) / count));
    return values;
}

} // namespace

TEST(BendingCurveTest, FlatCurveHasItsValueEverywhere)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (bool periodic : {false, true}) {
        const BendingCurve curve = BendingCurve::flat(3.0, 0.0, 10.0, periodic);
        ASSERT_EQ(curve.points.size(), 2u);
        // Infinity and NaN matter most for the periodic curve: wrapping infinity by subtracting
        // its floor gives NaN, which must not reach the result.
        for (double x : {-5.0, -0.25, 0.0, 0.3, 1.0, 1.7, 100.0, inf, -inf, nan})
            EXPECT_DOUBLE_EQ(curve.valueAt(x), 3.0) << "x " << x << " periodic " << periodic;
    }
    EXPECT_DOUBLE_EQ(BendingCurve::flat(42.0, 0.0, 1.0, false).points.front().y, 42.0)
        << "flat stores the value unlimited; callers limit it";
}

TEST(BendingCurveTest, DegenerateCurvesGiveTheLimitedValue)
{
    EXPECT_DOUBLE_EQ(curveThrough({}).valueAt(0.4), 0.0);
    // With no points the value starts as 0 and is then limited, so a range of 2 to 5 turns it into
    // 2.
    EXPECT_DOUBLE_EQ(curveThrough({}, false, 2.0, 5.0).valueAt(0.4), 2.0);
    EXPECT_DOUBLE_EQ(curveThrough({{0.3, 4.0}}).valueAt(0.9), 4.0);
    EXPECT_DOUBLE_EQ(curveThrough({{0.3, 9.0}}, false, 0.0, 5.0).valueAt(0.1), 5.0);
    EXPECT_DOUBLE_EQ(curveThrough({{0.5, 1.0}, {0.5, 3.0}}).valueAt(0.5), 1.0) << "zero-width segment";
}

TEST(BendingCurveTest, PeakIsALocalMaximumWithoutOvershoot)
{
    const BendingCurve curve = curveThrough({{0.0, 0.0}, {0.5, 1.0}, {1.0, 0.0}});
    EXPECT_DOUBLE_EQ(curve.valueAt(0.5), 1.0);
    EXPECT_DOUBLE_EQ(curve.valueAt(0.25), curve.valueAt(0.75));
    // Near the peak the curve falls by about 8h², so the quotient is about 8h, or 8e-4 for this h.
    // That is just under the bound of 1e-3, so a larger step would fail even with a level tangent.
    const double h = 1e-4;
    EXPECT_LT((1.0 - curve.valueAt(0.5 - h)) / h, 1e-3) << "tangent at the peak is 0";
    EXPECT_LT((1.0 - curve.valueAt(0.5 + h)) / h, 1e-3);
    for (double v : samples(curve)) {
        EXPECT_LE(v, 1.0);
        EXPECT_GE(v, 0.0);
    }
}

TEST(BendingCurveTest, StraightLineStaysStraightAndEndsHoldBeyondRange)
{
    // With two points both end tangents equal the only slope, 1, and the cubic collapses to the
    // line itself.
    const BendingCurve line = curveThrough({{0.0, 0.0}, {1.0, 1.0}});
    for (double x : {0.1, 0.25, 0.5, 0.8})
        EXPECT_NEAR(line.valueAt(x), x, 1e-12);
    EXPECT_DOUBLE_EQ(line.valueAt(2.0), line.valueAt(1.0));
    EXPECT_DOUBLE_EQ(line.valueAt(-1.0), line.valueAt(0.0));
}

TEST(BendingCurveTest, TangentsAreHarmonicMeansOfTheNeighbouringSlopes)
{
    // Slopes 5 and 1.25 meet at (0.2, 1): tangent 2 there; the end tangent is the last
    // slope, 1.25. Weighting the two slopes by the gaps would give 2.27 instead.
    const BendingCurve curve = curveThrough({{0.0, 0.0}, {0.2, 1.0}, {1.0, 2.0}});
    // Halfway through the segment the cubic gives the mean of the end values plus width times the
    // tangent difference over 8: 1.5 + 0.8 * (2 - 1.25) / 8 = 1.575.
    EXPECT_NEAR(curve.valueAt(0.6), 1.575, 1e-12);
}

TEST(BendingCurveTest, StepLikeDataIsFollowedMonotonically)
{
    // Ordinary cubic splines ring around such a step; this one must not.
    const BendingCurve curve = curveThrough({{0.0, 0.0}, {0.1, 0.0}, {0.2, 1.0}, {0.6, 1.0}, {0.65, 3.0}, {1.0, 3.0}});
    const std::vector<double> values = samples(curve);
    // The tolerance admits rounding on the level stretches, where neighbouring samples should be
    // equal.
    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_GE(values[i], values[i - 1] - 1e-12) << "sample " << i;
    EXPECT_DOUBLE_EQ(curve.valueAt(0.05), 0.0);
    EXPECT_DOUBLE_EQ(curve.valueAt(0.4), 1.0);
    EXPECT_DOUBLE_EQ(curve.valueAt(0.8), 3.0);
}

TEST(BendingCurveTest, OpenCurveHoldsItsEndValuesOutsideItsPoints)
{
    // The last segment's cubic continued past its end point would climb to the limit.
    const BendingCurve curve = curveThrough({{0.2, 0.0}, {0.3, 1.0}, {0.4, 0.0}}, false, 0.0, 20.0);
    EXPECT_DOUBLE_EQ(curve.valueAt(0.0), 0.0);
    EXPECT_DOUBLE_EQ(curve.valueAt(0.1), 0.0);
    // Here the continued cubic would be 1 - 2s² + s³ with s = (1 - 0.3) / 0.1 = 7, which is 246
    // and would be cut to 20. Holding the end point gives 0.
    EXPECT_DOUBLE_EQ(curve.valueAt(1.0), 0.0);
    for (double v : samples(curve))
        EXPECT_LE(v, 1.0);
}

TEST(BendingCurveTest, PeriodicCurveWrapsAround)
{
    const BendingCurve curve = curveThrough({{0.0, 1.0}, {0.4, 3.0}, {1.0, 1.0}}, true);
    EXPECT_DOUBLE_EQ(curve.valueAt(1.25), curve.valueAt(0.25));
    EXPECT_DOUBLE_EQ(curve.valueAt(-0.25), curve.valueAt(0.75));
    // 7.4 wraps to 0.4 with a small rounding error. The point there is a maximum with a level
    // tangent, so the error does not show in the value.
    EXPECT_DOUBLE_EQ(curve.valueAt(7.4), 3.0);
    const double h = 1e-6;
    // Treated as an open end, x = 0 would get the slope of its first segment, (3 - 1) / 0.4 = 5,
    // and fail this bound.
    EXPECT_LT(std::fabs(curve.valueAt(h) - 1.0) / h, 1e-3) << "the phantom point one period back is level";
}

TEST(BendingCurveTest, PeriodicCurveWithoutEndPointsIsContinuousAcrossTheSeam)
{
    const BendingCurve curve = curveThrough({{0.2, 1.0}, {0.5, 4.0}, {0.8, 2.0}}, true);
    const double h = 1e-7;
    EXPECT_NEAR(curve.valueAt(1.0 - h), curve.valueAt(0.0), 1e-5);
    EXPECT_NEAR(curve.valueAt(h), curve.valueAt(0.0), 1e-5);
    // The seam segment runs from (0.8, 2) to the first point one period later, (1.2, 1). Stepping
    // x past 1 follows it without a break, and its values must stay between those two ends.
    for (double x = 0.8; x <= 1.2; x += 0.01) {
        const double v = curve.valueAt(x);
        EXPECT_GE(v, 1.0 - 1e-12) << "x " << x;
        EXPECT_LE(v, 2.0 + 1e-12) << "x " << x;
    }
    EXPECT_DOUBLE_EQ(curve.valueAt(0.2), 1.0);
    EXPECT_DOUBLE_EQ(curve.valueAt(0.8), 2.0);
}

TEST(BendingCurveTest, ResultsStayWithinTheLimits)
{
    const BendingCurve zigzag =
        curveThrough({{0.0, 0.0}, {0.3, 10.0}, {0.35, 0.0}, {0.6, 10.0}, {1.0, 10.0}}, false, 0.0, 10.0);
    // The fall from 10 to 0 is only 0.05 wide; 1000 steps put about 50 samples inside it.
    for (double v : samples(zigzag, 1000)) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 10.0);
    }

    struct Case {
        double value;
        double expected;
    };
    // Crossed limits (min 5 above max 2): anything above the max becomes the max, the rest the min.
    for (const Case& c : {Case{8.0, 2.0}, Case{3.0, 2.0}, Case{2.0, 5.0}, Case{1.0, 5.0}}) {
        // The order of the two comparisons decides the result here, and std::clamp is no
        // substitute, since its behaviour is undefined when the lower bound exceeds the upper.
        EXPECT_DOUBLE_EQ(limitToRange(c.value, 5.0, 2.0), c.expected) << c.value;
        EXPECT_DOUBLE_EQ(BendingCurve::flat(c.value, 5.0, 2.0, false).valueAt(0.5), c.expected) << c.value;
    }
}

TEST(BendingCurveTest, NormalizeClampsOrdersAndJoinsPeriodicEnds)
{
    BendingCurve curve = curveThrough({{1.5, 2.0}, {0.5, -3.0}, {-1.0, 20.0}}, false, 0.0, 10.0);
    curve.normalize();
    ASSERT_EQ(curve.points.size(), 3u);
    // x is clamped to 0..1 and y to the limits, then the points are ordered by x: (-1, 20) becomes
    // (0, 10) and moves to the front, (1.5, 2) becomes (1, 2) and moves to the back.
    const std::vector<std::pair<double, double>> expected = {{0.0, 10.0}, {0.5, 0.0}, {1.0, 2.0}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(curve.points[i].x, expected[i].first);
        EXPECT_DOUBLE_EQ(curve.points[i].y, expected[i].second);
    }

    // An x within 5e-10 of 1 still counts as the end. Both ends then take the mean of their
    // values, (2 + 4) / 2 = 3, so the loop closes without a jump.
    BendingCurve loop = curveThrough({{1.0 - 5e-10, 4.0}, {0.5, 5.0}, {0.0, 2.0}}, true);
    loop.normalize();
    EXPECT_DOUBLE_EQ(loop.points.front().y, 3.0);
    EXPECT_DOUBLE_EQ(loop.points.back().y, 3.0);
    EXPECT_DOUBLE_EQ(loop.points[1].y, 5.0);

    BendingCurve open = curveThrough({{0.0, 2.0}, {1.0, 4.0}});
    open.normalize();
    EXPECT_DOUBLE_EQ(open.points.front().y, 2.0) << "only periodic curves join their ends";

    // NaN coordinates have to be replaced before the points are ordered, because comparisons with
    // NaN break the ordering a sort relies on. The NaN x becomes 0 and so sorts first.
    BendingCurve withNan = curveThrough({{0.7, 1.0}, {std::nan(""), 2.0}, {0.2, std::nan("")}}, false, 0.0, 5.0);
    withNan.normalize();
    EXPECT_DOUBLE_EQ(withNan.points[0].x, 0.0);
    EXPECT_DOUBLE_EQ(withNan.points[1].x, 0.2);
    EXPECT_DOUBLE_EQ(withNan.points[1].y, 0.0);
    EXPECT_DOUBLE_EQ(withNan.points[2].x, 0.7);
}
