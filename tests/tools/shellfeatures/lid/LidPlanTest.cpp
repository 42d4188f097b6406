#include "tools/shellfeatures/lid/LidPlan.h"

#include "ScanLikeInfantHead.h"
#include "core/geometry/Vec3.h"
#include "tools/shellfeatures/lid/LidTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCleanPolyData.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

constexpr double kPlanTestPi = 3.14159265358979323846;

LidPreviewPlan lidPlanFor(vtkSmartPointer<vtkPolyData> mesh, const HsdLidAutoPreviewRequestedEvent& request = {})
{
    LidPreviewPlan plan;
    plan.request = request;
    plan.mesh = mesh;
    plan.sourceMesh = mesh;
    plan.sourcePointCount = mesh ? mesh->GetNumberOfPoints() : 0;
    plan.sourceCellCount = mesh ? mesh->GetNumberOfCells() : 0;
    return plan;
}

double planeDistance(const LidPreviewPlan& plan, const LidPoint& p)
{
    return core::dot(p - plan.seamPoint, plan.seamNormal);
}

double surfaceDistance(vtkPolyData* mesh, const LidPoint& p)
{
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    double closest[3];
    vtkIdType cellId = -1;
    int subId = 0;
    double dist2 = 0.0;
    locator->FindClosestPoint(p.data(), closest, cellId, subId, dist2);
    return std::sqrt(dist2);
}

double pieceLength(const LidPolyline& piece)
{
    double length = 0.0;
    for (std::size_t i = 1; i < piece.size(); ++i) {
        length += core::distance(piece[i - 1], piece[i]);
    }
    return length;
}

double pieceMinZ(const LidPolyline& piece)
{
    double z = 1e30;
    for (const LidPoint& p : piece) {
        z = std::min(z, p[2]);
    }
    return z;
}

double pieceMaxZ(const LidPolyline& piece)
{
    double z = -1e30;
    for (const LidPoint& p : piece) {
        z = std::max(z, p[2]);
    }
    return z;
}

// The ring of the default band at height z: the ellipse x = 75 r cos t, y = 90 r sin t.
LidPoint bandPointAt(double y, double z)
{
    const double r = std::sqrt(1.0 - (z / 100.0) * (z / 100.0));
    const double s = y / (90.0 * r);
    return {75.0 * r * std::sqrt(1.0 - s * s), y, z};
}

// The right-side hinge along the ear arch at the height of the seam point, cut as a 1 mm slot.
LidHingeState rightEarHinge()
{
    LidHingeState hinge;
    hinge.hingeKnown = true;
    hinge.hingeStart = bandPointAt(-16.0, 52.5);
    hinge.hingeEnd = bandPointAt(16.0, 52.5);
    return hinge;
}

vtkSmartPointer<vtkPolyData> bandWithCutHinge()
{
    return test::withoutTriangles(test::lidBand(), [](const std::array<double, 3>& c) {
        return c[0] > 0.0 && std::abs(c[1]) < 16.0 && std::abs(c[2] - 52.5) < 0.5;
    });
}

void expectTwoSidedPlan(vtkPolyData* mesh, const LidPreviewPlan& plan)
{
    ASSERT_TRUE(plan.ok) << plan.statusKey;
    EXPECT_EQ(plan.statusKey, "");
    EXPECT_EQ(plan.mesh, nullptr) << "the plan's reference to the working mesh is released";
    // Lock 1 on the right (+x) side, half way up the band beside the ear.
    EXPECT_GT(plan.seamPoint[0], 55.0);
    EXPECT_LT(std::abs(plan.seamPoint[1]), 3.0);
    EXPECT_NEAR(plan.seamPoint[2], 52.5, 2.5);
    EXPECT_LT(surfaceDistance(mesh, plan.seamPoint), 1e-6);
    // Lock 2 mirrored across the middle of the band, on the split plane and the surface.
    EXPECT_NEAR(plan.mirrorPoint[0], -plan.seamPoint[0], 1.0);
    EXPECT_NEAR(plan.mirrorPoint[2], plan.seamPoint[2], 1.0);
    EXPECT_NEAR(planeDistance(plan, plan.mirrorPoint), 0.0, 1e-9);
    EXPECT_LT(surfaceDistance(mesh, plan.mirrorPoint), 0.05);
    EXPECT_GT(plan.frame1.normal[0], 0.7);
    EXPECT_LT(plan.frame2.normal[0], -0.7);
    for (const LidLockFrame* frame : {&plan.frame1, &plan.frame2}) {
        EXPECT_LT(core::dot(frame->across, plan.seamNormal), -0.9) << "across points away to -seamNormal";
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(plan.frame1.origin[i] - 5.0 * plan.frame1.across[i], plan.seamPoint[i], 1e-9);
        EXPECT_NEAR(plan.frame2.origin[i] - 5.0 * plan.frame2.across[i], plan.mirrorPoint[i], 1e-9);
    }
    EXPECT_TRUE(plan.lock1.ok) << plan.lock1.statusKey;
    EXPECT_TRUE(plan.lock2.ok) << plan.lock2.statusKey;
    ASSERT_NE(plan.lock1.frameMesh, nullptr);
    ASSERT_NE(plan.lock2.frameMesh, nullptr);
    // The placed parts sit above their own side of the head.
    double bounds[6];
    plan.lock1.frameMesh->GetBounds(bounds);
    EXPECT_GT(bounds[0], plan.seamPoint[0] - 10.0);
    plan.lock2.frameMesh->GetBounds(bounds);
    EXPECT_LT(bounds[1], plan.mirrorPoint[0] + 10.0);
    EXPECT_FALSE(plan.seamAlreadyCut);
    for (const LidPolyline& piece : plan.seamPieces) {
        for (const LidPoint& p : piece) {
            ASSERT_NEAR(planeDistance(plan, p), 0.0, 1e-6);
        }
    }
}

} // namespace

TEST(LidPlan, PlacesLocksOnOppositeSidesAndSeamPiecesFromEdgeToEdge)
{
    const auto band = test::lidBand();
    LidPreviewPlan plan = lidPlanFor(band);
    computeLidPlan(plan);
    expectTwoSidedPlan(band, plan);
    EXPECT_NEAR(plan.seamNormal[1], 1.0, 1e-12);

    // One piece on each side, each from the ear arch (35) to the top edge (70).
    ASSERT_EQ(plan.seamPieces.size(), 2u);
    const auto rightPiece = std::find_if(plan.seamPieces.begin(), plan.seamPieces.end(),
                                         [](const LidPolyline& piece) { return piece.front()[0] > 0.0; });
    ASSERT_NE(rightPiece, plan.seamPieces.end());
    for (const LidPolyline& piece : plan.seamPieces) {
        EXPECT_NEAR(pieceMinZ(piece), 35.0, 1.0);
        EXPECT_NEAR(pieceMaxZ(piece), 70.0, 1.0);
    }
    // The seam-cut test's edge length comes from the piece through the seam point.
    EXPECT_NEAR(plan.minCutEdgeMm, std::clamp(0.6 * pieceLength(*rightPiece), 10.0, 25.0), 1e-9);
    EXPECT_GT(plan.minCutEdgeMm, 10.0);
    EXPECT_LT(plan.minCutEdgeMm, 25.0);
}

TEST(LidPlan, OffsetsMoveTheSeamPointAndTheTiltTurnsTheSplitPlane)
{
    const auto band = test::lidBand();
    LidPreviewPlan base = lidPlanFor(band);
    computeLidPlan(base);
    ASSERT_TRUE(base.ok) << base.statusKey;

    HsdLidAutoPreviewRequestedEvent raised;
    raised.verticalOffsetMm = 6.0;
    LidPreviewPlan up = lidPlanFor(band, raised);
    computeLidPlan(up);
    ASSERT_TRUE(up.ok) << up.statusKey;
    // The target rises by 6 mm; its closest point on the inward-sloping wall a little less.
    EXPECT_GT(up.seamPoint[2] - base.seamPoint[2], 4.0);
    EXPECT_LT(up.seamPoint[2] - base.seamPoint[2], 6.0 + 1e-9);

    HsdLidAutoPreviewRequestedEvent forward;
    forward.horizontalOffsetMm = 8.0;
    LidPreviewPlan ahead = lidPlanFor(band, forward);
    computeLidPlan(ahead);
    ASSERT_TRUE(ahead.ok) << ahead.statusKey;
    EXPECT_NEAR(ahead.seamPoint[1] - base.seamPoint[1], 8.0, 2.0);

    HsdLidAutoPreviewRequestedEvent tilted;
    tilted.angleDeg = 12.0;
    LidPreviewPlan tiltedPlan = lidPlanFor(band, tilted);
    computeLidPlan(tiltedPlan);
    expectTwoSidedPlan(band, tiltedPlan);
    const double a = 12.0 * kPlanTestPi / 180.0;
    EXPECT_NEAR(tiltedPlan.seamNormal[0], 0.0, 1e-12);
    EXPECT_NEAR(tiltedPlan.seamNormal[1], std::cos(a), 1e-12);
    EXPECT_NEAR(tiltedPlan.seamNormal[2], std::sin(a), 1e-12);
    EXPECT_EQ(tiltedPlan.seamPieces.size(), 2u);
}

TEST(LidPlan, ScanLikeBandStillGetsBothLocksAndItsSeam)
{
    // Noise, about 300 one-triangle holes, a ring of slivers and a second shell below.
    const auto scan = test::scanLikeLidBand();
    LidPreviewPlan plan = lidPlanFor(scan);
    computeLidPlan(plan);
    expectTwoSidedPlan(scan, plan);
    // Half way between the arch (35) and the top edge (70): the borders of the small holes
    // near the line are no edge (counting them put the seam 2 mm lower).
    EXPECT_NEAR(plan.seamPoint[2], 52.5, 1.0);
    ASSERT_FALSE(plan.seamPieces.empty());
    // Small holes split the section, but the joined pieces still cross the band on both sides.
    double rightLength = 0.0;
    double leftLength = 0.0;
    for (const LidPolyline& piece : plan.seamPieces) {
        (piece.front()[0] > 0.0 ? rightLength : leftLength) += pieceLength(piece);
    }
    EXPECT_GT(rightLength, 30.0);
    EXPECT_GT(leftLength, 30.0);
}

namespace {

// The scan-like infant head cut as the crop step leaves it: a band up to 70 mm whose bottom edge
// runs at 0 mm and arches to 30 mm over the ears (x = +-62.5, y = 0).
vtkSmartPointer<vtkPolyData> scanLikeInfantBand(unsigned seed)
{
    const auto head = test::scanLikeInfantHead(250, 400, seed);
    const auto outside = [](const std::array<double, 3>& c) {
        const double theta = std::atan2(c[1], c[0]);
        const auto arch = [](double d) { return std::exp(-d * d / (2.0 * 0.3 * 0.3)); };
        const double bottom = 30.0 * (arch(std::remainder(theta, 2.0 * kPlanTestPi)) +
                                      arch(std::remainder(theta - kPlanTestPi, 2.0 * kPlanTestPi)));
        return c[2] > 70.0 || c[2] < bottom;
    };
    auto compact = vtkSmartPointer<vtkCleanPolyData>::New();
    compact->SetInputData(test::withoutTriangles(head, outside));
    compact->PointMergingOff();
    compact->Update();
    auto band = vtkSmartPointer<vtkPolyData>::New();
    band->DeepCopy(compact->GetOutput());
    return band;
}

// The highest point of the surface under the frame plate's outline, in the lock's own heights
// (the preview's 3 mm wall above it), found from the band's corners by the test itself.
double highestCornerUnderFramePlate(vtkPolyData* band, const LidLockFrame& frame)
{
    double highest = -1e30;
    for (vtkIdType i = 0; i < band->GetNumberOfPoints(); ++i) {
        LidPoint p;
        band->GetPoint(i, p.data());
        const LidPoint d = p - frame.origin;
        const double u = core::dot(d, frame.along);
        const double v = core::dot(d, frame.across);
        const double w = core::dot(d, frame.normal);
        if (std::abs(w) < 25.0 && roundedRectDistance(kLidFramePlateShape, u, v) <= 0.0) {
            highest = std::max(highest, w + 3.0);
        }
    }
    return highest;
}

} // namespace

TEST(LidPlan, AScanLikeInfantHeadTakesBothLocksOnItsNoisySurface)
{
    // 125 x 150 mm, right back flattened by up to 8 mm, 0.3 mm of noise on 1 mm triangles: the
    // noise tilted each lock frame by some degrees, which read as more than 4 mm of fill.
    struct Case {
        unsigned seed;
        double verticalMm;
        double horizontalMm;
    };
    for (const Case& c :
         {Case{78, 0.0, 0.0}, Case{78, -10.0, 0.0}, Case{78, 0.0, 10.0}, Case{5, 0.0, 0.0}, Case{5, -10.0, -10.0}}) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", vertical " << c.verticalMm << " mm, horizontal "
                                        << c.horizontalMm << " mm");
        const auto band = scanLikeInfantBand(c.seed);
        HsdLidAutoPreviewRequestedEvent request;
        request.verticalOffsetMm = c.verticalMm;
        request.horizontalOffsetMm = c.horizontalMm;
        LidPreviewPlan plan = lidPlanFor(band, request);
        computeLidPlan(plan);
        ASSERT_TRUE(plan.ok) << plan.statusKey << ": fills " << plan.lock1.maxFillMm << " and " << plan.lock2.maxFillMm
                             << " mm";
        EXPECT_FALSE(plan.seamPieces.empty());
        for (const LidLockResult* lock : {&plan.lock1, &plan.lock2}) {
            ASSERT_NE(appendLidParts(*lock), nullptr);
        }
        // The frame still rests on the surface as scanned: no corner of it reaches above the
        // plate's bottom (the grid's rays fall between corners, hence the 0.15 mm).
        EXPECT_LE(highestCornerUnderFramePlate(band, plan.frame1), plan.lock1.liftMm + 0.15);
        EXPECT_LE(highestCornerUnderFramePlate(band, plan.frame2), plan.lock2.liftMm + 0.15);
        EXPECT_GT(highestCornerUnderFramePlate(band, plan.frame1), plan.lock1.liftMm - 1.0);
    }
}

TEST(LidPlan, SeamPiecesStopShortOfACutHinge)
{
    const auto cut = bandWithCutHinge();
    ASSERT_TRUE(isHingeCut(cut, rightEarHinge()));
    ASSERT_FALSE(isHingeCut(test::lidBand(), rightEarHinge())) << "known but not cut";
    LidHingeState unknown = rightEarHinge();
    unknown.hingeKnown = false;
    EXPECT_FALSE(isHingeCut(cut, unknown));

    struct Case {
        double clearance;
        std::size_t pieces;
    };
    // 10 mm: pieces of at least 30 mm; 20 mm: at least 40 mm, but the left piece (about 36 mm)
    // stays because both its ends lie on the border.
    for (const Case& c : {Case{10.0, 1}, Case{20.0, 1}}) {
        SCOPED_TRACE(c.clearance);
        HsdLidAutoPreviewRequestedEvent request;
        request.hingeClearanceMm = c.clearance;
        LidPreviewPlan plan = lidPlanFor(cut, request);
        plan.hinge = rightEarHinge();
        computeLidPlan(plan);
        ASSERT_TRUE(plan.ok) << plan.statusKey;
        ASSERT_EQ(plan.seamPieces.size(), c.pieces);
        for (const LidPolyline& piece : plan.seamPieces) {
            EXPECT_LT(piece.front()[0], 0.0) << "the short runs beside the hinge are dropped";
            for (const LidPoint& p : piece) {
                ASSERT_GE(distanceToHingeSegment(plan.hinge, p), c.clearance);
            }
        }
    }

    // A hinge that is known but not cut does not split the seam.
    LidPreviewPlan uncut = lidPlanFor(test::lidBand());
    uncut.hinge = rightEarHinge();
    computeLidPlan(uncut);
    ASSERT_TRUE(uncut.ok) << uncut.statusKey;
    ASSERT_EQ(uncut.seamPieces.size(), 2u);
    double closest = 1e30;
    for (const LidPolyline& piece : uncut.seamPieces) {
        for (const LidPoint& p : piece) {
            closest = std::min(closest, distanceToHingeSegment(uncut.hinge, p));
        }
    }
    EXPECT_LT(closest, 2.0);

    // A clearance that swallows the whole section leaves no band to cut.
    HsdLidAutoPreviewRequestedEvent wide;
    wide.hingeClearanceMm = 200.0;
    LidPreviewPlan none = lidPlanFor(cut, wide);
    none.hinge = rightEarHinge();
    computeLidPlan(none);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.statusKey, "hsd_lid_status_seam_no_band");
}

TEST(LidPlan, RecognisesASeamThatIsAlreadyCut)
{
    test::LidBandShape tall;
    tall.topZ = 90.0;
    tall.around = 1000;
    const auto band = test::lidBand(tall);
    // A split 2.4 mm wide through the right side below the seam point, from z 40 to 55.
    const auto split = test::withoutTriangles(band, [](const std::array<double, 3>& c) {
        return c[0] > 0.0 && std::abs(c[1]) < 1.2 && c[2] > 40.0 && c[2] < 55.0;
    });
    HsdLidAutoPreviewRequestedEvent request;
    request.verticalOffsetMm = 8.0;
    request.cutWidthMm = 4.0;

    LidPreviewPlan plan = lidPlanFor(split, request);
    plan.minCutEdgeMm = 10.0;
    computeLidPlan(plan);
    ASSERT_TRUE(plan.ok) << plan.statusKey;
    EXPECT_TRUE(plan.seamAlreadyCut);
    EXPECT_TRUE(plan.seamPieces.empty());
    EXPECT_EQ(plan.minCutEdgeMm, 10.0);
    EXPECT_TRUE(plan.lock1.ok);
    EXPECT_TRUE(plan.lock2.ok);

    // The split is only 15 mm long on each side: with the default 25 mm it does not count.
    LidPreviewPlan strict = lidPlanFor(split, request);
    computeLidPlan(strict);
    ASSERT_TRUE(strict.ok) << strict.statusKey;
    EXPECT_FALSE(strict.seamAlreadyCut);
    EXPECT_FALSE(strict.seamPieces.empty());

    LidPreviewPlan whole = lidPlanFor(band, request);
    whole.minCutEdgeMm = 10.0;
    computeLidPlan(whole);
    ASSERT_TRUE(whole.ok) << whole.statusKey;
    EXPECT_FALSE(whole.seamAlreadyCut);
}

TEST(LidPlan, RefusalsCarryTheirStatusKeys)
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(80.0);
    sphere->SetThetaResolution(40);
    sphere->SetPhiResolution(40);
    sphere->Update();
    HsdLidAutoPreviewRequestedEvent overTheTop;
    overTheTop.verticalOffsetMm = 25.0; // the seam point lands on the top edge
    HsdLidAutoPreviewRequestedEvent offTheBand;
    offTheBand.horizontalOffsetMm = 400.0; // both line ends fall on the band's last section point

    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        HsdLidAutoPreviewRequestedEvent request;
        const char* key;
    };
    const Case table[] = {
        {"no mesh", nullptr, {}, "hsd_lid_status_auto_line_failed"},
        {"line shifted off the band", test::lidBand(), offTheBand, "hsd_lid_status_auto_line_failed"},
        {"closed, not cropped to a band", sphere->GetOutput(), {}, "hsd_hinge_status_auto_need_band"},
        {"lock over the top edge", test::lidBand(), overTheTop, "hsd_lid_status_lock_off_edge"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        LidPreviewPlan plan = lidPlanFor(c.mesh, c.request);
        computeLidPlan(plan);
        EXPECT_FALSE(plan.ok);
        EXPECT_EQ(plan.statusKey, c.key);
        EXPECT_TRUE(plan.seamPieces.empty());
    }
}

TEST(LidPlan, SectionLinesJoinEndsCloserThanThreeQuartersOfAMillimetre)
{
    for (double gap : {0.7, 0.8}) {
        SCOPED_TRACE(gap);
        // Two strips along y, the second starting gap mm after the first ends; the plane x = 5.1
        // crosses both.
        auto append = vtkSmartPointer<vtkAppendPolyData>::New();
        append->AddInputData(test::flatLidSheet(0.0, 10.0, 0.0, 10.0, 0.5));
        append->AddInputData(test::flatLidSheet(0.0, 10.0, 10.0 + gap, 20.0, 0.5));
        append->Update();
        const auto lines = planeSectionLines(append->GetOutput(), {5.1, 0.0, 0.0}, {1.0, 0.0, 0.0});
        if (gap < 0.75) {
            ASSERT_EQ(lines.size(), 1u);
            const LidPolyline& line = lines.front();
            const double first = line.front()[1];
            const double last = line.back()[1];
            EXPECT_NEAR(std::min(first, last), 0.0, 1e-9);
            EXPECT_NEAR(std::max(first, last), 20.0, 1e-9);
            // Joined in order: the points run one way only.
            for (std::size_t i = 1; i < line.size(); ++i) {
                ASSERT_GT((line[i][1] - line[i - 1][1]) * (last - first), 0.0) << i;
            }
        } else {
            EXPECT_EQ(lines.size(), 2u);
        }
    }
    EXPECT_TRUE(planeSectionLines(vtkSmartPointer<vtkPolyData>::New(), {0, 0, 0}, {1, 0, 0}).empty());
}

TEST(LidPlan, ShortSeamPiecesSurviveOnlyFromBorderToBorder)
{
    struct Case {
        const char* name;
        double stripWidth; // the strip spans y 0..stripWidth; the line crosses it at x = 2
        double lineEnd; // the line runs from y = 0 to here
        std::size_t pieces;
    };
    const Case table[] = {
        {"4 mm from border to border", 4.0, 4.0, 1},
        {"4 mm ending inside the strip", 8.0, 4.0, 0},
        {"2.5 mm from border to border is too short", 2.5, 2.5, 0},
        {"30 mm inside the strip is long enough", 40.0, 30.0, 1},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const auto strip = test::flatLidSheet(0.0, 10.0, 0.0, c.stripWidth, 0.25);
        LidPolyline line;
        for (int i = 0; i <= 20; ++i) {
            line.push_back({2.0, c.lineEnd * i / 20.0, 0.0});
        }
        const auto pieces = seamBandPieces(
            strip, {line}, [](const LidPoint&) { return false; }, 30.0);
        EXPECT_EQ(pieces.size(), c.pieces);
    }

    // Excluded points split a line; each run is judged alone.
    const auto strip = test::flatLidSheet(0.0, 10.0, 0.0, 100.0, 1.0);
    LidPolyline line;
    for (int i = 0; i <= 100; ++i) {
        line.push_back({5.0, static_cast<double>(i), 0.0});
    }
    const auto pieces = seamBandPieces(
        strip, {line}, [](const LidPoint& p) { return p[1] > 40.0 && p[1] < 50.0; }, 30.0);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_NEAR(pieces[0].back()[1], 40.0, 1e-12);
    EXPECT_NEAR(pieces[1].front()[1], 50.0, 1e-12);
}

TEST(LidPlan, SeamCutTestNeedsOpenEdgesOnBothSidesOfThePlane)
{
    // A sheet with a slit 0.8 mm wide along x from -20 to 20.
    const auto slit =
        test::withoutTriangles(test::flatLidSheet(-30.0, 30.0, -10.0, 10.0, 0.4), [](const std::array<double, 3>& c) {
            return std::abs(c[1]) < 0.4 && std::abs(c[0]) < 20.0;
        });
    const double s = std::sqrt(0.5);
    struct Case {
        const char* name;
        LidPoint point;
        LidPoint normal;
        double minLength;
        bool cut;
    };
    const Case table[] = {
        {"along the slit", {0, 0, 0}, {0, 1, 0}, 25.0, true},
        {"slit shorter than required", {0, 0, 0}, {0, 1, 0}, 45.0, false},
        {"tilted plane through the slit", {0, 0, 0}, {0, s, s}, 25.0, true},
        {"plane across the slit", {0, 0, 0}, {1, 0, 0}, 25.0, false},
        {"slit beside the plane only", {0, 0.9, 0}, {0, 1, 0}, 25.0, false},
        {"far from the point", {0, 0, 80}, {0, 1, 0}, 25.0, false},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSeamCut(slit, c.point, c.normal, 1.4, c.minLength), c.cut);
    }
    EXPECT_FALSE(isSeamCut(nullptr, {0, 0, 0}, {0, 1, 0}, 1.4, 25.0));
}

TEST(LidPlan, DistanceToTheHingeSegmentClampsToItsEnds)
{
    LidHingeState hinge;
    hinge.hingeKnown = true;
    hinge.hingeStart = {0.0, 0.0, 0.0};
    hinge.hingeEnd = {10.0, 0.0, 0.0};
    EXPECT_DOUBLE_EQ(distanceToHingeSegment(hinge, {5.0, 3.0, 4.0}), 5.0);
    EXPECT_DOUBLE_EQ(distanceToHingeSegment(hinge, {-3.0, 4.0, 0.0}), 5.0);
    EXPECT_DOUBLE_EQ(distanceToHingeSegment(hinge, {13.0, 0.0, 4.0}), 5.0);
    hinge.hingeEnd = hinge.hingeStart;
    EXPECT_DOUBLE_EQ(distanceToHingeSegment(hinge, {3.0, 4.0, 0.0}), 5.0);
}

TEST(LidPlan, OpenEdgesOutsideTheLockBoxesAreFound)
{
    const auto sheet = test::flatLidSheet(0.0, 10.0, 0.0, 10.0);
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->Update();
    struct Case {
        const char* name;
        vtkPolyData* mesh;
        std::vector<LidBox> boxes;
        bool outside;
    };
    const Case table[] = {
        {"null mesh", nullptr, {}, false},
        {"closed surface", sphere->GetOutput(), {}, false},
        {"no boxes", sheet, {}, true},
        {"one box over everything, bounds inclusive", sheet, {{0, 10, 0, 10, 0, 0}}, false},
        {"half covered", sheet, {{0, 5, 0, 10, -1, 1}}, true},
        {"two boxes together cover it", sheet, {{0, 5, 0, 10, -1, 1}, {5, 10, 0, 10, -1, 1}}, false},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hasBoundaryOutsideBoxes(c.mesh, c.boxes), c.outside);
    }
}

// Vents cut into the solid wall before the lid: a lock whose plate would lie over a vent slides
// along the seam, in its plane, to where the wall carries it (as the volume step fits it there);
// the other lock stays where it was planned. Vents all along the seam within reach refuse the
// plan with their own reason.
TEST(LidPlan, ALockOverAVentSlidesAlongTheSeamToWhereTheWallCarriesIt)
{
    const auto band = test::lidBand();
    LidPreviewPlan planned = lidPlanFor(band);
    computeLidPlan(planned);
    ASSERT_TRUE(planned.ok) << planned.statusKey;
    const LidPoint vent = planned.frame1.origin;
    const auto vented = test::withoutTriangles(band, [&vent](const std::array<double, 3>& c) {
        return core::distance(LidPoint{c[0], c[1], c[2]}, vent) < 9.0;
    });

    LidPreviewPlan plan = lidPlanFor(band);
    plan.wall = vented;
    computeLidPlan(plan);
    ASSERT_TRUE(plan.ok) << plan.statusKey;
    EXPECT_EQ(plan.wall, nullptr) << "the plan's wall is released";
    const double slid = core::distance(plan.seamPoint, planned.seamPoint);
    EXPECT_GE(slid, 4.0 - 1e-6);
    EXPECT_LE(slid, 32.0 + 1.0);
    EXPECT_NEAR(core::dot(plan.seamPoint - planned.seamPoint, planned.seamNormal), 0.0, 1e-6)
        << "the seam stays in its plane";
    EXPECT_LT(surfaceDistance(band, plan.seamPoint), 0.05);
    EXPECT_LT(core::distance(plan.mirrorPoint, planned.mirrorPoint), 1e-6) << "the other lock has wall under it";
    vtkNew<vtkStaticCellLocator> onWall;
    onWall->SetDataSet(vented);
    onWall->BuildLocator();
    EXPECT_FALSE(buildLidLocks(planned.frame1, vented, onWall, 0.0).ok) << "the vent lies under the planned plate";
    EXPECT_TRUE(buildLidLocks(plan.frame1, vented, onWall, 0.0).ok);
    EXPECT_TRUE(buildLidLocks(plan.frame2, vented, onWall, 0.0).ok);
    EXPECT_GT(plan.seamPieces.size(), 0u);

    // A slot of vents along the whole right side of the seam.
    const auto slotted = test::withoutTriangles(band, [&planned](const std::array<double, 3>& c) {
        return c[0] > 0.0 &&
               std::abs(core::dot(LidPoint{c[0], c[1], c[2]} - planned.seamPoint, planned.seamNormal)) < 8.0;
    });
    LidPreviewPlan refused = lidPlanFor(band);
    refused.wall = slotted;
    computeLidPlan(refused);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.statusKey, "hsd_lid_status_lock_over_vent");
}
