/*
 * Tests the geometry beneath the crop tool on spheres, whose sections and areas are known in
 * closed form. One group cuts surfaces with a plane, drags points of a loop, picks pieces by a
 * plane and compares line signatures. The other checks which cut strategy a workspace name leads
 * to and how the cut pieces are ordered. The functions are called directly, with no event bus or
 * background work.
 */
#include "geometry/crop/CropGeometry.h"

#include "geometry/crop/CropTestMeshes.h"
#include "geometry/crop/CutCellHelpers.h"
#include "tools/crop/CropCutStrategy.h"

#include <gtest/gtest.h>

#include <vtkMath.h>
#include <vtkPolyData.h>

using namespace fendral;
using namespace fendral::tools;

using namespace fendral::tools::crop;
using namespace fendral::geometry::crop;
using namespace crop_test;

TEST(CropGeometry, PlaneSectionOfASphereIsOneClosedRing)
{
    auto sphere = icosphere(80.0, 4);
    // The normal has length 2 on purpose: its length must not shift the plane, which stays at z =
    // 10. The section then has radius sqrt(6400 - 100) = 79.4 and an area of about 19792.
    const Loop ring = contourLoopByPlane(sphere, {0, 0, 10}, {0, 0, 2});
    ASSERT_GT(ring.size(), 100u);
    const double radius = std::sqrt(80.0 * 80.0 - 10.0 * 10.0);
    EXPECT_NEAR(enclosedAreaInPlane(ring, {0, 0, 1}), vtkMath::Pi() * radius * radius,
                0.01 * vtkMath::Pi() * radius * radius);
    const core::Vec3& first = ring.front();
    const core::Vec3& last = ring.back();
    EXPECT_GT(std::hypot(first[0] - last[0], first[1] - last[1]), 1e-6) << "no repeated end point";
    for (const core::Vec3& p : ring) {
        ASSERT_NEAR(p[2], 10.0, 1e-6);
    }
    EXPECT_TRUE(contourLoopByPlane(sphere, {0, 0, 200}, {0, 0, 1}).empty());
    EXPECT_TRUE(contourLoopByPlane(nullptr, {0, 0, 0}, {0, 0, 1}).empty());
}

TEST(CropGeometry, TwoRingsGiveTheOneEnclosingTheLargerArea)
{
    auto both = append(icosphere(20.0, 3), icosphere(40.0, 3, 150.0));
    const Loop ring = contourLoopByPlane(both, {0, 0, 0}, {0, 0, 1});
    ASSERT_FALSE(ring.empty());
    // The larger sphere is centred at x = 150 with radius 40, so its ring lies between x = 110 and
    // 190, while the small one ends at x = 20.
    EXPECT_GT(ring.front()[0], 100.0);
}

TEST(CropGeometry, RingBrokenByHolesIsJoinedAlongItsCircle)
{
    auto scan = punchHoles(icosphere(80.0, 5), {{80, 0, 0}, {-80, 0, 0}}, 6.0);
    const Loop ring = contourLoopByPlane(scan, {0, 0, 0}, {0, 0, 1});
    ASSERT_GT(ring.size(), 100u);
    double largestStep = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const core::Vec3& a = ring[i];
        // The modulo adds the step from the last point back to the first, so a gap at the seam of
        // the ring is measured too.
        const core::Vec3& b = ring[(i + 1) % ring.size()];
        largestStep = std::max(largestStep, std::hypot(a[0] - b[0], a[1] - b[1]));
        ASSERT_NEAR(std::hypot(a[0], a[1]), 80.0, 0.5);
    }
    EXPECT_LT(largestStep, 3.0) << "the gaps over the holes are bridged";
    EXPECT_NEAR(enclosedAreaInPlane(ring, {0, 0, 1}), vtkMath::Pi() * 6400.0, 0.01 * vtkMath::Pi() * 6400.0);
}

TEST(CropGeometry, DraggedPointLandsOnTheTargetAndTheFarSideBarelyMoves)
{
    Loop square;
    // The points lie on a circle of radius 50, 9 degrees apart, which puts point 20 opposite point
    // 0.
    for (int i = 0; i < 40; ++i) {
        const double a = 2.0 * vtkMath::Pi() * i / 40;
        square.push_back({50.0 * std::cos(a), 50.0 * std::sin(a), 0.0});
    }
    const Loop dragged = dragLoopPoint(square, 0, {60, 0, 5}, 0.28);
    EXPECT_NEAR(dragged[0][0], 60.0, 1e-12);
    EXPECT_NEAR(dragged[0][2], 5.0, 1e-12);
    EXPECT_LT(std::abs(dragged[20][2]), 0.25) << "half the perimeter away";
    EXPECT_GT(dragged[2][2], 4.0);
    // With a falloff of 0 the dragged point moves alone and its direct neighbour stays at z = 0.
    const Loop sharp = dragLoopPoint(square, 0, {60, 0, 5}, 0.0);
    EXPECT_NEAR(sharp[1][2], 0.0, 1e-9);
    // Index 40 is one past the last point, so the loop comes back unchanged.
    EXPECT_EQ(dragLoopPoint(square, 40, {0, 0, 0}, 0.28), square);
}

TEST(CropGeometry, PiecesBelowThePlaneAreKeptElseTheLargest)
{
    auto upper = icosphere(10.0, 2);
    auto lower = icosphere(10.0, 1, 0.0);
    for (vtkIdType i = 0; i < lower->GetNumberOfPoints(); ++i) {
        double p[3];
        lower->GetPoint(i, p);
        lower->GetPoints()->SetPoint(i, p[0], p[1], p[2] - 50.0);
    }
    // The lower sphere spans z = -60 to -40 and lies below the plane at -20. Below -100 there is
    // nothing, so the larger piece is the fallback. The two subdivision levels give different
    // point counts, which identify the piece returned.
    auto kept = keepPiecesBelowPlane({upper, lower}, {0, 0, -20}, {0, 0, 1});
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetNumberOfPoints(), lower->GetNumberOfPoints());
    auto fallback = keepPiecesBelowPlane({upper, lower}, {0, 0, -100}, {0, 0, 1});
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->GetNumberOfPoints(), upper->GetNumberOfPoints());
    EXPECT_EQ(keepPiecesBelowPlane({}, {0, 0, 0}, {0, 0, 1}), nullptr);
}

TEST(CropGeometry, SignatureTellsAnAppliedLineFromAMovedOne)
{
    auto sphere = icosphere(80.0, 2);
    auto line = circleLoop(0, 0, 0, 80.0, 40);
    const CropLineSignature before = computeCropLineSignature(sphere, line, 0);
    EXPECT_TRUE(before.equals(computeCropLineSignature(sphere, line, 0)));
    EXPECT_FALSE(before.equals(computeCropLineSignature(sphere, line, 12)));
    double p[3];
    line->GetPoint(3, p);
    // SetPoint does not mark the data as modified, so the signature has to notice the new
    // coordinates themselves.
    line->GetPoints()->SetPoint(3, p[0], p[1], p[2] + 1.0);
    EXPECT_FALSE(before.equals(computeCropLineSignature(sphere, line, 0)));
    EXPECT_EQ(computeCropLineSignature(nullptr, nullptr, 0).meshPointCount, -1);
}

TEST(CropCutStrategy, WorkspaceNamesChooseTheStrategy)
{
    EXPECT_EQ(createCropCutStrategy("VAVA vuvavi Rodezi")->name(), "HSD");
    EXPECT_TRUE(createCropCutStrategy("Vava Vuvavi Rodezi")->supportsCircleCut());
    EXPECT_EQ(createCropCutStrategy("insoles")->cutMode(), 1);
    EXPECT_EQ(createCropCutStrategy("Lower Extremity")->name(), "Standard");
    EXPECT_EQ(createCropCutStrategy("")->cutMode(), 0);
}

TEST(CropCutStrategy, PieceOrderByModeKeepsTheChosenPieceFirst)
{
    auto small = icosphere(10.0, 2);
    auto large = icosphere(30.0, 2, 100.0);
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    const std::vector<vtkSmartPointer<vtkPolyData>> pieces{small, empty, large};
    const std::array<double, 3> nearSmall{0.0, 0.0, 11.0};
    // The result holds indices into the input, with the empty piece last. Mode 0 puts the largest
    // first and mode 1 the one nearest the given point. In mode 2 the point is the centre of the
    // large piece, yet the small one leads, so nearness does not decide there.
    EXPECT_EQ(orderCropPieces(pieces, 0, nearSmall), (std::vector<vtkIdType>{2, 0, 1}));
    EXPECT_EQ(orderCropPieces(pieces, 1, nearSmall), (std::vector<vtkIdType>{0, 2, 1}));
    EXPECT_EQ(orderCropPieces(pieces, 2, {100, 0, 0}), (std::vector<vtkIdType>{0, 2, 1}));
    EXPECT_EQ(orderCropPieces({small}, 1, nearSmall), (std::vector<vtkIdType>{0}));
    const auto centroid = crop::pointCentroid(large);
    EXPECT_NEAR(centroid[0], 100.0, 1e-9);
}
