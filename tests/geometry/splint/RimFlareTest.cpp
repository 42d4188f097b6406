/*
 * Checks the flaring of splint rims in two stages. Rim loops are first extracted from a mesh, with
 * their frames, arcs and smoothing tested on their own. Flare segments then name a loop by its
 * index and give an angle, a depth and a vertex range, and flareRimSegments returns a new mesh
 * with the same point ids. Because the ids match, the tests measure each vertex's move by
 * comparing input and output point by point.
 */
#include "geometry/splint/RimFlare.h"

#include "ScanCorpus.h"
#include "geometry/splint/RimLoops.h"
#include "support/SplintRims.h"

#include <gtest/gtest.h>

#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

using namespace fendral;
using namespace fendral::geometry::splint;

namespace {

constexpr double kFlarePi = 3.14159265358979323846;

// The pointers may come straight from GetPoint, which can reuse one buffer per mesh. Pass points
// of two different meshes, as the tests do; two calls on the same mesh could yield the same
// address.
double distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Copies the coordinates in id order, so the result outlives the mesh and two meshes can be
// compared exactly with ==.
std::vector<double> pointsOf(vtkPolyData* mesh)
{
    std::vector<double> out;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double* p = mesh->GetPoint(i);
        out.insert(out.end(), p, p + 3);
    }
    return out;
}

// Used where a test expects an exact move, such as the chord formula or the larger of two moves.
const splintFlare::GlobalFlareParams kNoSmoothing{1.0, 0, 0};

} // namespace

TEST(SplintRimLoops, AnOpenTubeHasTwoRimsWithFramesAndArcsAlongThem)
{
    auto shell = test::splintRimTube();
    const std::vector<RimLoop> loops = extractRimLoops(shell);
    ASSERT_EQ(loops.size(), 2u);
    for (const RimLoop& loop : loops) {
        EXPECT_EQ(loop.points.size(), 64u);
        // Holds for a centroid at height 0 as well as at full height, so the test does not depend
        // on which rim comes first.
        EXPECT_NEAR(std::abs(loop.centroid[2] - test::kSplintRimTubeHeight / 2), test::kSplintRimTubeHeight / 2, 1e-9);
    }
    EXPECT_TRUE(extractRimLoops(corpus::sphere(10.0, 10, 20)).empty()) << "a closed shell has no rim";
    EXPECT_TRUE(extractRimLoops(nullptr).empty());

    // The order matters: the frames read the normals from this mesh's point data, and its
    // point-to-cell links are built before the frames are computed.
    auto normals = computeRimPointNormals(shell);
    normals->BuildLinks();
    const RimFrames frames = computeRimFrames(loops[0], normals, normals->GetPointData()->GetNormals());
    for (std::size_t k = 0; k < loops[0].points.size(); ++k) {
        const RimVector& n = frames.normals[k];
        const RimVector& u = frames.outwards[k];
        const RimVector& p = loops[0].points[k];
        // A radial normal; the outward lies in the tangent plane and points away from the
        // faces below (or above): along the axis, leaning with the diagonals of the triangles.
        EXPECT_NEAR(std::abs(n[0] * p[0] + n[1] * p[1]) / 30.0, 1.0, 1e-3);
        EXPECT_NEAR(n[0] * u[0] + n[1] * u[1] + n[2] * u[2], 0.0, 1e-6);
        EXPECT_NEAR(u[0] * u[0] + u[1] * u[1] + u[2] * u[2], 1.0, 1e-9);
        // The factor after u[2] is +1 on the top rim and -1 on the bottom one, so a single check
        // covers both. A limit of 0.8 allows a lean of about 37 degrees from the axis.
        EXPECT_GT(u[2] * (p[2] - test::kSplintRimTubeHeight / 2) / (test::kSplintRimTubeHeight / 2), 0.8);
    }

    // Arcs: both ends included, a tie goes forward, short loops give nothing.
    const RimLoop& loop = loops[0];
    // Indices wrap at 64: forward from 62 passes 63 and 0 to reach 1, and the next check walks the
    // same arc backwards.
    EXPECT_EQ(rimArcIndices(loop, 62, 1, true), (std::vector<vtkIdType>{62, 63, 0, 1}));
    EXPECT_EQ(rimArcIndices(loop, 1, 62, false), (std::vector<vtkIdType>{1, 0, 63, 62}));
    // Equal ends mean that one vertex, not the full loop, and one vertex is too few for a
    // polyline.
    EXPECT_EQ(rimArcIndices(loop, 5, 5, true), (std::vector<vtkIdType>{5}));
    EXPECT_EQ(rimArcPolyline(loop, 5, 5, true), nullptr);
    EXPECT_TRUE(isForwardArcShorter(loop, 0, 32)) << "equal ways: forward";
    // 40 steps forward against 24 backward.
    EXPECT_FALSE(isForwardArcShorter(loop, 0, 40));
    RimLoop two;
    two.points = {{0, 0, 0}, {1, 0, 0}};
    two.meshPointIds = {0, 1};
    EXPECT_TRUE(rimArcIndices(two, 0, 1, true).empty());
    EXPECT_TRUE(isForwardArcShorter(two, 0, 1));
    // Two vectors come back unchanged from the smoothing.
    std::vector<RimVector> pair{{1, 0, 0}, {0, 1, 0}};
    smoothClosedVectors(pair, 3);
    EXPECT_EQ(pair, (std::vector<RimVector>{{1, 0, 0}, {0, 1, 0}}));
}

TEST(SplintRimFlare, ARimVertexTurnsByTwiceTheDepthTimesTheSineOfHalfTheAngle)
{
    auto shell = test::splintRimTube();
    const std::vector<RimLoop> loops = extractRimLoops(shell);
    const int top = test::topRimIndex(loops);
    for (const double angle : {15.0, 30.0, 60.0}) {
        auto out = flareRimSegments(shell, {test::wholeRimSegment(top, angle, 8.0)}, kNoSmoothing, 1.0);
        ASSERT_NE(out, nullptr);
        // Turning a point about a pivot one depth away moves it along a chord of 2 x depth x
        // sin(angle / 2). Dividing by 360 halves the angle and converts it to radians: 60 degrees
        // at depth 8 gives 2 x 8 x 0.5 = 8.
        const double expected = 2.0 * 8.0 * std::sin(angle * kFlarePi / 360.0);
        for (const vtkIdType id : loops[static_cast<std::size_t>(top)].meshPointIds) {
            EXPECT_NEAR(distance(out->GetPoint(id), shell->GetPoint(id)), expected, 1e-6) << angle;
        }
        // Farther than the depth from every rim vertex: untouched, bit for bit; the other rim too.
        for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); ++i) {
            // The height difference alone exceeds the depth here, whatever the position around the
            // tube. The 1e-9 margin leaves out vertices lying right at the limit.
            if (shell->GetPoint(i)[2] < test::kSplintRimTubeHeight - 8.0 - 1e-9) {
                ASSERT_EQ(distance(out->GetPoint(i), shell->GetPoint(i)), 0.0) << i;
            }
        }
    }
}

TEST(SplintRimFlare, ClampsOverlapsAndWhatIsSkipped)
{
    auto shell = test::splintRimTube();
    const int top = test::topRimIndex(extractRimLoops(shell));
    // Dereferences the result without a null check, so use it only with a mesh that has a rim.
    const auto flare = [&](std::vector<splintFlare::FlareSegment> segments) {
        return pointsOf(flareRimSegments(shell, segments, {1.0, 2, 3}, 1.0));
    };
    // Identical points show the limits: the angle stops at 60 degrees, and depths of 1 and 50 act
    // like 3 and 20.
    EXPECT_EQ(flare({test::wholeRimSegment(top, 90.0, 8.0)}), flare({test::wholeRimSegment(top, 60.0, 8.0)}));
    EXPECT_EQ(flare({test::wholeRimSegment(top, 20.0, 1.0)}), flare({test::wholeRimSegment(top, 20.0, 3.0)}));
    EXPECT_EQ(flare({test::wholeRimSegment(top, 20.0, 50.0)}), flare({test::wholeRimSegment(top, 20.0, 20.0)}));

    // Overlapping segments: every point takes the larger single move, never the sum.
    splintFlare::FlareSegment arc = test::wholeRimSegment(top, 40.0, 8.0);
    arc.startVertexInRing = 10;
    arc.endVertexInRing = 20;
    // At full turn, a rim vertex moves 2.78 for 20 degrees and 5.47 for 40 degrees. Where both
    // segments apply, the result must be 5.47, not the sum of 8.25.
    auto both = flareRimSegments(shell, {test::wholeRimSegment(top, 20.0, 8.0), arc}, kNoSmoothing, 1.0);
    auto small = flareRimSegments(shell, {test::wholeRimSegment(top, 20.0, 8.0)}, kNoSmoothing, 1.0);
    auto large = flareRimSegments(shell, {arc}, kNoSmoothing, 1.0);
    int fromArc = 0;
    for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); ++i) {
        const double moveSmall = distance(small->GetPoint(i), shell->GetPoint(i));
        const double moveLarge = distance(large->GetPoint(i), shell->GetPoint(i));
        const double moveBoth = distance(both->GetPoint(i), shell->GetPoint(i));
        ASSERT_EQ(moveBoth, std::max(moveSmall, moveLarge)) << i;
        fromArc += moveLarge > moveSmall ? 1 : 0;
    }
    // Guards against an arc that has no effect, which would let the comparison above pass
    // trivially.
    EXPECT_GT(fromArc, 10);

    // Nothing to flare: a copy (with normals); a single-vertex segment or a missing loop is skipped.
    splintFlare::FlareSegment single = test::wholeRimSegment(top, 30.0, 8.0);
    single.startVertexInRing = single.endVertexInRing = 4;
    // Index 7 is out of range, as the tube has only loops 0 and 1.
    for (const auto& segments : {std::vector<splintFlare::FlareSegment>{},
                                 std::vector<splintFlare::FlareSegment>{single, test::wholeRimSegment(7, 30.0, 8.0)}}) {
        auto copy = flareRimSegments(shell, segments, kNoSmoothing, 1.0);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy.Get(), shell.Get());
        EXPECT_EQ(pointsOf(copy), pointsOf(shell));
    }
    auto closed = corpus::sphere(20.0, 12, 24);
    // Without a rim the segment version returns null, while flareWholeRim returns an unmoved copy.
    // Callers of the segment version must therefore handle null.
    EXPECT_EQ(flareRimSegments(closed, {test::wholeRimSegment(0, 30.0, 8.0)}, kNoSmoothing, 1.0), nullptr);
    auto wholeClosed = flareWholeRim(closed, {30.0, 8.0, 1.0, 2}, 1.0);
    ASSERT_NE(wholeClosed, nullptr);
    EXPECT_EQ(pointsOf(wholeClosed), pointsOf(closed));
    EXPECT_EQ(flareRimSegments(nullptr, {test::wholeRimSegment(0, 30.0, 8.0)}, kNoSmoothing, 1.0), nullptr);

    // Forward from 4 in a ring of 6 covers 4, 5, 0 and 1. A start of -1 selects the full ring,
    // whatever the end index.
    EXPECT_EQ(segmentVertexMask(6, 4, 1, true), (std::vector<bool>{true, true, false, false, true, true}));
    EXPECT_EQ(segmentVertexMask(6, -1, 1, true), std::vector<bool>(6, true));
    EXPECT_DOUBLE_EQ(flareFalloff(0.0, 0.0, 1.0, 2.0), 1.0);
    EXPECT_DOUBLE_EQ(flareFalloff(1.0, 0.0, 1.0, 2.0), 0.0);
    // With a last argument of 1 the falloff is linear, so half way gives one half.
    EXPECT_DOUBLE_EQ(flareFalloff(0.5, 0.0, 1.0, 1.0), 0.5);
    EXPECT_GT(flareFalloff(0.5, 0.0, 1.0, 2.0), 0.5) << "a stiffer falloff keeps more of the turn";
}

TEST(SplintRimFlare, AScanLikePlateFlaresOnlyNearItsRims)
{
    auto plate = corpus::scanLikePalmPlate(60, 120, 7);
    const std::vector<RimLoop> loops = extractRimLoops(plate);
    ASSERT_GT(loops.size(), 2u) << "outer rims plus the punched holes";
    // Picks the loop with the most points instead of relying on the extraction order; on a tie the
    // earlier one stays.
    std::size_t longest = 0;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        if (loops[i].points.size() > loops[longest].points.size()) {
            longest = i;
        }
    }
    auto out = flareRimSegments(plate, {test::wholeRimSegment(static_cast<int>(longest), 30.0, 5.0)}, {1.0, 2, 3}, 1.0);
    ASSERT_NE(out, nullptr);
    // Fatal, because the loop below uses the same ids on both meshes.
    ASSERT_EQ(out->GetNumberOfPoints(), plate->GetNumberOfPoints());
    EXPECT_EQ(out->GetNumberOfCells(), plate->GetNumberOfCells());
    double largest = 0.0;
    for (vtkIdType i = 0; i < plate->GetNumberOfPoints(); ++i) {
        const double move = distance(out->GetPoint(i), plate->GetPoint(i));
        // A NaN would not show in the maximum, since std::max keeps its first argument when the
        // comparison is false.
        ASSERT_TRUE(std::isfinite(move));
        largest = std::max(largest, move);
        // The chord for 30 degrees at depth 5 is 2.59, so the limit is 3.59. Smoothing is on here,
        // hence an upper bound and not an exact value.
        ASSERT_LE(move, 2.0 * 5.0 * std::sin(15.0 * kFlarePi / 180.0) + 1.0) << i;
    }
    // Shows that the plate really was flared, as an unchanged copy would satisfy every check
    // above.
    EXPECT_GT(largest, 1.0);
}
