/*
 * Checks the way from landmarks and a foot mesh to measurements, and the transforms that bring a
 * foot into a standard pose. The heel and the two metatarsal heads give a frame with an origin and
 * forward, medial and up axes; lengths, widths and heights are then read along these axes, and the
 * insole dimensions are derived from them. Values that can't be measured come back as empty
 * optionals, which the tests assert before reading. Tests dereference the frame directly, so their
 * three landmarks must not lie on one line.
 */
#include "geometry/insoles/FootGeometry.h"

#include "geometry/insoles/FootAlignment.h"
#include "support/FootTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

#include <cmath>
#include <random>

using namespace fendral;
using namespace fendral::geometry::insoles;
using core::Vec3;

namespace {

// Landmarks that are not listed stay unplaced, and a measurement that needs them comes back empty
// or estimated, so leaving some out is how a test reaches the fallback.
FootLandmarkSet landmarksOf(std::initializer_list<std::pair<int, Vec3>> placed)
{
    FootLandmarkSet set{};
    for (const auto& [index, p] : placed) {
        set[static_cast<std::size_t>(index)] = FootLandmark{p, true};
    }
    return set;
}

void expectVec(const Vec3& a, const Vec3& b, double tolerance)
{
    EXPECT_NEAR(a[0], b[0], tolerance);
    EXPECT_NEAR(a[1], b[1], tolerance);
    EXPECT_NEAR(a[2], b[2], tolerance);
}

const FootFrame kFlatFrame = *computeFootFrame({0, 0, 0}, {-30, 150, 0}, {30, 150, 0}, Vec3{0, 0, 1});

} // namespace

TEST(FootFrame, DegenerateLandmarksGiveNoFrame)
{
    // Collinear, coincident, and the heel projecting onto the middle of the heads.
    EXPECT_FALSE(computeFootFrame({0, 0, 0}, {0, 100, 0}, {0, 200, 0}, std::nullopt));
    EXPECT_FALSE(computeFootFrame({1, 1, 1}, {1, 1, 1}, {1, 1, 1}, std::nullopt));
    EXPECT_FALSE(computeFootFrame({0, 0, 0}, {-30, 0, 0}, {30, 0, 0}, std::nullopt));
}

TEST(FootFrame, SidesAndSwappedHeads)
{
    // Right foot: the first metatarsal head medial (-x), up +z.
    const FootFrame right = *computeFootFrame({0, 0, 0}, {-30, 150, 0}, {30, 150, 0}, Vec3{0, 0, 1});
    expectVec(right.up, {0, 0, 1}, 1e-12);
    expectVec(right.forward, {0, 1, 0}, 1e-12);
    expectVec(right.medial, {-1, 0, 0}, 1e-12);
    // For the right foot forward x medial equals up: (0, 1, 0) x (-1, 0, 0) = (0, 0, 1). For the
    // left foot medial is +x and the product points down while up stays +z; this is the mirrored
    // case, in which sideSign reverses the sign.
    EXPECT_FALSE(right.isMirrored());
    EXPECT_EQ(right.sideSign(1.0), 1.0);
    // The mirror image (left foot): medial +x, mirrored, angles reversed.
    const FootFrame left = *computeFootFrame({0, 0, 0}, {30, 150, 0}, {-30, 150, 0}, Vec3{0, 0, 1});
    expectVec(left.medial, {1, 0, 0}, 1e-12);
    EXPECT_TRUE(left.isMirrored());
    EXPECT_EQ(left.sideSign(1.0), -1.0);
    // Without a reference, swapping the heads flips up; medial still points at the "first".
    const FootFrame a = *computeFootFrame({0, 0, 0}, {-30, 150, 0}, {30, 150, 0}, std::nullopt);
    const FootFrame b = *computeFootFrame({0, 0, 0}, {30, 150, 0}, {-30, 150, 0}, std::nullopt);
    // With no reference for up, the order of the two heads decides it, so swapping them turns up
    // over completely. A caller that needs a fixed up has to pass the reference.
    EXPECT_NEAR(core::dot(a.up, b.up), -1.0, 1e-12);
    EXPECT_GT(core::dot(b.medial, Vec3{1, 0, 0}), 0.99);
}

TEST(FootMeasurements, LandmarkDistancesAndEstimatedLength)
{
    const FootLandmarkSet L = landmarksOf({{LandmarkHeel, {0, 0, 0}},
                                           {LandmarkFirstMetatarsal, {-30, 150, 4}},
                                           {LandmarkFifthMetatarsal, {30, 140, -4}},
                                           {LandmarkHeelPosterior, {0, -20, 10}},
                                           {LandmarkLongestToe, {-10, 230, 5}},
                                           {LandmarkNavicular, {-25, 80, 22}},
                                           {LandmarkMedialMalleolus, {-30, 10, 75}}});
    // The heel and the first and fifth heads sit at positions 0, 1 and 2 of the set, which is also
    // the order computeFootFrame takes them in.
    const FootFrame F = *computeFootFrame(L[0].position, L[1].position, L[2].position, Vec3{0, 0, 1});
    const FootMeasurements m = computeFootMeasurements(L, F, nullptr);
    ASSERT_TRUE(m.footLength && m.metatarsalWidth && m.archHeight && m.medialMalleolusHeight);
    // The toe tip minus the heel back is (-10, 230, 5) - (0, -20, 10) = (-10, 250, -5). Projecting
    // it on forward keeps a toe that lies off the axis from lengthening the foot.
    EXPECT_NEAR(*m.footLength, std::abs(core::dot(Vec3{-10, 250, -5}, F.forward)), 1e-9);
    const Vec3 v{-60, 10, 8};
    // Without a mesh the ball width falls back to the distance between the heads. The part along
    // up is taken out of the vector between them, so a height difference does not count as width.
    EXPECT_NEAR(*m.metatarsalWidth, core::length(v - F.up * core::dot(v, F.up)), 1e-9);
    EXPECT_NEAR(*m.archHeight, core::dot(Vec3{-25, 80, 22}, F.up), 1e-9);
    EXPECT_FALSE(m.footLengthEstimated);
    EXPECT_FALSE(m.heelWidth) << "no mesh, no heel width";
    EXPECT_FALSE(m.medialMalleolusGirth);

    // Without heel back and toe tip the length is the scan's extent along forward.
    insoletest::FootSlab foot = insoletest::footSlab();
    const FootLandmarkSet three = landmarksOf({{LandmarkHeel, foot.heel},
                                               {LandmarkFirstMetatarsal, foot.firstMetatarsal},
                                               {LandmarkFifthMetatarsal, foot.fifthMetatarsal}});
    const FootFrame G = *computeFootFrame(foot.heel, foot.firstMetatarsal, foot.fifthMetatarsal, Vec3{0, 0, 1});
    const FootMeasurements e = computeFootMeasurements(three, G, foot.mesh);
    ASSERT_TRUE(e.footLength);
    EXPECT_TRUE(e.footLengthEstimated);
    double lo = 1e9;
    double hi = -1e9;
    for (vtkIdType i = 0; i < foot.mesh->GetNumberOfPoints(); ++i) {
        const double* p = foot.mesh->GetPoint(i);
        const double a = core::dot(Vec3{p[0], p[1], p[2]} - G.origin, G.forward);
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    EXPECT_NEAR(*e.footLength, hi - lo, 1e-9);
    const InsoleDimensions d = deriveInsoleDimensions(three, G, e);
    // The insole is 5 mm longer than the foot, and the pad lies at 72 % of the foot length less 8
    // mm: a foot of 250 mm gives 255 and 172.
    EXPECT_NEAR(*d.insoleLength, hi - lo + 5.0, 1e-9);
    EXPECT_NEAR(*d.metatarsalPadPosition, 0.72 * (hi - lo) - 8.0, 1e-9);
}

TEST(FootMeasurements, BoxHeelIs64WideOnCleanAndScanLikeCopies)
{
    vtkSmartPointer<vtkPolyData> box = insoletest::sampledBox(-32.0, 32.0, -20.0, 200.0, 40.0, 1.0, 20);
    const FootLandmarkSet L = landmarksOf(
        {{LandmarkHeel, {0, 0, 0}}, {LandmarkFirstMetatarsal, {-25, 150, 0}}, {LandmarkFifthMetatarsal, {25, 150, 0}}});
    const FootFrame F = *computeFootFrame(L[0].position, L[1].position, L[2].position, Vec3{0, 0, 1});
    const FootMeasurements clean = computeFootMeasurements(L, F, box);
    ASSERT_TRUE(clean.heelWidth);
    EXPECT_NEAR(*clean.heelWidth, 64.0, 1e-9);
    EXPECT_NEAR(*deriveInsoleDimensions(L, F, clean).heelCupWidth, 66.0, 1e-9);

    // Noise of 0.3 mm moves the walls by at most that much on either side.
    vtkSmartPointer<vtkPolyData> scan = insoletest::scanLike(box, 0.3, 5);
    const FootMeasurements noisy = computeFootMeasurements(L, F, scan);
    ASSERT_TRUE(noisy.heelWidth);
    EXPECT_NEAR(*noisy.heelWidth, 64.0, 0.6);

    // Three points: no band of the outline holds enough to read a width.
    vtkNew<vtkPoints> three;
    // The two rear points are 60 mm apart, which would look like a plausible heel width. So few
    // points must leave the value empty instead of returning that distance.
    three->InsertNextPoint(-30.0, -20.0, 0.0);
    three->InsertNextPoint(30.0, -20.0, 0.0);
    three->InsertNextPoint(0.0, 150.0, 0.0);
    vtkNew<vtkCellArray> one;
    const vtkIdType corners[3] = {0, 1, 2};
    one->InsertNextCell(3, corners);
    vtkNew<vtkPolyData> sparse;
    sparse->SetPoints(three);
    sparse->SetPolys(one);
    EXPECT_FALSE(computeFootMeasurements(L, F, sparse).heelWidth);
}

// The generated foot's ball width, heel width and length, read from its outline as a foot gauge
// reads them, within 3 % of its construction: clean, with 0.3 mm of scanner noise, and noisy
// turned and moved on the scanner's table. The metatarsal heads lie inside the outline, 61 mm
// apart on a 95 mm forefoot: their distance is not the ball width.
TEST(FootMeasurements, TheGeneratedFootIsMeasuredFromItsOutline)
{
    const insoletest::FootSlab foot = insoletest::footSlab();
    struct Pose {
        const char* name;
        double turnDeg;
        Vec3 shift;
        double noise;
    };
    const Pose poses[] = {{"clean", 0.0, {0, 0, 0}, 0.0},
                          {"scan-like", 0.0, {0, 0, 0}, 0.3},
                          {"scan-like, turned and moved", 25.0, {40, -15, 7}, 0.3}};
    for (const Pose& pose : poses) {
        SCOPED_TRACE(pose.name);
        const double c = std::cos(pose.turnDeg * M_PI / 180.0);
        const double s = std::sin(pose.turnDeg * M_PI / 180.0);
        // Turns about z and then shifts. Mesh points and landmarks go through the same function,
        // so they still belong together, and the up reference of +z holds for the turned foot as
        // well.
        const auto placed = [&](const Vec3& p) {
            return Vec3{c * p[0] - s * p[1] + pose.shift[0], s * p[0] + c * p[1] + pose.shift[1], p[2] + pose.shift[2]};
        };
        vtkSmartPointer<vtkPolyData> mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->DeepCopy(foot.mesh);
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
            // The pointer leads into storage owned by the mesh, so the new position is worked out
            // in full before SetPoint writes to the same point.
            const double* p = mesh->GetPoint(i);
            const Vec3 q = placed({p[0], p[1], p[2]});
            mesh->GetPoints()->SetPoint(i, q[0], q[1], q[2]);
        }
        if (pose.noise > 0.0)
            mesh = insoletest::scanLike(mesh, pose.noise, 9);
        const FootLandmarkSet L = landmarksOf({{LandmarkHeel, placed(foot.heel)},
                                               {LandmarkFirstMetatarsal, placed(foot.firstMetatarsal)},
                                               {LandmarkFifthMetatarsal, placed(foot.fifthMetatarsal)}});
        const FootFrame F = *computeFootFrame(L[0].position, L[1].position, L[2].position, Vec3{0, 0, 1});
        const FootMeasurements m = computeFootMeasurements(L, F, mesh);
        ASSERT_TRUE(m.metatarsalWidth && m.heelWidth && m.footLength);
        EXPECT_NEAR(*m.metatarsalWidth, foot.ballWidth(), 0.03 * foot.ballWidth());
        // With heads 61 mm apart this limit is 85.4 mm, while 3 % around a ball width of 95 allows
        // 92.15 to 97.85. A result that fell back to the landmarks would fail here.
        EXPECT_GT(*m.metatarsalWidth, 1.4 * foot.metatarsalWidth()) << "not the heads' distance";
        EXPECT_NEAR(*m.heelWidth, foot.heelWidth(), 0.03 * foot.heelWidth());
        EXPECT_NEAR(*m.footLength, foot.length, 0.03 * foot.length);
        EXPECT_TRUE(m.footLengthEstimated);
        // The lines are drawn where the widths were read: on the sole, as long as the widths.
        ASSERT_TRUE(m.metatarsalWidthLine && m.heelWidthLine);
        for (const auto* line : {&*m.metatarsalWidthLine, &*m.heelWidthLine}) {
            EXPECT_NEAR(core::dot((*line)[0] - F.origin, F.up), 0.0, 1e-9);
            EXPECT_NEAR(core::dot((*line)[1] - F.origin, F.up), 0.0, 1e-9);
        }
        EXPECT_NEAR(core::distance((*m.metatarsalWidthLine)[0], (*m.metatarsalWidthLine)[1]), *m.metatarsalWidth, 1e-9);
        EXPECT_NEAR(core::distance((*m.heelWidthLine)[0], (*m.heelWidthLine)[1]), *m.heelWidth, 1e-9);
        EXPECT_NEAR(*deriveInsoleDimensions(L, F, m).insoleLength, *m.footLength + 5.0, 1e-9);
    }
}

TEST(FootMeasurements, NarrowestAnkleGirthIsTheEllipseAtItsHeight)
{
    const FootLandmarkSet L = landmarksOf({{LandmarkHeel, {0, 0, 0}},
                                           {LandmarkFirstMetatarsal, {-25, 150, 0}},
                                           {LandmarkFifthMetatarsal, {25, 150, 0}},
                                           {LandmarkMedialMalleolus, {-30, 0, 50}},
                                           {LandmarkLateralMalleolus, {30, 0, 50}}});
    const FootFrame F = *computeFootFrame(L[0].position, L[1].position, L[2].position, Vec3{0, 0, 1});
    const double expected = insoletest::ellipsePerimeter(30.0, 25.0);
    ASSERT_NEAR(expected, 173.1, 0.1);

    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        double relative;
        double height;
    };
    vtkSmartPointer<vtkPolyData> tube = insoletest::ankleTube();
    // A second shell (a strap loop) crossing the same heights beside the ankle: the loop
    // around the ankle centre is measured.
    vtkSmartPointer<vtkPolyData> strap = insoletest::ankleTube(60);
    auto aside = vtkSmartPointer<vtkTransform>::New();
    aside->Translate(120.0, 0.0, 0.0);
    // The relative tolerance applies to a girth of about 173.1 mm: 0.005 allows 0.87 mm and 0.015
    // allows 2.6 mm. The last number is the tolerance, in millimetres, for the height of the
    // narrowest section around 100.
    const Case cases[] = {
        {"clean", tube, 0.005, 2.0},
        {"with a second loop", corpus::twoShells(tube, insoletest::transformed(strap, aside)), 0.005, 2.0},
        // Noise of 0.3 mm widens a section's hull by up to that much all round (about 1 %)
        // and blurs where the shallow minimum lies.
        {"scan-like (0.3 mm noise, holes, slivers)", insoletest::scanLike(tube, 0.3, 11), 0.015, 8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FootMeasurements m = computeFootMeasurements(L, F, c.mesh);
        ASSERT_TRUE(m.ankleGirth && m.ankleGirthHeight);
        EXPECT_NEAR(*m.ankleGirth, expected, c.relative * expected);
        EXPECT_NEAR(*m.ankleGirthHeight, 100.0, c.height);
        ASSERT_TRUE(m.medialMalleolusGirth);
        // At the height of the malleoli the section is the same ellipse enlarged by this factor.
        // Both half axes are scaled alike, so the girth grows by the factor too.
        const double s50 = insoletest::ankleScale(50.0);
        EXPECT_NEAR(*m.medialMalleolusGirth, insoletest::ellipsePerimeter(30 * s50, 25 * s50), c.relative * expected);
    }

    // The scan stops 5 mm below its top: nothing above 195 is measured.
    FootLandmarkSet high = L;
    // With both malleoli at 180 the narrowest section at 100 lies below them and must not be
    // reported; the result has to come from the last stretch under the top.
    high[LandmarkMedialMalleolus].position[2] = 180.0;
    high[LandmarkLateralMalleolus].position[2] = 180.0;
    const FootMeasurements top = computeFootMeasurements(high, F, tube);
    ASSERT_TRUE(top.ankleGirthHeight);
    EXPECT_LE(*top.ankleGirthHeight, 195.0);
    EXPECT_GE(*top.ankleGirthHeight, 190.0);
}

TEST(FootMeasurements, AnkleCentreAndHullHelpers)
{
    FootLandmarkSet L{};
    // No malleolus gives no centre, one alone is the centre itself, and two give their midpoint:
    // (-30, 0, 50) and (30, 10, 60) become (0, 5, 55).
    EXPECT_FALSE(ankleCentre(L));
    L[LandmarkMedialMalleolus] = {{-30, 0, 50}, true};
    expectVec(*ankleCentre(L), {-30, 0, 50}, 0.0);
    L[LandmarkLateralMalleolus] = {{30, 10, 60}, true};
    expectVec(*ankleCentre(L), {0, 5, 55}, 0.0);

    // The hull of a square with its centre, a duplicate and a collinear edge point.
    const std::vector<Point2> hull = convexHull2D({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.5}, {1, 1}, {0.5, 0}});
    ASSERT_EQ(hull.size(), 4u);
    double area = 0.0;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const Point2& a = hull[i];
        const Point2& b = hull[(i + 1) % hull.size()];
        // The cross products add up to twice the signed area, so a unit square gives +1 after
        // halving when it runs counter-clockwise and -1 when it runs clockwise.
        area += a[0] * b[1] - a[1] * b[0];
    }
    EXPECT_NEAR(area / 2.0, 1.0, 1e-12) << "counter-clockwise";
    // Two groups 20 mm apart and a chain of 7 mm links.
    const auto clusters = clusterPoints2D({{0, 0}, {7, 0}, {14, 0}, {40, 0}, {41, 0}});
    // The points at 0 and 14 are farther apart than the 8 mm that link two points, yet they share
    // a cluster through the one at 7. The gap from 14 to 40 is not bridged.
    ASSERT_EQ(clusters.size(), 2u);
    EXPECT_EQ(clusters[0].size(), 3u);
    EXPECT_EQ(clusters[1].size(), 2u);
}

TEST(FootAlignment, MovedFeetComeOutInTheStandardPose)
{
    const insoletest::FootSlab foot = insoletest::footSlab();
    // The fixed seed repeats the same poses on each run with a given standard library, so a
    // failing trial can be reproduced.
    std::mt19937 random(52);
    std::uniform_real_distribution<double> angle(-180.0, 180.0);
    std::uniform_real_distribution<double> shift(-500.0, 500.0);
    for (int trial = 0; trial < 8; ++trial) {
        auto move = vtkSmartPointer<vtkTransform>::New();
        // PostMultiply applies the steps in the order they are called, first the rotation about
        // the origin and then the shift. The default would move the foot first and swing it around
        // the origin afterwards.
        move->PostMultiply();
        move->RotateWXYZ(angle(random), shift(random), shift(random), shift(random));
        move->Translate(shift(random), shift(random), shift(random));
        vtkSmartPointer<vtkPolyData> moved = insoletest::transformed(foot.mesh, move);
        if (trial % 2 == 1) {
            moved = insoletest::scanLike(moved, 0.3, 100 + static_cast<std::uint32_t>(trial));
        }
        // The landmarks are moved from their exact positions and not looked up on the mesh, so the
        // noise of the odd trials doesn't touch them and the tolerance of 1e-9 can hold.
        const Vec3 a = insoletest::apply(move, foot.firstMetatarsal);
        const Vec3 b = insoletest::apply(move, foot.fifthMetatarsal);
        const Vec3 c = insoletest::apply(move, foot.heel);
        // Three points fix a plane but not which of its sides is up. The mean of the mesh points
        // lies on the foot's side of the plane and settles that for the alignment.
        Vec3 centre{};
        for (vtkIdType i = 0; i < moved->GetNumberOfPoints(); ++i) {
            const double* p = moved->GetPoint(i);
            centre = centre + Vec3{p[0], p[1], p[2]};
        }
        centre = centre * (1.0 / static_cast<double>(moved->GetNumberOfPoints()));
        // The order here is first head, fifth head, heel, while computeFootFrame takes the heel
        // first.
        const FootAlignmentResult r = FootPlaneAlignmentStrategy{}.computeAlignment({a, b, c}, centre);
        ASSERT_TRUE(r.ok) << r.messageKey;
        const Vec3 ta = transformPoint(r.matrix, a);
        const Vec3 tb = transformPoint(r.matrix, b);
        const Vec3 tc = transformPoint(r.matrix, c);
        // The pose is fixed by four conditions: the centroid of the landmarks at the origin, all
        // three at z = 0, the heel-to-forefoot direction along +y and the foot above the plane.
        expectVec((ta + tb + tc) * (1.0 / 3.0), {0, 0, 0}, 1e-9);
        EXPECT_NEAR(ta[2], 0.0, 1e-9);
        EXPECT_NEAR(tb[2], 0.0, 1e-9);
        EXPECT_NEAR(tc[2], 0.0, 1e-9);
        const Vec3 forward = core::normalized((ta + tb) * 0.5 - tc);
        expectVec(forward, {0, 1, 0}, 1e-9);
        EXPECT_GT(transformPoint(r.matrix, centre)[2], 10.0) << "top of the foot towards +Z";
    }
}

TEST(FootAlignment, RefusalsFlipAndPlaneDistance)
{
    FootPlaneAlignmentStrategy strategy;
    // A refusal still carries an identity matrix and a message key, so applying the matrix of a
    // refused result leaves the mesh where it is.
    const FootAlignmentResult collinear = strategy.computeAlignment({{0, 0, 0}, {0, 100, 0}, {0, 50, 0}}, {0, 0, 10});
    EXPECT_FALSE(collinear.ok);
    EXPECT_EQ(collinear.messageKey, "ort_afo_align_collinear");
    EXPECT_EQ(collinear.matrix, identityMatrix4());
    // The heel at the middle of the heads is collinear, not forward-ambiguous.
    EXPECT_EQ(strategy.computeAlignment({{-30, 0, 0}, {30, 0, 0}, {0, 0, 0}}, {0, 0, 10}).messageKey,
              "ort_afo_align_collinear");
    EXPECT_EQ(strategy.computeAlignment({{0, 0, 0}, {1, 0, 0}}, {0, 0, 0}).messageKey, "ort_afo_align_need_3_points");
    // A fourth point changes nothing.
    const FootAlignmentResult three = strategy.computeAlignment({{-30, 150, 0}, {30, 140, 0}, {0, 0, 0}}, {0, 80, 30});
    const FootAlignmentResult four =
        strategy.computeAlignment({{-30, 150, 0}, {30, 140, 0}, {0, 0, 0}, {9, 9, 9}}, {0, 80, 30});
    EXPECT_EQ(three.matrix, four.matrix);
    // Upside down: the centre below the plane still comes out above.
    const FootAlignmentResult upsideDown =
        strategy.computeAlignment({{-30, 150, 0}, {30, 140, 0}, {0, 0, 0}}, {0, 80, -30});
    EXPECT_GT(transformPoint(upsideDown.matrix, {0, 80, -30})[2], 0.0);
    EXPECT_FALSE(createAfoAlignmentStrategy("afo"));
    EXPECT_FALSE(createAfoAlignmentStrategy("Lower Extremity"));
    EXPECT_TRUE(createAfoAlignmentStrategy("AFO"));
    EXPECT_TRUE(createAfoAlignmentStrategy("Insoles"));

    // Flip twice is the identity with the heel fixed; the rearfoot turn keeps the heel too.
    const FootFrame frame = *computeFootFrame({3, 4, 5}, {-27, 154, 9}, {33, 144, 1}, Vec3{0, 0, 1});
    const Matrix4 flip = footFlipMatrix(frame);
    expectVec(transformPoint(flip, frame.origin), frame.origin, 1e-9);
    const Vec3 p{10, 60, 30};
    expectVec(transformPoint(flip, transformPoint(flip, p)), p, 1e-9);
    // A point 10 mm above the heel has to land 10 mm below it. Since the heel stays fixed and two
    // flips cancel out, this shows that the flip really turns the foot over.
    EXPECT_LT(core::dot(transformPoint(flip, frame.origin + frame.up * 10.0) - frame.origin, frame.up), -9.99);
    expectVec(transformPoint(rearfootRotationMatrix(frame, 7.0), frame.origin), frame.origin, 1e-9);
    EXPECT_NEAR(distanceFromLandmarkPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 7}), 7.0, 1e-12);
    // Three points on one line span no plane and have no normal to measure along; the answer is
    // then 0 and not NaN.
    EXPECT_EQ(distanceFromLandmarkPlane({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {5, 5, 7}), 0.0);
}

// The grid shortcuts of the clustering give exactly the sets of testing every pair.
TEST(FootSections, ClustersEqualThoseOfTestingEveryPair)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-60.0, 60.0);
    for (int trial = 0; trial < 5; ++trial) {
        std::vector<Point2> points(300);
        for (Point2& p : points) {
            // Shrinking the second coordinate puts the 300 points on a strip of about 120 x 36 mm,
            // close enough together for long chains of links to form.
            p = {coordinate(random), coordinate(random) * 0.3};
        }
        // The reference result is a flood fill: a point without a label starts a new cluster, and
        // points within 8 mm of a member join it until the stack runs empty. -1 marks points not
        // yet reached.
        std::vector<int> label(points.size(), -1);
        int labels = 0;
        for (std::size_t seed = 0; seed < points.size(); ++seed) {
            if (label[seed] >= 0) {
                continue;
            }
            std::vector<std::size_t> stack{seed};
            label[seed] = labels;
            while (!stack.empty()) {
                const std::size_t i = stack.back();
                stack.pop_back();
                for (std::size_t j = 0; j < points.size(); ++j) {
                    if (label[j] < 0 && std::hypot(points[i][0] - points[j][0], points[i][1] - points[j][1]) <= 8.0) {
                        // The label is set when a point is pushed, not when it is popped, so no
                        // point enters the stack twice and the loop ends.
                        label[j] = labels;
                        stack.push_back(j);
                    }
                }
            }
            ++labels;
        }
        const auto clusters = clusterPoints2D(points);
        ASSERT_EQ(static_cast<int>(clusters.size()), labels) << trial;
        std::size_t total = 0;
        for (const auto& cluster : clusters) {
            total += cluster.size();
        }
        EXPECT_EQ(total, points.size());
    }
}
