/*
 * Checks the arithmetic behind segment editing with plain numbers and no mesh. A CurlSegmentModel
 * is built from split positions, angle and band pairs, a perimeter, a blend width and a falloff
 * shape, and then gives the angle or band at any position round the closed edge. The screen
 * functions choose a handle near the cursor and turn a pixel drag into degrees.
 */
#include "geometry/limb/legedge/CurlSegmentModel.h"

#include "geometry/limb/legedge/ScreenPick.h"

#include <gtest/gtest.h>

using namespace fendral::geometry::legedge;

namespace {

CurlSegmentModel twoSegments(double taper, CurlArcShape shape = {})
{
    CurlSegmentModel model;
    // 20° from 0 to 100, 40° from 100 to 400 (wrapping through 0).
    model.build({{0.0, 100.0}, {{20.0, 10.0}, {40.0, 14.0}}}, 400.0, taper, shape);
    return model;
}

} // namespace

TEST(CurlSegmentModel, WholeEdgeIsConstantWhateverTheShape)
{
    CurlSegmentModel model;
    // A blend of 50 and a full falloff are given on purpose: without splits there is no boundary
    // to blend and no segment end to fall off to. The positions -30 and 700 lie outside the 250
    // perimeter.
    model.build({{}, {{30.0, 12.0}}}, 250.0, 50.0, {1.0, 0.0});
    for (double x : {-30.0, 0.0, 1.0, 124.9, 249.9, 700.0})
        EXPECT_DOUBLE_EQ(model.valueAt(x, true), 30.0) << x;
}

TEST(CurlSegmentModel, BlendAcrossABoundary)
{
    const CurlSegmentModel model = twoSegments(12.0);
    ASSERT_EQ(model.segmentCount(), 2);
    // The 12 wide blend is centred on the split, so it spans 94 to 106 and passes the mean of 20
    // and 40 at 100.
    EXPECT_NEAR(model.valueAt(100.0, true), 30.0, 1e-9);
    for (double x : {94.0, 90.0, 50.0})
        EXPECT_NEAR(model.valueAt(x, true), 20.0, 1e-9) << x;
    for (double x : {106.0, 110.0, 250.0})
        EXPECT_NEAR(model.valueAt(x, true), 40.0, 1e-9) << x;
    EXPECT_GT(model.valueAt(97.0, true), 20.0);
    EXPECT_LT(model.valueAt(103.0, true), 40.0);
    // The flag false asks for the band: halfway between 10 and 14.
    EXPECT_NEAR(model.valueAt(100.0, false), 12.0, 1e-9) << "bands blend alike";
    EXPECT_NEAR(model.valueAt(-300.0, true), model.valueAt(100.0, true), 1e-9) << "positions wrap";
    // Weighted by segment length: (2000 + 12000) / 400 = 35, not the plain mean of 30.
    EXPECT_NEAR(model.meanAngle(), (20.0 * 100 + 40.0 * 300) / 400.0, 1e-9);
    EXPECT_DOUBLE_EQ(model.maxAbsAngle(), 40.0);
    EXPECT_DOUBLE_EQ(model.minPositiveBand(), 10.0);

    const CurlSegmentModel wide = twoSegments(1000.0);
    // Both boundaries touch the segment of length 100, so both are capped at 45. The blends at its
    // two ends then cannot overlap.
    EXPECT_NEAR(wide.tapers()[0], 45.0, 1e-9) << "the blend is capped at 45 % of the shorter neighbour";
    EXPECT_NEAR(wide.tapers()[1], 45.0, 1e-9);
}

TEST(CurlSegmentModel, FalloffInsideASegment)
{
    // Full falloff with its peak in the middle: 20° at position 50, down to 0 at both ends. No
    // blend is set, so the falloff is seen alone.
    const CurlSegmentModel centred = twoSegments(0.0, {1.0, 0.5});
    EXPECT_NEAR(centred.valueAt(50.0, true), 20.0, 1e-9);
    EXPECT_NEAR(centred.valueAt(0.0, true), 0.0, 1e-9);
    // Stays just below the split at 100 to remain in the first segment.
    EXPECT_NEAR(centred.valueAt(99.999999, true), 0.0, 1e-4);
    const CurlSegmentModel atStart = twoSegments(0.0, {1.0, 0.0});
    EXPECT_NEAR(atStart.valueAt(0.0, true), 20.0, 1e-9);
    // A strength of 0 leaves the factor at 1 everywhere; a strength of 0.4 takes it down to 1 -
    // 0.4 = 0.6 at the far end.
    EXPECT_NEAR(arcFalloff(0.3, 0.0, 0.5), 1.0, 0.0);
    EXPECT_NEAR(arcFalloff(1.0, 0.4, 0.5), 0.6, 1e-12);
}

TEST(CurlSegmentModel, MismatchedSplitsLeaveItEmpty)
{
    CurlSegmentModel model;
    // One split with two value pairs cannot be matched up. The model then stays empty and answers
    // 0.
    model.build({{10.0}, {{20.0, 10.0}, {40.0, 10.0}}}, 400.0, 12.0, {});
    EXPECT_TRUE(model.empty());
    EXPECT_EQ(model.valueAt(10.0, true), 0.0);
    // The layout is valid here, but a perimeter of 0 leaves no edge to place it on.
    model.build({{}, {{20.0, 10.0}}}, 0.0, 12.0, {});
    EXPECT_TRUE(model.empty());
}

TEST(ScreenPick, NearerToTheViewerWinsWithinTheTolerance)
{
    // The points are 10 and 12 pixels from the cursor. The difference of 2 is within the tolerance
    // of 6, so the smaller depth, 0.3, decides.
    const ScreenPoint close[2] = {{110.0, 100.0, 0.8}, {100.0, 112.0, 0.3}};
    EXPECT_EQ(pickScreenPoint(close, 2, 100.0, 100.0, 36.0, 6.0), 1);
    // Now 10 against 17 pixels: a difference of 7 exceeds the tolerance, so the closer point wins
    // despite its greater depth.
    const ScreenPoint apart[2] = {{110.0, 100.0, 0.8}, {100.0, 117.0, 0.3}};
    EXPECT_EQ(pickScreenPoint(apart, 2, 100.0, 100.0, 36.0, 6.0), 0);
    EXPECT_EQ(pickScreenPoint(apart, 2, 300.0, 300.0, 36.0, 6.0), -1);
    EXPECT_EQ(pickScreenPoint(apart, 2, 100.0, 100.0, 0.0, 6.0), -1);
    EXPECT_EQ(pickScreenPoint(nullptr, 0, 100.0, 100.0, 36.0, 6.0), -1);
}

TEST(ScreenPick, DragMapsAlongTheHandle)
{
    const double onePixelPerDegree[2] = {1.0, 0.0};
    // Ten pixels along a handle that moves 1 pixel per degree would be 10°, but the cap of 0.5°
    // per pixel halves it. A drag across the handle gives 0.
    const DragAngle along = dragToAngle(10.0, 0.0, onePixelPerDegree, 0.5, 0.1);
    EXPECT_FALSE(along.blocked);
    EXPECT_NEAR(along.degrees, 5.0, 1e-12);
    EXPECT_NEAR(dragToAngle(0.0, 25.0, onePixelPerDegree, 0.5, 0.1).degrees, 0.0, 1e-12);
    // At 4 pixels per degree, 8 pixels give 2°. That is 0.25° per pixel, below the cap.
    const double fast[2] = {0.0, -4.0};
    EXPECT_NEAR(dragToAngle(0.0, -8.0, fast, 0.5, 0.1).degrees, 2.0, 1e-12) << "1/h is slower than the cap";
    // A handle seen almost end-on moves 0.01 pixel per degree, under the minimum of 0.1. Dividing
    // by so little would make the angle jump, so the drag is blocked.
    const double endOn[2] = {0.01, 0.0};
    EXPECT_TRUE(dragToAngle(10.0, 0.0, endOn, 0.5, 0.1).blocked);
    EXPECT_TRUE(dragToAngle(10.0, 0.0, nullptr, 0.5, 0.1).blocked);
}
