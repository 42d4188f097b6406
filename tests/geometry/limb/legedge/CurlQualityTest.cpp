/*
 * Grades curled positions against an analysis of the uncurled mesh, on four points whose results
 * can be worked out by hand. analyseCurlReference must run first: it records areas, crease angles
 * and slivers at rest, and analyseCurlDeformation compares moved positions with that record to
 * report crease change, folds, separation and a safe angle. keepSliversUpright uses the same
 * reference but edits the moved positions in place, before they are graded.
 */
#include "geometry/limb/legedge/CurlQuality.h"

#include "LegEdgeTestShells.h"
#include "geometry/limb/legedge/LegEdgeAdjacency.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace fendral::geometry::legedge;
using legedgetest::MeshArrays;

namespace {

// Two flat triangles sharing the edge 0-1, both facing +z.
struct Hinge {
    // Each triangle has base 10 and height 5, so area 25. They run along the edge 0-1 in opposite
    // directions, which gives them the same facing and a crease of 0°.
    MeshArrays mesh{{0, 0, 0, 10, 0, 0, 5, 5, 0, 5, -5, 0}, {0, 1, 2, 1, 0, 3}};
    LegEdgeAdjacency adjacency;
    std::vector<float> weights = std::vector<float>(4, 1.0f);
    std::vector<int> vertices{0, 1, 2, 3};
    // Holds the addresses of the two vectors above, so edits to weights take effect at once. A
    // copied Hinge would still point into the original.
    CurlInfluence influence{&weights, &vertices, 12.0};

    Hinge() { buildAdjacency(adjacency, mesh.view()); }
    // Analyses the positions as they are at the call, so a test that reshapes the mesh or changes
    // weights must do that first.
    CurlReferenceAnalysis reference() const { return analyseCurlReference(mesh.view(), adjacency, influence, 0.0); }
    std::vector<double> withCorner2(double x, double y, double z) const
    {
        std::vector<double> moved = mesh.positions;
        moved[6] = x;
        moved[7] = y;
        moved[8] = z;
        return moved;
    }
};

} // namespace

TEST(CurlQuality, SafeAngleScalesTheCurlToTheRoughness)
{
    const Hinge hinge;
    const CurlReferenceAnalysis reference = hinge.reference();
    ASSERT_EQ(reference.triangles.size(), 2u);
    ASSERT_EQ(reference.creaseAngles.size(), 1u);
    EXPECT_EQ(reference.roughnessDeg, 0.0);
    EXPECT_NEAR(reference.totalArea, 50.0, 1e-12);
    const double a = 5.0 * M_PI / 180.0;
    // Turns corner 2 by 5° about the x axis, on which the edge 0-1 lies. Its distance from the
    // edge stays 5, so the triangle only tilts and the crease goes from 0° to 5°.
    const auto bent = hinge.withCorner2(5.0, 5.0 * std::cos(a), 5.0 * std::sin(a));
    const CurlQualityReport report =
        analyseCurlDeformation(hinge.mesh.view(), bent.data(), reference, hinge.influence, 20.0, {});
    EXPECT_NEAR(report.creaseChangeDeg, 5.0, 1e-9);
    // On this perfectly smooth reference a crease may change by 10°. A 20° curl used up 5° of
    // that, so the curl may double to 40°.
    EXPECT_NEAR(report.safeAngleDeg, 20.0 * 10.0 / 5.0, 1e-7);
    EXPECT_EQ(report.foldedCount, 0);
    EXPECT_EQ(report.worstEdge, (std::array<int, 2>{0, 1}));
    EXPECT_NEAR(report.affectedAreaFraction, 1.0, 1e-12);

    // Corner 2 crosses the edge 0-1 within the plane, from y = 5 to y = -2, which reverses the
    // triangle's normal. The other triangle is untouched, hence one fold.
    const auto folded = hinge.withCorner2(5.0, -2.0, 0.0);
    EXPECT_EQ(
        analyseCurlDeformation(hinge.mesh.view(), folded.data(), reference, hinge.influence, 20.0, {}).foldedCount, 1);
}

TEST(CurlQuality, SliversAreLeftOutAndSeparationIsRelative)
{
    // Third corner at height h gives quality 20√3 h / (150 + 2h²).
    const auto height = [](double q) {
        // The formula above solved for h, taking the smaller root, which is the flat triangle and
        // not the tall needle of equal quality. q = 0.04 gives h ≈ 0.173 and q = 0.06 gives h ≈
        // 0.260.
        return (20.0 * std::sqrt(3.0) - std::sqrt(1200.0 - 1200.0 * q * q)) / (4.0 * q);
    };
    // The two qualities lie on either side of the sliver limit, so nearly the same shape is
    // treated in both ways.
    for (const auto& [q, sliver] : {std::pair{0.04, true}, std::pair{0.06, false}}) {
        Hinge hinge;
        hinge.mesh.positions[7] = height(q);
        const CurlReferenceAnalysis reference = hinge.reference();
        EXPECT_EQ(reference.slivers.size(), sliver ? 1u : 0u) << q;
        EXPECT_EQ(reference.creaseAngles.size(), sliver ? 0u : 1u) << "a sliver takes no part in creases";
        const auto moved = hinge.withCorner2(5.0, -1.0, 0.0);
        const CurlQualityReport report =
            analyseCurlDeformation(hinge.mesh.view(), moved.data(), reference, hinge.influence, 10.0, {});
        EXPECT_EQ(report.sliverCount, sliver ? 1 : 0);
        EXPECT_EQ(report.foldedCount, sliver ? 0 : 1) << "a sliver's flip is no fold";
    }
    const Hinge hinge;
    std::vector<double> shifted = hinge.mesh.positions;
    // Both points of the pair rise by 7 mm, so they do not move against each other and the
    // separation stays 0.
    for (int p : {2, 3})
        shifted[3 * p + 2] += 7.0;
    const CurlQualityReport together =
        analyseCurlDeformation(hinge.mesh.view(), shifted.data(), hinge.reference(), hinge.influence, 10.0, {{2, 3}});
    EXPECT_EQ(together.maxSeparationMm, 0.0);
    // Point 3 goes back to rest while point 2 stays lifted. Their relative move is 7 mm, although
    // their distance grows only from 10 to about 12.2 mm; the limit is 0.3 × 12 = 3.6 mm.
    shifted[3 * 3 + 2] -= 7.0;
    const CurlQualityReport apart =
        analyseCurlDeformation(hinge.mesh.view(), shifted.data(), hinge.reference(), hinge.influence, 10.0, {{2, 3}});
    EXPECT_NEAR(apart.maxSeparationMm, 7.0, 1e-12);
    EXPECT_TRUE(apart.torn()) << "7 mm exceeds 30 % of a 12 mm strip";
}

TEST(CurlQuality, ASliverTheRollTurnsOverMovesAsOnePieceInsideTheInfluenceOnly)
{
    // Corner 2 at 0.2 mm: the triangle 0-1-2 is a sliver; a roll that moves corner 2 across the
    // edge 0-1 turns it over, one that lifts it does not.
    struct Case {
        const char* what;
        std::array<double, 3> corner2;
        bool corner0Influenced;
        // The expected return value of keepSliversUpright: slivers that were turned over and could
        // not be corrected.
        int left;
        bool moved;
    };
    for (const Case& c :
         {Case{"turned over", {5.0, -1.0, 0.3}, true, 0, true}, Case{"lifted", {5.0, 0.2, 2.0}, true, 0, false},
          Case{"a corner outside the influence", {5.0, -1.0, 0.3}, false, 1, false}}) {
        Hinge hinge;
        hinge.mesh.positions[7] = 0.2;
        // The corner stays in the vertex list; its zero weight alone puts it outside the
        // influence. Moving the sliver as one piece would drag this fixed corner along, so the
        // sliver is left turned over.
        if (!c.corner0Influenced)
            hinge.weights[0] = 0.0f;
        const CurlReferenceAnalysis reference = hinge.reference();
        ASSERT_EQ(reference.slivers.size(), 1u) << c.what;
        std::vector<double> displaced = hinge.withCorner2(c.corner2[0], c.corner2[1], c.corner2[2]);
        // The state before the correction, needed to show what keepSliversUpright left alone.
        const std::vector<double> rolled = displaced;
        EXPECT_EQ(keepSliversUpright(hinge.mesh.view(), reference, hinge.influence, displaced.data()), c.left)
            << c.what;
        if (!c.moved) {
            EXPECT_EQ(displaced, rolled) << c.what;
            continue;
        }
        // Every corner of the sliver took the mean move, a third of corner 2's.
        const double mean[3] = {(c.corner2[0] - 5.0) / 3.0, (c.corner2[1] - 0.2) / 3.0, c.corner2[2] / 3.0};
        // For the turned case the mean move is (0, -0.4, 0.1). Corner 2 ends at y = -0.2 and the
        // edge 0-1 at y = -0.4, so the sliver keeps its rest height of 0.2 and its facing.
        for (int corner : {0, 1, 2})
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(displaced[3 * corner + axis], hinge.mesh.positions[3 * corner + axis] + mean[axis], 1e-12)
                    << c.what << ", corner " << corner;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(displaced[9 + axis], rolled[9 + axis]) << "the other triangle's own corner stays";
        // The correction also moves the edge 0-1 of the neighbour, whose corner 3 stays at y = -5.
        // The edge remains above it at y = -0.4, so that triangle keeps its facing.
        const CurlQualityReport report =
            analyseCurlDeformation(hinge.mesh.view(), displaced.data(), reference, hinge.influence, 10.0, {});
        EXPECT_EQ(report.foldedCount, 0) << "moving the sliver turns its neighbour over";
    }
}

TEST(CurlQuality, EmptyInfluenceKeepsTheStartValues)
{
    const Hinge hinge;
    // Needs a name because the influence takes its address.
    const std::vector<int> none;
    const CurlInfluence empty{&hinge.weights, &none, 0.0};
    const CurlReferenceAnalysis reference = analyseCurlReference(hinge.mesh.view(), hinge.adjacency, empty, 0.0);
    EXPECT_TRUE(reference.empty());
    const CurlQualityReport report =
        analyseCurlDeformation(hinge.mesh.view(), hinge.mesh.positions.data(), reference, empty, 15.0, {});
    // With nothing to measure the ratios stay at 1, meaning no change, and the worst edge stays at
    // the invalid pair -1. The curl angle is still passed through.
    EXPECT_EQ(report.maxEdgeStretch, 1.0);
    EXPECT_EQ(report.maxAreaRatio, 1.0);
    EXPECT_EQ(report.curlAngleDeg, 15.0);
    EXPECT_EQ(report.worstEdge, (std::array<int, 2>{-1, -1}));
}
