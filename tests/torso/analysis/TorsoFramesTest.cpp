/*
 * Exercises the path from a raw scan to an upright, levelled torso: a frame is estimated from the
 * points, landmarks refine it in stages, and the alignment turns mesh and landmarks together. The
 * small tests feed hand-made point clouds or landmark sets whose answers can be worked out on
 * paper. The larger ones build an upright torso, pose it with a VTK transform and expect the
 * alignment to undo that pose. Landmarks have to go through the same matrix as the mesh, or they
 * would no longer lie on the scan being aligned.
 */
#include "torso/analysis/TorsoFrames.h"

#include "CodeBuiltTorso.h"

#include <gtest/gtest.h>

#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

#include <cmath>
#include <random>

using namespace fendral::scoliosis;
using fendral::scoliosis::fixture::TorsoShape;

namespace {

// Makes a mesh that has points but no cells, so callers get no surface to work with. The temporary
// Vec3 returned by at(i) lives until the insert call ends, which is long enough because the
// coordinates are copied. vtkPoints stores floats by default; whole numbers such as -10, 30 and
// 110 survive that exactly, which the 1e-9 checks on the pelvic origin rely on.
vtkSmartPointer<vtkPolyData> pointCloud(int count, const std::function<Vec3(int)>& at)
{
    vtkNew<vtkPoints> points;
    for (int i = 0; i < count; ++i)
        points->InsertNextPoint(at(i).data());
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    return poly;
}

TEST(TorsoFrames, JacobiDiagonalisesASymmetricMatrix)
{
    // Symmetric with non-zero off-diagonal terms, so the solver really has to rotate; a diagonal
    // matrix would pass without any work.
    const std::array<std::array<double, 3>, 3> m{{{4, 1, 2}, {1, 3, 0.5}, {2, 0.5, 5}}};
    const Eigen3 e = jacobiEigen3(m);
    for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 3; ++r) {
            // Row r of m times eigenvector k. Eigenvectors are the columns of e.vectors, hence the
            // [c][k] indexing; reading rows instead would test the transpose.
            double mv = 0;
            for (int c = 0; c < 3; ++c)
                mv += m[r][c] * e.vectors[c][k];
            EXPECT_NEAR(mv, e.values[k] * e.vectors[r][k], 1e-9);
        }
    // The eigenvalues must add up to the trace, 4 + 3 + 5 = 12. This also catches one eigenpair
    // returned twice, which the check above would accept.
    EXPECT_NEAR(e.values[0] + e.values[1] + e.values[2], 12, 1e-9);
}

TEST(TorsoFrames, NineOrFewerPointsGiveAnInvalidFrameThatAcceptsEveryC7)
{
    // Nine points are refused although they span 80 along z, so it is the count that decides; the
    // ten points further down give a valid frame.
    const auto nine = pointCloud(9, [](int i) { return Vec3{double(i), 0, 10.0 * i}; });
    const ScanFrame frame = estimateScanFrame(nine);
    EXPECT_FALSE(frame.valid);
    EXPECT_TRUE(frame.acceptsC7({0, 0, -1000}));
    EXPECT_FALSE(estimateScanFrame(nullptr).valid);
    UserLandmarks lm;
    lm.placed[c7] = true;
    // With an invalid scan frame the stage stays 0 even though C7 is placed and stage 4 is
    // allowed.
    EXPECT_EQ(buildTorsoFrame(nine, frame, lm, 4).stage, 0);
    const auto ten = pointCloud(10, [](int i) { return Vec3{std::sin(i), 0.1 * std::cos(i), 10.0 * i}; });
    EXPECT_TRUE(estimateScanFrame(ten).valid);
}

TEST(TorsoFrames, UpIsTrustedOnlyWhenTheLongAxisIsNearTheScanZ)
{
    TorsoShape shape;
    shape.around = 120;
    shape.rowStep = 10;
    const auto upright = fixture::buildTorso(shape);
    const ScanFrame standing = estimateScanFrame(upright);
    ASSERT_TRUE(standing.valid);
    EXPECT_TRUE(standing.upTrusted);
    EXPECT_NEAR(standing.up[2], 1, 1e-6);
    // The torso runs from z = 0 to 620, so 560 is about 90% of the way up and 100 about 16%. With
    // a trusted up the low point is refused.
    EXPECT_TRUE(standing.acceptsC7({0, -100, 560}));
    EXPECT_FALSE(standing.acceptsC7({0, -100, 100}));

    // The same torso lying along the scan's X axis.
    vtkNew<vtkTransform> lay;
    // Carries the long axis from +Z to +X, leaving it perpendicular to the scan's Z.
    lay->RotateY(90);
    const Matrix4 m = [&] {
        Matrix4 out;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                out[4 * r + c] = lay->GetMatrix()->GetElement(r, c);
        return out;
    }();
    const auto lying = transformPolyData(upright, m);
    const ScanFrame flat = estimateScanFrame(lying);
    ASSERT_TRUE(flat.valid);
    EXPECT_FALSE(flat.upTrusted);
    // Either end is plausible without a trusted up, the middle is not.
    const double range = flat.maxHeight - flat.minHeight;
    // Turns a fraction of the height range into a point on the long axis. Heights are signed
    // offsets from the centre along up, so t = 0 gives the lowest height and t = 1 the highest,
    // whichever way up points.
    auto atHeight = [&](double t) {
        const double h = flat.minHeight + t * range;
        return Vec3{flat.centre[0] + h * flat.up[0], flat.centre[1] + h * flat.up[1], flat.centre[2] + h * flat.up[2]};
    };
    EXPECT_TRUE(flat.acceptsC7(atHeight(0.3)));
    EXPECT_FALSE(flat.acceptsC7(atHeight(0.5)));
    EXPECT_TRUE(flat.acceptsC7(atHeight(0.7)));
}

TEST(TorsoFrames, StagesFollowTheLandmarks)
{
    TorsoShape shape;
    shape.around = 120;
    shape.rowStep = 5;
    const auto torso = fixture::buildTorso(shape);
    const ScanFrame scan = estimateScanFrame(torso);
    UserLandmarks lm = fixture::torsoLandmarks(shape);

    // C7 alone reaches stage 2; both ASIS points are needed for stage 3 and the pubis for stage 4.
    UserLandmarks onlyC7 = lm;
    onlyC7.placed[asisL] = onlyC7.placed[asisR] = false;
    const TorsoFrame two = buildTorsoFrame(torso, scan, onlyC7, 4);
    EXPECT_EQ(two.stage, 2);
    EXPECT_NEAR(two.yAxis[1], 1, 1e-6) << "anterior is away from C7";
    EXPECT_NEAR(two.xAxis[0], 1, 1e-6) << "x is the patient's right";

    EXPECT_EQ(buildTorsoFrame(torso, scan, lm, 4).stage, 3);
    lm.placed[pubis] = true;
    lm.points[pubis] = {0, 95, 40};
    EXPECT_EQ(buildTorsoFrame(torso, scan, lm, 4).stage, 4);
    // The last argument caps the stage, even when the landmarks would allow a higher one.
    EXPECT_EQ(buildTorsoFrame(torso, scan, lm, 3).stage, 3) << "the pubis is ignored at stage 3";

    // Two ASIS points in one place define no left-right line, so the frame drops back to what C7
    // alone supports.
    UserLandmarks coincident = fixture::torsoLandmarks(shape);
    coincident.points[asisR] = coincident.points[asisL];
    EXPECT_EQ(buildTorsoFrame(torso, scan, coincident, 4).stage, 2);
}

TEST(TorsoFrames, AnUpAlongTheAsisLineIsReplacedAndReportsNoTilt)
{
    UserLandmarks lm;
    lm.placed[c7] = lm.placed[asisL] = lm.placed[asisR] = true;
    lm.points[asisL] = {-90, 0, 0};
    lm.points[asisR] = {90, 0, 0};
    lm.points[c7] = {20, -10, 450};
    // Almost parallel to the ASIS line, which runs along x, so it says little about which way is
    // up. The frame must still be valid, but a tilt measured against such a hint would mean
    // nothing and is reported as 0.
    const Vec3 alongAsis{0.9, 0, 0.1};
    const TorsoFrame f = pelvicFrame(lm, nullptr, &alongAsis);
    ASSERT_TRUE(f.valid);
    EXPECT_EQ(f.trunkTiltDeg, 0);
    const Vec3 upright{0, 0, 1};
    // C7 lies 20 sideways over a height of 450, and atan(20 / 450) is about 2.5 degrees, just
    // above the bound.
    EXPECT_GT(pelvicFrame(lm, nullptr, &upright).trunkTiltDeg, 2);
}

TEST(TorsoFrames, PelvisSlabCentresTheOriginUnlessNoPointIsNear)
{
    UserLandmarks lm;
    lm.placed[c7] = lm.placed[asisL] = lm.placed[asisR] = true;
    lm.points[asisL] = {-90, 50, 100};
    lm.points[asisR] = {90, 50, 100};
    lm.points[c7] = {0, -90, 560};
    // Two points at x = -10 and two at x = 30 centre on 10, and all have y = -20. They lie 10
    // above the ASIS height, near enough to count. Only x and y of the origin follow them; z stays
    // at the ASIS height of 100.
    const auto near = pointCloud(4, [](int i) { return Vec3{i < 2 ? -10.0 : 30.0, -20.0, 110.0}; });
    const TorsoFrame centred = pelvicFrame(lm, near, nullptr);
    EXPECT_NEAR(centred.origin[0], 10, 1e-9);
    EXPECT_NEAR(centred.origin[1], -20, 1e-9);
    EXPECT_NEAR(centred.origin[2], 100, 1e-9);
    // These points are 200 above the ASIS, too far to count, so the origin falls back to the ASIS
    // midpoint (0, 50).
    const auto far = pointCloud(4, [](int i) { return Vec3{double(i), 0, 300}; });
    const TorsoFrame atMid = pelvicFrame(lm, far, nullptr);
    EXPECT_NEAR(atMid.origin[0], 0, 1e-12);
    EXPECT_NEAR(atMid.origin[1], 50, 1e-12);
}

// Side fixing on a stage-2 frame: x to the right, origin on the midline.
TEST(TorsoFrames, SideFixingMovesOnlyClearMistakes)
{
    // Only the stage is set: the cases read a point's x as its signed distance from the midline,
    // which depends on the default axes and origin.
    TorsoFrame f;
    f.stage = 2;
    struct Case {
        const char* what;
        bool placeLeft;
        double leftX;
        bool placeRight;
        double rightX;
        bool leftAfter;
        bool rightAfter;
        bool swapped;
    };
    // The cases bracket two limits. A single point moves at 15 past the midline but not at 5; a
    // pair swaps when the right one is 6 - (-6) = 12 to the left, but not at 4 - (-4) = 8.
    const Case cases[] = {
        {"ASIS-R 15 left of the midline moves to ASIS-L", false, 0, true, -15, true, false, false},
        {"ASIS-R 5 left of the midline stays", false, 0, true, -5, false, true, false},
        {"ASIS-L 15 right of the midline moves to ASIS-R", true, 15, false, 0, false, true, false},
        {"both placed, R 12 left of L: swapped", true, 6, true, -6, true, true, true},
        {"both placed, R 8 left of L: kept", true, 4, true, -4, true, true, false},
    };
    for (const Case& c : cases) {
        UserLandmarks lm;
        lm.placed[asisL] = c.placeLeft;
        lm.points[asisL] = {c.leftX, 0, 0};
        lm.placed[asisR] = c.placeRight;
        lm.points[asisR] = {c.rightX, 0, 0};
        // fixLandmarkSides edits lm in place, so the original positions are kept for comparison.
        const UserLandmarks before = lm;
        const auto changed = fixLandmarkSides(f, lm);
        EXPECT_EQ(lm.placed[asisL], c.leftAfter) << c.what;
        EXPECT_EQ(lm.placed[asisR], c.rightAfter) << c.what;
        if (c.swapped) {
            EXPECT_EQ(lm.points[asisL], before.points[asisR]) << c.what;
            // A swap changes both landmarks, so both are reported.
            EXPECT_EQ(changed.size(), 2u) << c.what;
        }
        if (c.leftAfter && !c.placeLeft)
            EXPECT_EQ(lm.points[asisL], before.points[asisR]) << c.what;
    }
    // Below stage 2 nothing is moved, even at 50 past the midline, far beyond the 15 that moves a
    // point above.
    TorsoFrame stageOne;
    stageOne.stage = 1;
    UserLandmarks lm;
    lm.placed[asisR] = true;
    lm.points[asisR] = {-50, 0, 0};
    EXPECT_TRUE(fixLandmarkSides(stageOne, lm).empty());
    EXPECT_TRUE(lm.placed[asisR]);
}

TEST(TorsoFrames, NamesAndMirrors)
{
    // Valid indices run from 0 to 9. Outside them the name is "?" and the mirror is the index
    // itself, so neither call needs a range check first; an index without a partner, such as 3,
    // also mirrors to itself.
    EXPECT_STREQ(landmarkName(0), "C7");
    EXPECT_STREQ(landmarkName(9), "Trokanter-R");
    EXPECT_STREQ(landmarkName(10), "?");
    EXPECT_STREQ(landmarkName(-1), "?");
    EXPECT_EQ(mirrorLandmark(1), 2);
    EXPECT_EQ(mirrorLandmark(8), 9);
    EXPECT_EQ(mirrorLandmark(3), 3);
    EXPECT_EQ(mirrorLandmark(10), 10);
}

// A torso turned and moved at random comes back level: both ASIS at z = 0 with equal y,
// ASIS-R at the larger x, C7 above.
TEST(TorsoFrames, AlignmentLevelsATurnedAndMovedTorso)
{
    TorsoShape shape;
    shape.around = 180;
    shape.rowStep = 4;
    const auto upright = fixture::buildTorso(shape);
    const UserLandmarks uprightLandmarks = fixture::torsoLandmarks(shape);
    // The fixed seed makes a failing trial repeatable with the same build. C++ leaves the order of
    // evaluating arguments open, so another compiler may draw other poses from it.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> angle(-180, 180);
    std::uniform_real_distribution<double> shift(-500, 500);
    for (int trial = 0; trial < 8; ++trial) {
        vtkNew<vtkTransform> pose;
        // vtkTransform premultiplies by default, so the points are turned about the origin first
        // and moved afterwards, although Translate is called first.
        pose->Translate(shift(random), shift(random), shift(random));
        pose->RotateWXYZ(angle(random), shift(random), shift(random), shift(random) + 1);
        Matrix4 m;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[4 * r + c] = pose->GetMatrix()->GetElement(r, c);
        const auto scan = transformPolyData(upright, m);
        const UserLandmarks picked = transformLandmarks(m, uprightLandmarks);
        const TorsoAlignment a = computeTorsoAlignment(scan, estimateScanFrame(scan), picked);
        ASSERT_TRUE(a.ok) << trial;
        const Vec3& l = a.landmarks.points[asisL];
        const Vec3& r = a.landmarks.points[asisR];
        EXPECT_NEAR(l[2], 0, 1e-9) << trial;
        EXPECT_NEAR(r[2], 0, 1e-9) << trial;
        EXPECT_NEAR(l[1], r[1], 1e-9) << trial;
        EXPECT_GT(r[0], l[0]) << trial;
        // C7 is 560 - 100 = 460 above the ASIS in the upright torso, so 400 leaves room for a
        // small lean but not for an upside-down result.
        EXPECT_GT(a.landmarks.points[c7][2], 400) << "C7 on top, whatever the pose: " << trial;
        EXPECT_EQ(a.alignedMesh->GetNumberOfPoints(), scan->GetNumberOfPoints());
        EXPECT_EQ(picked.points[asisL], transformLandmarks(m, uprightLandmarks).points[asisL])
            << "the input landmarks are left alone";
    }
    // The alignment has no stage to fall back to: without an ASIS line it fails and hands out no
    // mesh, so callers must check ok before using alignedMesh.
    UserLandmarks coincident = uprightLandmarks;
    coincident.points[asisR] = coincident.points[asisL];
    const TorsoAlignment refused = computeTorsoAlignment(upright, estimateScanFrame(upright), coincident);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.alignedMesh, nullptr);
}

// Flattens the matrix row by row, element (r, c) going to 4 * r + c, so the translation ends up at
// indices 3, 7 and 11.
Matrix4 matrixOf(vtkTransform* t)
{
    Matrix4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[4 * r + c] = t->GetMatrix()->GetElement(r, c);
    return m;
}

// How the scan stood decides what the alignment may claim: a lean is "corrected" only when
// the scan was turned by it, and a scan upside down or on its side is turned upright and
// says so. Every pose comes out upright, facing +Y, with the patient's right at +X.
TEST(TorsoFrames, AlignmentReportsTheTurnItMadeAndTheLeanItMeasured)
{
    TorsoShape shape;
    shape.around = 180;
    shape.rowStep = 4;
    shape.noise = 0.3;
    const auto upright = fixture::buildTorso(shape);
    const UserLandmarks uprightLandmarks = fixture::torsoLandmarks(shape);
    // One pose with its expected report. The lean measured and whether it was corrected are
    // separate, since a lean can be reported without being removed.
    struct Case {
        const char* pose;
        std::function<void(vtkTransform*)> turn;
        ScanReorientation reorientation;
        bool corrected;
        double tiltDeg;
    };
    // Both 10 degree leans are measured, but only the sideways one is corrected. Where the scan is
    // reoriented the expected lean is 0: that large turn is reported as a reorientation and not as
    // a tilt.
    const Case cases[] = {
        {"upright", [](vtkTransform*) {}, ScanReorientation::none, false, 0},
        {"leaning 10° to the side", [](vtkTransform* t) { t->RotateY(10); }, ScanReorientation::none, true, 10},
        {"leaning 10° forward", [](vtkTransform* t) { t->RotateX(-10); }, ScanReorientation::none, false, 10},
        {"upside down", [](vtkTransform* t) { t->RotateX(180); }, ScanReorientation::upsideDown, false, 0},
        {"upside down and turned about Z",
         [](vtkTransform* t) {
             t->RotateZ(70);
             t->RotateY(180);
         },
         ScanReorientation::upsideDown, false, 0},
        {"lying on its back along X",
         [](vtkTransform* t) {
             t->RotateY(90);
             t->RotateZ(90);
         },
         ScanReorientation::lying, false, 0},
        {"lying on its side along Y", [](vtkTransform* t) { t->RotateX(-90); }, ScanReorientation::lying, false, 0},
    };
    for (const Case& c : cases) {
        vtkNew<vtkTransform> pose;
        // Makes the steps act on the points in the order they are written, so the final Translate
        // moves the already turned torso; with the default order the offset would be turned as
        // well.
        pose->PostMultiply();
        c.turn(pose);
        pose->Translate(120, -40, 300);
        const Matrix4 m = matrixOf(pose);
        const auto scan = transformPolyData(upright, m);
        const TorsoAlignment a =
            computeTorsoAlignment(scan, estimateScanFrame(scan), transformLandmarks(m, uprightLandmarks));
        ASSERT_TRUE(a.ok) << c.pose;
        EXPECT_EQ(a.reorientation, c.reorientation) << c.pose;
        EXPECT_EQ(a.tiltCorrected, c.corrected) << c.pose;
        EXPECT_NEAR(a.trunkTiltDeg, c.tiltDeg, 0.5) << c.pose;
        const UserLandmarks& out = a.landmarks;
        // 460 is C7 above the ASIS when upright. A remaining 10 degree lean shortens that to about
        // 453, and the front-to-back offset of C7 shifts it further, hence the wider tolerance for
        // leaning poses.
        EXPECT_NEAR(out.points[c7][2], 460, c.tiltDeg > 0 ? 30 : 1) << "C7 on top: " << c.pose;
        EXPECT_LT(out.points[c7][1], out.points[asisL][1] - 50) << "C7 behind the pelvis: " << c.pose;
        EXPECT_GT(out.points[asisR][0], out.points[asisL][0] + 170) << "the right ASIS at +X: " << c.pose;
        // The aligned surface stands as the upright one did: the same height range.
        double b[6];
        // VTK orders bounds as x, y, z pairs of minimum and maximum, so b[4] and b[5] are the
        // lowest and highest z.
        a.alignedMesh->GetBounds(b);
        EXPECT_NEAR(b[5] - b[4], 620, c.tiltDeg > 0 ? 150 : 2) << c.pose;
        EXPECT_NEAR(b[4], -100, c.tiltDeg > 0 ? 60 : 2) << "the bottom ring 100 below the ASIS: " << c.pose;
    }
}

} // namespace
