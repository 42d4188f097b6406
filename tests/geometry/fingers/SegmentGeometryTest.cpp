/*
 * Checks finger selection and rotation geometry on shapes whose answers can be worked out by hand.
 * Three of the four tests build their own strip with straightFinger and hand its mesh and finger
 * point ids to the code under test, which is not told where the finger meets the base. The last
 * three points of the hand mesh serve as a segment with no border. The tests share no state, so
 * one may pose its strip without disturbing another.
 */
#include "geometry/fingers/SegmentRotationGeometry.h"
#include "geometry/fingers/SegmentSelectionGeometry.h"
#include "tools/fingers/HandTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <limits>

using namespace fendral;
using namespace fendral::geometry::fingers;
using core::Vec3;

namespace {

// A straight finger: a strip 2 wide along +X from x = 0 to 30 (1 mm lattice) hanging off a
// base square x in [-10, 0]; the finger points are those with x > 0.
struct Strip {
    vtkSmartPointer<vtkPolyData> surface;
    // Ids ascend from x = 1, three to a row: 33, 34 and 35 form the row that borders the base.
    std::vector<vtkIdType> finger;
};

Strip straightFinger()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    Strip strip;
    // y runs fastest, so the point at (i, j) gets id (i + 10) * 3 + j; the triangles below rely on
    // this order.
    for (int i = -10; i <= 30; ++i) {
        for (int j = 0; j <= 2; ++j) {
            const vtkIdType id = points->InsertNextPoint(i, j, 0.0);
            if (i > 0) {
                strip.finger.push_back(id);
            }
        }
    }
    // Here i counts columns from 0, at x = i - 10. The quads at i = 10 join x = 0 to x = 1;
    // without them the finger would be a separate part with no border.
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 2; ++j) {
            const vtkIdType a = i * 3 + j, b = (i + 1) * 3 + j, c = (i + 1) * 3 + j + 1, d = i * 3 + j + 1;
            const vtkIdType t1[3] = {a, b, c}, t2[3] = {a, c, d};
            polys->InsertNextCell(3, t1);
            polys->InsertNextCell(3, t2);
        }
    }
    strip.surface = vtkSmartPointer<vtkPolyData>::New();
    strip.surface->SetPoints(points);
    strip.surface->SetPolys(polys);
    return strip;
}

} // namespace

TEST(SegmentSelectionGeometryTest, PolygonContainmentAndResampling)
{
    const DisplayPolygon square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(pointInPolygon2D(square, 5, 5));
    EXPECT_FALSE(pointInPolygon2D(square, 15, 5));
    EXPECT_FALSE(pointInPolygon2D({}, 0, 0));

    // 30 vertices on a circle, unevenly spaced: 24 vertices from the first, equal arc lengths.
    DisplayPolygon circle;
    // The sine shifts a vertex by at most 0.3 of a step, so the vertices keep their order around
    // the circle while the edge lengths differ.
    for (int k = 0; k < 30; ++k) {
        const double t = 2.0 * M_PI * (k + 0.3 * std::sin(k)) / 30.0;
        circle.push_back({100 + 50 * std::cos(t), 100 + 50 * std::sin(t)});
    }
    const DisplayPolygon resampled = resampleClosedPolygon2D(circle, 24);
    ASSERT_EQ(resampled.size(), 24u);
    EXPECT_DOUBLE_EQ(resampled[0][0], circle[0][0]);
    EXPECT_DOUBLE_EQ(resampled[0][1], circle[0][1]);
    // Arc positions of the resampled vertices along the original outline.
    std::vector<double> cum(circle.size() + 1, 0.0);
    // The last pass wraps to vertex 0, so the total includes the closing edge.
    for (std::size_t k = 1; k <= circle.size(); ++k) {
        const auto& a = circle[k - 1];
        const auto& b = circle[k % circle.size()];
        cum[k] = cum[k - 1] + std::hypot(b[0] - a[0], b[1] - a[1]);
    }
    const double total = cum.back();
    for (std::size_t k = 0; k < resampled.size(); ++k) {
        // The vertex lies on edge e at the arc length total / 24 * k.
        const double target = total / 24.0 * static_cast<double>(k);
        std::size_t e = 0;
        // The bound keeps e on the closing edge at the latest, even if rounding lifts the target
        // above the total.
        while (e + 1 < cum.size() - 1 && cum[e + 1] < target) {
            ++e;
        }
        const auto& a = circle[e];
        const double along = cum[e] + std::hypot(resampled[k][0] - a[0], resampled[k][1] - a[1]);
        EXPECT_NEAR(along, target, 1e-9) << k;
    }
    // An outline with fewer vertices than asked for comes back unchanged, not refined.
    EXPECT_EQ(resampleClosedPolygon2D(square, 24), square);
    // Thirty coincident vertices have no arc length to divide, so they collapse to one.
    EXPECT_EQ(resampleClosedPolygon2D(DisplayPolygon(30, {3, 4}), 24), (DisplayPolygon{{3, 4}}));
    EXPECT_TRUE(resampleClosedPolygon2D(square, 0).empty());
}

TEST(SegmentSelectionGeometryTest, JointsSplitAStraightFingerIntoNestedDistalParts)
{
    const Strip strip = straightFinger();
    struct Case {
        const char* name;
        std::vector<Vec3> joints;
        std::vector<std::size_t> sizes; // points per group, in group order
    };
    // The finger's attachment is at x = 1 (its first row touches the base): 30 rows of 3.
    const Case cases[] = {
        {"a third and two thirds: the distal two thirds and third", {{21, 1, 0}, {11, 1, 0}}, {19 * 3, 9 * 3}},
        {"beyond the tip: empty", {{40, 1, 0}}, {0}},
        {"behind the knuckle: the whole finger", {{-5, 1, 0}}, {30 * 3}},
    };
    // Groups start with the joint nearest the attachment, whatever the input order: the first case
    // lists x = 21 first yet expects the larger group first. Points level with a joint stay out,
    // so x = 11 leaves rows 12 to 30, 19 rows of 3. A joint past the tip still yields a group, an
    // empty one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto groups = splitPointsAtJoints(strip.surface, strip.finger, c.joints);
        ASSERT_EQ(groups.size(), c.sizes.size());
        for (std::size_t g = 0; g < groups.size(); ++g) {
            EXPECT_EQ(groups[g].size(), c.sizes[g]) << g;
        }
    }
    const auto groups = splitPointsAtJoints(strip.surface, strip.finger, {{11, 1, 0}, {21, 1, 0}});
    for (vtkIdType id : groups[1]) {
        EXPECT_NE(std::find(groups[0].begin(), groups[0].end(), id), groups[0].end());
        EXPECT_GT(strip.surface->GetPoint(id)[0], 21.0);
    }
    EXPECT_TRUE(splitPointsAtJoints(strip.surface, strip.finger, {}).empty());
}

TEST(SegmentSelectionGeometryTest, AttachmentCentreIsTheBorderMeanOrTheMeanOfASeparatePart)
{
    const Strip strip = straightFinger();
    const Vec3 attached = segmentAttachmentCentre(strip.surface, strip.finger);
    EXPECT_NEAR(attached[0], 1.0, 1e-12);
    EXPECT_NEAR(attached[1], 1.0, 1e-12);
    // The stray shell of the scan-like hand is a separate part: the mean of its points.
    const handtest::Hand hand = handtest::makeHand(true);
    const vtkIdType n = hand.surface->GetNumberOfPoints();
    // This relies on makeHand(true) adding the stray shell's three points last.
    const Vec3 stray = segmentAttachmentCentre(hand.surface, {n - 3, n - 2, n - 1});
    EXPECT_NEAR(stray[0], 121.0, 1e-12);
    EXPECT_NEAR(stray[1], 20.0 + 2.0 / 3.0, 1e-12);
    // Ids -1 and n lie just outside the valid range 0 to n - 1; with no usable point the centre
    // falls back to the origin.
    EXPECT_EQ(segmentAttachmentCentre(hand.surface, {-1, n}), (Vec3{0, 0, 0}));
    EXPECT_EQ(nearestSegmentPoint(hand.surface, {0, 0, 0}, {-4, n + 2}), -1);
}

TEST(SegmentRotationGeometryTest, RotationPosesAndBlendWeights)
{
    Vec3 p{0, 1, 0};
    // A quarter turn about +X carries +Y to +Z, which pins the right-handed sense; p is changed in
    // place.
    rotateAboutAxis({1, 0, 0}, std::cos(M_PI / 2), std::sin(M_PI / 2), {0, 0, 0}, p);
    EXPECT_NEAR(p[0], 0.0, 1e-15);
    EXPECT_NEAR(p[1], 0.0, 1e-15);
    EXPECT_NEAR(p[2], 1.0, 1e-15);

    const Strip strip = straightFinger();
    SegmentRotationState state = buildSegmentRotationState(strip.surface, strip.finger);
    // The blend width is 0.14 of the finger's diagonal, 29 by 2, about 4.07.
    const double blend = 0.14 * std::hypot(29.0, 2.0);
    for (std::size_t i = 0; i < strip.finger.size(); ++i) {
        const double x = strip.surface->GetPoint(strip.finger[i])[0];
        // At x = 3, t is 0.5 + 2 / 8.14 = 0.746 and the weight about 0.84; from x = 6 on, t is
        // capped at 1.
        const double t = std::min(1.0, 0.5 + (x - 1.0) / (2.0 * blend));
        EXPECT_NEAR(state.weights[i], t * t * (3 - 2 * t), 1e-12) << x; // 0.5 exactly at the border row
        if (x == 1.0) {
            EXPECT_EQ(state.weights[i], 0.5);
        }
    }
    ASSERT_FALSE(state.blendPoints.empty());
    for (const BlendPoint& b : state.blendPoints) {
        // The same ramp runs on into the base: x = 0 gives d = 1, t = 0.377 and a weight of about
        // 0.32. It reaches zero at d = 4.07, so x = -4 and beyond must not be listed.
        const double d = 1.0 - strip.surface->GetPoint(b.pointId)[0];
        const double t = 0.5 - d / (2.0 * blend);
        EXPECT_NEAR(b.weight, t * t * (3 - 2 * t), 1e-12);
        EXPECT_GT(b.weight, 0.0);
        EXPECT_LE(b.weight, 0.5);
    }

    // Non-finite angles move nothing.
    auto before = vtkSmartPointer<vtkPoints>::New();
    // Posing writes into the strip's own points, so the reference must be a deep copy.
    before->DeepCopy(strip.surface->GetPoints());
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // One bad angle must cancel the whole pose, including the finite 0.3 beside it.
        state.angles = {0.3, bad, 0.0};
        poseSegmentPoints(state, strip.surface->GetPoints(), strip.surface->GetNumberOfPoints());
        for (vtkIdType i = 0; i < before->GetNumberOfPoints(); ++i) {
            EXPECT_EQ(before->GetPoint(i)[0], strip.surface->GetPoint(i)[0]);
            EXPECT_EQ(before->GetPoint(i)[2], strip.surface->GetPoint(i)[2]);
        }
    }

    // A segment with no border: weights 1, no blend points, pivot at its centroid.
    const handtest::Hand hand = handtest::makeHand(true);
    const vtkIdType n = hand.surface->GetNumberOfPoints();
    const SegmentRotationState stray = buildSegmentRotationState(hand.surface, {n - 3, n - 2, n - 1});
    EXPECT_TRUE(stray.blendPoints.empty());
    EXPECT_EQ(stray.weights, (std::vector<double>{1.0, 1.0, 1.0}));
    EXPECT_NEAR(stray.pivot[0], 121.0, 1e-12);
}
