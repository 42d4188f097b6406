/*
 * Checks the mirror, turn, scale and plain copy operations on layer surfaces against positions
 * worked out by hand from the source points. The tests mostly share one pattern: take a scan-like
 * head, note its bounds centre before the call, transform it, then compare point by point at equal
 * index. That comparison relies on the operations keeping the point order. Triangle order is
 * checked separately, because a reflection has to reverse it while a turn must not. Null input is
 * expected to give null back, and input that changes nothing still has to give a new object.
 */
#include "geometry/shellfeatures/LayerTransforms.h"

#include "tools/shellfeatures/layers/LayerTestHeads.h"

#include <gtest/gtest.h>

#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTransform.h>

#include <cmath>
#include <limits>

using namespace fendral;
using namespace fendral::geometry::shellfeatures;

namespace {

// Largest coordinate difference between two surfaces with the same points.
double largestPointGap(vtkPolyData* a, vtkPolyData* b)
{
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and this helper
    // returns a double. A count mismatch is recorded as a failure, and the loop then compares just
    // the points both surfaces have.
    EXPECT_EQ(a->GetNumberOfPoints(), b->GetNumberOfPoints());
    double gap = 0.0;
    for (vtkIdType i = 0; i < std::min(a->GetNumberOfPoints(), b->GetNumberOfPoints()); ++i) {
        // p points into storage that belongs to a and holds until the next GetPoint on a, while
        // the other point is copied into q. The two reads therefore cannot overwrite each other.
        const double* p = a->GetPoint(i);
        double q[3];
        b->GetPoint(i, q);
        for (int k = 0; k < 3; ++k) {
            gap = std::max(gap, std::abs(p[k] - q[k]));
        }
    }
    return gap;
}

// Takes the list by value, so the caller's copy stays as it is. The cells keep their places in the
// list and only the ids inside turn round: {4, 7, 9} becomes {9, 7, 4}. Comparing with this
// demands that exact order, so a cell with the same winding but another starting point would fail.
std::vector<std::vector<vtkIdType>> reversedCells(std::vector<std::vector<vtkIdType>> cells)
{
    for (auto& cell : cells) {
        std::reverse(cell.begin(), cell.end());
    }
    return cells;
}

} // namespace

TEST(LayerTransforms, MirrorReflectsEveryPointAcrossTheBoundsCentreOnTheNamedAxis)
{
    const vtkSmartPointer<vtkPolyData> head = test::scanLikeLayerHead();
    const auto centre = test::boundsCentre(head);
    const double volume = corpus::enclosedVolume(head);
    // Axis 5 and -1 are not axes: they mirror across x like axis 0.
    const struct {
        int axis;
        // The axis whose coordinate is expected to change; it differs from the requested one just
        // for the two out-of-range requests.
        int mirrored;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {5, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis);
        const vtkSmartPointer<vtkPolyData> mirrored = mirroredAboutBoundsCentre(head, c.axis);
        ASSERT_TRUE(mirrored);
        ASSERT_NE(mirrored.Get(), head.Get());
        ASSERT_EQ(mirrored->GetNumberOfPoints(), head->GetNumberOfPoints());
        double worst = 0.0;
        for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
            const double* before = head->GetPoint(i);
            double expected[3] = {before[0], before[1], before[2]};
            // Reflection across the plane through the centre: with the centre at 7, a coordinate
            // of 10 goes to 2 * 7 - 10 = 4. The other two coordinates must come through unchanged.
            expected[c.mirrored] = 2.0 * centre[c.mirrored] - before[c.mirrored];
            const double* after = mirrored->GetPoint(i);
            for (int k = 0; k < 3; ++k) {
                worst = std::max(worst, std::abs(after[k] - expected[k]));
            }
        }
        // The loop keeps the worst error over all points, so a wrong mirror gives one failure per
        // axis instead of thousands.
        EXPECT_LT(worst, 1e-9);
        // Turned inside out by the reflection and back by the reversed point order: the
        // enclosed volume stays positive (the holes make it depend a little on where the
        // origin lies), and every triangle keeps its points, reversed.
        EXPECT_NEAR(corpus::enclosedVolume(mirrored), volume, 0.01 * volume);
        EXPECT_EQ(test::polygonIds(mirrored), reversedCells(test::polygonIds(head)));
        EXPECT_EQ(corpus::countShells(mirrored), 2);
        // A reflection moves points but must not split or merge them, so the hole borders and the
        // edges shared by more than two triangles keep their counts.
        const corpus::EdgeCounts before = corpus::countEdges(head);
        const corpus::EdgeCounts after = corpus::countEdges(mirrored);
        EXPECT_EQ(after.boundary, before.boundary);
        EXPECT_EQ(after.nonManifold, before.nonManifold);
    }
    EXPECT_EQ(mirroredAboutBoundsCentre(nullptr, 0), nullptr);
}

// Works because a reflection about the bounds centre leaves that centre where it was: 2m - (2m -
// x) = x holds only if both passes use the same m.
TEST(LayerTransforms, MirroringTwiceGivesBackTheSurface)
{
    const vtkSmartPointer<vtkPolyData> head = test::scanLikeLayerHead();
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        const vtkSmartPointer<vtkPolyData> back =
            mirroredAboutBoundsCentre(mirroredAboutBoundsCentre(head, axis), axis);
        // Double points come back to rounding (the bounds centre is recomputed each time).
        EXPECT_LT(largestPointGap(back, head), 1e-12 * 256.0);
        EXPECT_EQ(test::polygonIds(back), test::polygonIds(head));
    }

    // Single-precision points are rounded once per mirror: back within a float step of the
    // head's largest coordinate (about 140 mm).
    const vtkSmartPointer<vtkPolyData> floatHead = test::withFloatPoints(head);
    const vtkSmartPointer<vtkPolyData> back = mirroredAboutBoundsCentre(mirroredAboutBoundsCentre(floatHead, 1), 1);
    EXPECT_EQ(back->GetPoints()->GetDataType(), VTK_FLOAT);
    // The allowance is 512 float epsilons, about 0.00006 mm. The double bound above would be far
    // too tight for coordinates stored as floats.
    EXPECT_LE(largestPointGap(back, floatHead), 2.0 * 256.0 * std::numeric_limits<float>::epsilon());
    EXPECT_EQ(test::polygonIds(back), test::polygonIds(floatHead));
}

TEST(LayerTransforms, MirroredNormalsStillFaceOutwards)
{
    const vtkSmartPointer<vtkPolyData> ball = corpus::sphere(40.0, 16, 32);
    vtkPoints* points = ball->GetPoints();
    // Moves the ball off the origin to (30, 0, 50), so a reflection about the origin would not
    // pass for one about the bounds centre.
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0] + 30.0, p[1], p[2] + 50.0);
    }
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(ball);
    // Splitting would duplicate points along sharp edges; without it the ball keeps one normal per
    // point.
    normals->SplittingOff();
    normals->AutoOrientNormalsOn();
    normals->Update();
    vtkPolyData* withNormals = normals->GetOutput();

    const vtkSmartPointer<vtkPolyData> mirrored = mirroredAboutBoundsCentre(withNormals, 0);
    vtkDataArray* mirroredNormals = mirrored->GetPointData()->GetNormals();
    ASSERT_NE(mirroredNormals, nullptr);
    const auto centre = test::boundsCentre(mirrored);
    int inward = 0;
    for (vtkIdType i = 0; i < mirrored->GetNumberOfPoints(); ++i) {
        const double* p = mirrored->GetPoint(i);
        const double* n = mirroredNormals->GetTuple3(i);
        // Positive when the normal points away from the centre. A normal (1, 0, 0) on the ball's
        // +x side must arrive on the -x side as (-1, 0, 0); if the points were mirrored and the
        // normals left alone, this product would turn negative there. A product of exactly zero
        // counts as inward too.
        const double outward = (p[0] - centre[0]) * n[0] + (p[1] - centre[1]) * n[1] + (p[2] - centre[2]) * n[2];
        inward += outward <= 0.0 ? 1 : 0;
    }
    EXPECT_EQ(inward, 0);
    EXPECT_GT(corpus::enclosedVolume(mirrored), 0.0);
}

TEST(LayerTransforms, RotationTurnsAboutTheBoundsCentreRightHanded)
{
    const vtkSmartPointer<vtkPolyData> head = test::scanLikeLayerHead();
    const auto centre = test::boundsCentre(head);
    // One point is enough to tell the axes and the direction of turn apart, as long as its offset
    // from the centre has three clearly different components.
    const vtkIdType probe = head->GetNumberOfPoints() / 3;
    const double* p = head->GetPoint(probe);
    // The offset is taken before any turn, and the table below permutes it. An offset of (1, 2, 3)
    // becomes (1, -3, 2) about x, (3, 2, -1) about y and (-2, 1, 3) about z.
    const double d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
    // A quarter turn: about x, y -> z; about y, z -> x; about z (and any other axis), x -> y.
    const struct {
        int axis;
        double expected[3];
    } cases[] = {
        {0, {d[0], -d[2], d[1]}},
        {1, {d[2], d[1], -d[0]}},
        {2, {-d[1], d[0], d[2]}},
        {5, {-d[1], d[0], d[2]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis);
        const vtkSmartPointer<vtkPolyData> turned = rotatedAboutBoundsCentre(head, c.axis, 90.0);
        ASSERT_TRUE(turned);
        const double* q = turned->GetPoint(probe);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(q[k] - centre[k], c.expected[k], 1e-9);
        }
        EXPECT_EQ(test::polygonIds(turned), test::polygonIds(head)) << "a turn keeps the triangles' order";
    }

    // About z the bounding box turns about its own centre, so its centre stays put.
    const auto turnedCentre = test::boundsCentre(rotatedAboutBoundsCentre(head, 2, 90.0));
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(turnedCentre[k], centre[k], 1e-9);
    }
    EXPECT_EQ(rotatedAboutBoundsCentre(nullptr, 2, 90.0), nullptr);
}

TEST(LayerTransforms, AFullTurnInStepsGivesBackThePoints)
{
    const vtkSmartPointer<vtkPolyData> head = test::scanLikeLayerHead();
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        // The sine of a full turn is not exactly zero in floating point, hence a tolerance instead
        // of equality.
        EXPECT_LT(largestPointGap(rotatedAboutBoundsCentre(head, axis, 360.0), head), 1e-9);
        // A quarter turn maps the bounding box onto itself, so four of them turn about one centre.
        vtkSmartPointer<vtkPolyData> stepped = head;
        // Each step works out the centre again from the surface it is given. With steps of, say,
        // 45 degrees the box of an uneven shape would generally shift its centre, and the errors
        // would add up.
        for (int step = 0; step < 4; ++step) {
            stepped = rotatedAboutBoundsCentre(stepped, axis, 90.0);
        }
        EXPECT_LT(largestPointGap(stepped, head), 1e-9);
    }
}

TEST(LayerTransforms, ScaleGrowsAboutTheBoundsCentreAndIgnoresFactorsOfZeroOrLess)
{
    const vtkSmartPointer<vtkPolyData> head = test::scanLikeLayerHead();
    const auto centre = test::boundsCentre(head);
    double before[6];
    head->GetBounds(before);

    const vtkSmartPointer<vtkPolyData> grown = scaledAboutBoundsCentre(head, 1.05);
    double after[6];
    grown->GetBounds(after);
    for (int k = 0; k < 3; ++k) {
        // VTK stores bounds as min and max pairs per axis, so 2k is the lower and 2k + 1 the upper
        // end. The size must grow by the factor while the middle stays.
        EXPECT_NEAR(after[2 * k + 1] - after[2 * k], 1.05 * (before[2 * k + 1] - before[2 * k]), 1e-9);
        EXPECT_NEAR(0.5 * (after[2 * k] + after[2 * k + 1]), centre[k], 1e-9);
    }
    double worst = 0.0;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        const double* p = head->GetPoint(i);
        const double* q = grown->GetPoint(i);
        for (int k = 0; k < 3; ++k) {
            // With the centre at 10, a coordinate of 110 must land on 10 + 1.05 * 100 = 115.
            worst = std::max(worst, std::abs(q[k] - (centre[k] + 1.05 * (p[k] - centre[k]))));
        }
    }
    EXPECT_LT(worst, 1e-9);

    // NaN needs its own case: it compares false with everything, so a check for "zero or less"
    // alone does not catch it.
    for (const double ignored : {0.0, -2.0, std::nan("")}) {
        SCOPED_TRACE(ignored);
        const vtkSmartPointer<vtkPolyData> same = scaledAboutBoundsCentre(head, ignored);
        ASSERT_TRUE(same);
        EXPECT_NE(same.Get(), head.Get());
        EXPECT_LT(largestPointGap(same, head), 1e-12);
    }
    EXPECT_EQ(scaledAboutBoundsCentre(nullptr, 2.0), nullptr);
}

TEST(LayerTransforms, TransformedCopyIsANewSurfaceAndNullWithoutInput)
{
    const vtkSmartPointer<vtkPolyData> head = test::scanLikeLayerHead();
    auto shift = vtkSmartPointer<vtkTransform>::New();
    shift->Translate(1.0, 2.0, 3.0);
    const vtkSmartPointer<vtkPolyData> moved = transformedCopy(head, shift);
    ASSERT_TRUE(moved);
    // The copy must own its points; with shared ones, a later edit of the copy would move the
    // source as well.
    EXPECT_NE(moved->GetPoints(), head->GetPoints());
    const double* p = head->GetPoint(10);
    const double* q = moved->GetPoint(10);
    EXPECT_NEAR(q[0] - p[0], 1.0, 1e-12);
    EXPECT_NEAR(q[1] - p[1], 2.0, 1e-12);
    EXPECT_NEAR(q[2] - p[2], 3.0, 1e-12);
    EXPECT_EQ(transformedCopy(nullptr, shift), nullptr);
    EXPECT_EQ(transformedCopy(head, nullptr), nullptr);
}

TEST(LayerTransforms, AMillionTriangleScanMirrorsWhole)
{
    const vtkSmartPointer<vtkPolyData> scan = corpus::millionTriangleScan();
    const vtkSmartPointer<vtkPolyData> mirrored = mirroredAboutBoundsCentre(scan, 0);
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(mirrored->GetNumberOfCells(), scan->GetNumberOfCells());
    const double volume = corpus::enclosedVolume(scan);
    // The bound is relative to the volume and far tighter than the 1% allowed for the head with
    // holes. A reflection without reversed triangles would give the negative volume and fail here.
    EXPECT_NEAR(corpus::enclosedVolume(mirrored), volume, 1e-6 * volume);
}
