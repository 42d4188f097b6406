#include "core/i18n/Lang.h"
#include "geometry/head/CranialIndices.h"
#include "geometry/head/HeadSliceGeometry.h"
#include "geometry/head/MaxCircumferenceScan.h"
#include "geometry/head/SliceContourMetrics.h"
#include "geometry/head/TrigonocephalyMetrics.h"
#include "mesh/geom/TriangleSoup.h"
#include "support/ScanLikeInfantHead.h"
#include "support/TestEnvironment.h"
#include "tools/head/HeadTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace fendral;
using namespace fendral::geometry::head;

namespace {

TEST(HeadSliceContour, SpherePerimetersFollowTheCircleAtEachHeight)
{
    const double r = 80.0;
    auto mesh = test::makeBall(r);
    for (double z : {-60.0, -25.0, 0.0, 12.5, 41.0, 70.0}) {
        const SliceContourMetrics m = measureSliceContour(mesh, z + r, -r);
        ASSERT_TRUE(m.valid) << z;
        const double expected = 2.0 * kPi * std::sqrt(r * r - z * z);
        EXPECT_NEAR(m.perimeter, expected, expected * 2e-3) << "z " << z;
        EXPECT_NEAR(m.cutZ, z, 1e-9);
        EXPECT_NEAR(m.apWidth, m.mlWidth, expected * 1e-3);
    }
}

TEST(HeadSliceContour, EllipsoidWidestSliceGivesItsAxesAndIndices)
{
    auto mesh = test::makeEllipsoid({});
    const MaxCircumferenceScanResult widest = scanMaxCircumference(mesh);
    ASSERT_TRUE(widest.found);
    EXPECT_NEAR(widest.slice.cutZ, 0.0, 0.51);
    EXPECT_NEAR(widest.slice.apWidth, 140.0, 0.05);
    EXPECT_NEAR(widest.slice.mlWidth, 120.0, 0.05);
    const double ci = cephalicIndex(widest.slice.mlWidth, widest.slice.apWidth);
    EXPECT_NEAR(ci, 85.714, 0.05);
    EXPECT_EQ(cephalicIndexClass(ci), 1);
    const AsymmetryMetrics asym = asymmetryOfSlice(widest.slice);
    ASSERT_TRUE(asym.valid);
    EXPECT_NEAR(asym.cva, 0.0, 0.02);
    EXPECT_NEAR(asym.cvai, 0.0, 0.02);
    // The widest slice is the one through the middle of the ellipsoid.
    EXPECT_EQ(widest.height, static_cast<int>(std::lround(-widest.slice.baseZ)));
}

TEST(HeadSliceContour, RotatedEllipsoidDiagonalsMatchTheClosedForm)
{
    // For an ellipse with semi-axes a (x) and b (y) turned by alpha, the chord through its
    // centre at angle t has length 2 / sqrt(cos^2(t - alpha) / a^2 + sin^2(t - alpha) / b^2).
    // D1 is that chord at 60 degrees, D2 at 120 degrees; CVA = |D1 - D2|,
    // CVAI = CVA / min(D1, D2) x 100.
    test::EllipsoidShape shape;
    shape.rotationDeg = 10.0;
    auto mesh = test::makeEllipsoid(shape);
    const double d1 = 2.0 * test::ellipseHalfChord(60.0, 70.0, 10.0, 60.0);
    const double d2 = 2.0 * test::ellipseHalfChord(60.0, 70.0, 10.0, 120.0);
    const double cva = std::abs(d1 - d2);
    const double cvai = cva / std::min(d1, d2) * 100.0;
    ASSERT_GT(cva, 3.0); // the rotation makes a real asymmetry

    const AsymmetryMetrics asym = computeAsymmetryMetrics(mesh);
    ASSERT_TRUE(asym.valid);
    EXPECT_NEAR(asym.diagonal1, d1, 0.05);
    EXPECT_NEAR(asym.diagonal2, d2, 0.05);
    EXPECT_NEAR(asym.cva, cva, 0.08);
    EXPECT_NEAR(asym.cvai, cvai, 0.06);
    // Turned anticlockwise, the long axis points at 100 degrees, nearer the 120-degree diagonal.
    EXPECT_GT(asym.diagonal2, asym.diagonal1);
}

TEST(HeadSliceContour, TheDiagonalTipsNameTheDiagonalEachValueMeasures)
{
    // +x is the head's right and +y its front: a head longest from its right front to its
    // left back has its long axis at 60 degrees, so D1 is the longer diagonal.
    test::coreApp();
    test::EllipsoidShape shape;
    shape.rotationDeg = -30.0;
    const AsymmetryMetrics asym = computeAsymmetryMetrics(test::makeEllipsoid(shape));
    ASSERT_TRUE(asym.valid);
    EXPECT_NEAR(asym.diagonal1, 2.0 * shape.b, 0.3);
    EXPECT_GT(asym.diagonal1, asym.diagonal2 + 10.0);

    const struct {
        const char* language;
        const char* rightFront;
        const char* leftFront;
    } cases[] = {{"en", "Right-front", "Left-front"},
                 {"it", "anteriore destra", "anteriore sinistra"},
                 {"tr", "Sağ ön", "Sol ön"}};
    for (const auto& c : cases) {
        core::Lang::setPublishedLanguage(QString::fromLatin1(c.language));
        const QString d1 = core::Lang::s("hs_tip_d1");
        const QString d2 = core::Lang::s("hs_tip_d2");
        EXPECT_TRUE(d1.contains(QString::fromUtf8(c.rightFront))) << c.language << " " << d1.toStdString();
        EXPECT_FALSE(d1.contains(QString::fromUtf8(c.leftFront))) << c.language << " " << d1.toStdString();
        EXPECT_TRUE(d2.contains(QString::fromUtf8(c.leftFront))) << c.language << " " << d2.toStdString();
        EXPECT_FALSE(d2.contains(QString::fromUtf8(c.rightFront))) << c.language << " " << d2.toStdString();
    }
    core::Lang::clearPublishedLanguage();
}

TEST(HeadSliceContour, NoisyScanWithHolesStillMeasuresTheHead)
{
    test::EllipsoidShape shape;
    shape.noiseMm = 0.15;
    shape.holeShare = 0.01;
    shape.seed = 11;
    auto mesh = test::makeEllipsoid(shape);
    const SliceContourMetrics m = measureSliceContour(mesh, 0.0, 0.0);
    ASSERT_TRUE(m.valid);
    // Ellipse perimeter by Ramanujan's approximation.
    const double a = 70.0;
    const double b = 60.0;
    const double h = (a - b) * (a - b) / ((a + b) * (a + b));
    const double perimeter = kPi * (a + b) * (1.0 + 3.0 * h / (10.0 + std::sqrt(4.0 - 3.0 * h)));
    EXPECT_NEAR(m.perimeter, perimeter, perimeter * 0.01);
    EXPECT_NEAR(m.apWidth, 140.0, 0.8);
    EXPECT_NEAR(m.mlWidth, 120.0, 0.8);

    const MaxCircumferenceScanResult widest = scanMaxCircumference(mesh);
    ASSERT_TRUE(widest.found);
    EXPECT_NEAR(widest.slice.cutZ, 0.0, 6.0);
    EXPECT_NEAR(widest.slice.apWidth, 140.0, 1.0);

    // Rougher noise tangles the cuts near the flat top and bottom into long loops; the scan
    // must still settle on the middle of the head.
    shape.noiseMm = 0.4;
    const MaxCircumferenceScanResult rough = scanMaxCircumference(test::makeEllipsoid(shape));
    ASSERT_TRUE(rough.found);
    EXPECT_NEAR(rough.slice.cutZ, 0.0, 8.0);
    EXPECT_NEAR(rough.slice.apWidth, 140.0, 1.5);
    EXPECT_NEAR(rough.slice.mlWidth, 120.0, 1.5);
}

// A head tilted back in its frame (a nasion marked above the ears) lifts the back of its open
// neck rim toward the widest level; a cut through the rim was closed with a straight bridge
// across the opening and taken for the widest slice. Scanner holes, however many, are no rim.
TEST(HeadSliceContour, TheWidestSliceLiesAboveTheOpenRim)
{
    const int rings = 120;
    const int segments = 300;
    const vtkSmartPointer<vtkPolyData> head = test::scanLikeInfantHead(rings, segments, 7u);
    const double tilt = 15.0 * kPi / 180.0;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        const double* p = head->GetPoint(i);
        const double y = std::cos(tilt) * p[1] - std::sin(tilt) * p[2];
        const double z = std::sin(tilt) * p[1] + std::cos(tilt) * p[2];
        head->GetPoints()->SetPoint(i, p[0], y, z);
    }
    // The last row of points is the rim.
    double rimTop = -std::numeric_limits<double>::infinity();
    for (vtkIdType i = 1 + static_cast<vtkIdType>(rings - 1) * segments; i < head->GetNumberOfPoints(); ++i) {
        rimTop = std::max(rimTop, head->GetPoint(i)[2]);
    }
    EXPECT_DOUBLE_EQ(openRimTopZ(mesh::triangleSoupOf(head)), rimTop);
    const MaxCircumferenceScanResult widest = scanMaxCircumference(head);
    ASSERT_TRUE(widest.found);
    EXPECT_GT(widest.slice.cutZ, rimTop);
    EXPECT_LT(widest.slice.cutZ, rimTop + 8.0) << "the head is widest low, just above the rim";

    test::EllipsoidShape shape;
    shape.holeShare = 0.01;
    shape.seed = 11;
    EXPECT_EQ(openRimTopZ(mesh::triangleSoupOf(test::makeEllipsoid(shape))), -std::numeric_limits<double>::infinity())
        << "scanner holes";
    shape.holeShare = 0.0;
    EXPECT_EQ(openRimTopZ(mesh::triangleSoupOf(test::makeEllipsoid(shape))), -std::numeric_limits<double>::infinity())
        << "a closed head";
}

// A 100 x 60 rectangle (x from -50 to 50, y from -30 to 30) with a V notch 20 deep cut into
// its +y side at x = 0, traced clockwise so no orientation is assumed. The widths are the
// farthest crossings on either side, so the notch shortens the AP line through the centre, and
// the tape bridges it: the perimeter is the rectangle's.
Loop2 notchedRectangle()
{
    return {{-50, 30}, {-10, 30}, {0, 10}, {10, 30}, {50, 30}, {50, -30}, {-50, -30}};
}

TEST(HeadSliceContour, ChordsAndTapeOfANotchedOutlineHaveTheirExactLengths)
{
    const Loop2 loop = notchedRectangle();
    // Through (0, 0): along +x the sides at +-50; along +y the notch's tip at 10 and the
    // bottom at -30; at 45 degrees the top edge at (30, 30) and (-30, -30).
    const std::vector<Chord> chords = chordsThrough(loop, {0.0, 0.0}, {0.0, 90.0, 45.0, 180.0});
    ASSERT_EQ(chords.size(), 4u);
    EXPECT_TRUE(chords[0].found);
    EXPECT_NEAR(chords[0].length, 100.0, 1e-9);
    EXPECT_NEAR(chords[0].from[0], -50.0, 1e-9);
    EXPECT_NEAR(chords[0].to[0], 50.0, 1e-9);
    EXPECT_NEAR(chords[1].length, 40.0, 1e-9);
    EXPECT_NEAR(chords[1].to[1], 10.0, 1e-9);
    EXPECT_NEAR(chords[1].from[1], -30.0, 1e-9);
    EXPECT_NEAR(chords[2].length, 60.0 * std::sqrt(2.0), 1e-9);
    // The opposite direction gives the same chord with its ends swapped.
    EXPECT_NEAR(chords[3].length, 100.0, 1e-9);
    EXPECT_NEAR(chords[3].to[0], -50.0, 1e-9);

    // Off centre: the vertical line at x = 5 leaves through the notch's flank at y = 20.
    const Chord flank = chordsThrough(loop, {5.0, 0.0}, {90.0})[0];
    EXPECT_NEAR(flank.length, 50.0, 1e-9);
    // A point outside meets the outline on one side only: no chord.
    const Chord outside = chordsThrough(loop, {80.0, 0.0}, {0.0})[0];
    EXPECT_FALSE(outside.found);
    EXPECT_EQ(outside.length, 0.0);
    EXPECT_TRUE(chordsThrough({}, {0.0, 0.0}, {0.0}).front().length == 0.0);

    const SliceContourMetrics m = metricsOfContour(loop, 0.0, 5.0);
    ASSERT_TRUE(m.valid);
    EXPECT_NEAR(m.perimeter, 320.0, 1e-9);
    EXPECT_NEAR(m.mlWidth, 100.0, 1e-9);
    // The area centre lies below the middle (the notch takes area from the top), so the AP
    // line through it runs from the bottom edge to the notch's tip.
    EXPECT_LT(m.centerY, 0.0);
    EXPECT_NEAR(m.apWidth, 40.0, 1e-9);
}

TEST(HeadSliceContour, InvalidInputsGiveInvalidRecords)
{
    EXPECT_FALSE(measureSliceContour(vtkSmartPointer<vtkPolyData>{}, 10.0).valid);
    EXPECT_FALSE(measureSliceContour(vtkSmartPointer<vtkPolyData>::New(), 10.0).valid);
    EXPECT_FALSE(scanMaxCircumference(vtkSmartPointer<vtkPolyData>::New()).found);
    EXPECT_FALSE(scanMaxCircumferenceCached(vtkSmartPointer<vtkPolyData>{}).found);
    // A cut above the top is held at the top, where nothing is left to measure.
    auto mesh = test::makeBall(50.0);
    const SliceContourMetrics above = measureSliceContour(mesh, 500.0, 0.0);
    EXPECT_FALSE(above.valid);
    EXPECT_NEAR(above.cutZ, 50.0, 1e-9);
    // A negative height counts as 0.
    EXPECT_NEAR(measureSliceContour(mesh, -5.0, 0.0).cutZ, 0.0, 1e-12);
}

TEST(HeadSliceContour, AutomaticBaseIsTheLowPercentileOfHeights)
{
    EXPECT_EQ(quantile({}, 0.5), 0.0);
    EXPECT_EQ(quantile({4.0, 1.0, 3.0, 2.0}, 0.5), 3.0); // upper median
    EXPECT_EQ(quantile({4.0, 1.0, 3.0, 2.0}, -1.0), 1.0);
    EXPECT_EQ(quantile({4.0, 1.0, 3.0, 2.0}, 7.0), 4.0);
    auto mesh = test::makeBall(50.0);
    const SliceContourMetrics m = measureSliceContour(mesh, 10.0);
    const mesh::TriangleSoup soup = mesh::triangleSoupOf(mesh);
    EXPECT_NEAR(m.baseZ, heightQuantile(soup, 0.01), 1e-12);
    EXPECT_GT(m.baseZ, -50.0);
    EXPECT_NEAR(m.cutZ, m.baseZ + 10.0, 1e-9);
}

TEST(HeadSliceContour, CachesServeUnchangedMeshesAndNoticeChanges)
{
    auto mesh = test::makeBall(60.0);
    const SliceContourMetrics first = measureSliceContourCached(mesh, 0);
    const SliceContourMetrics again = measureSliceContourCached(mesh, 0);
    EXPECT_DOUBLE_EQ(first.perimeter, again.perimeter);
    const MaxCircumferenceScanResult scan = scanMaxCircumferenceCached(mesh);
    ASSERT_TRUE(scan.found);

    // Scale the mesh in place: the modification time changes, so both caches measure anew.
    vtkPoints* points = mesh->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, 0.5 * p[0], 0.5 * p[1], 0.5 * p[2]);
    }
    points->Modified();
    mesh->Modified();
    EXPECT_NEAR(measureSliceContourCached(mesh, 0).perimeter, 0.5 * first.perimeter, 1e-6);
    EXPECT_NEAR(scanMaxCircumferenceCached(mesh).slice.perimeter, 0.5 * scan.slice.perimeter, 0.5);

    // A stored result is served for its mesh and time; one that found nothing is ignored.
    auto other = test::makeBall(40.0);
    MaxCircumferenceScanResult planted;
    planted.found = true;
    planted.height = 123;
    storeMaxCircumferenceResult(other, other->GetMTime(), planted);
    EXPECT_EQ(scanMaxCircumferenceCached(other).height, 123);
    auto third = test::makeBall(30.0);
    storeMaxCircumferenceResult(third, third->GetMTime(), MaxCircumferenceScanResult{});
    EXPECT_TRUE(scanMaxCircumferenceCached(third).found);
}

TEST(HeadSliceContour, BackgroundScannerDeliversTheScanOfThatMesh)
{
    auto mesh = test::makeEllipsoid({});
    AutoMaxSliceScanner& scanner = AutoMaxSliceScanner::instance();
    EXPECT_FALSE(scanner.waitForResult(nullptr, 0).found);
    ASSERT_TRUE(scanner.start(mesh));
    EXPECT_FALSE(scanner.start(mesh)); // already running or done for this mesh and time
    const MaxCircumferenceScanResult result = scanner.waitForResult(mesh, 60000);
    ASSERT_TRUE(result.found);
    EXPECT_FALSE(scanner.isScanningMesh(mesh));
    EXPECT_FALSE(scanner.busy());
    EXPECT_NEAR(result.slice.apWidth, 140.0, 0.05);
    EXPECT_TRUE(scanner.lastError().empty());
    auto other = test::makeBall(30.0);
    EXPECT_FALSE(scanner.waitForResult(other, 0).found);
    mesh->Modified();
    EXPECT_FALSE(scanner.waitForResult(mesh, 0).found); // changed since the scan
}

TEST(HeadSliceContour, ScanThatThrowsEndsNotFoundAndLeavesTheScannerFree)
{
    auto mesh = test::makeEllipsoid({});
    int calls = 0;
    AutoMaxSliceScanner scanner([&calls](const mesh::TriangleSoup& soup) {
        if (++calls == 1)
            throw std::runtime_error("contour walk failed");
        return scanMaxCircumference(soup);
    });
    ASSERT_TRUE(scanner.start(mesh));
    EXPECT_FALSE(scanner.waitForResult(mesh, 60000).found);
    EXPECT_FALSE(scanner.busy());
    EXPECT_FALSE(scanner.isScanningMesh(mesh));
    EXPECT_EQ(scanner.lastError(), "contour walk failed");

    // The failed scan is not remembered as done: the same mesh can be scanned again.
    ASSERT_TRUE(scanner.start(mesh));
    const MaxCircumferenceScanResult result = scanner.waitForResult(mesh, 60000);
    ASSERT_TRUE(result.found);
    EXPECT_NEAR(result.slice.apWidth, 140.0, 0.05);
    EXPECT_TRUE(scanner.lastError().empty());
    EXPECT_FALSE(scanner.busy());
    EXPECT_EQ(calls, 2);

    AutoMaxSliceScanner throwsAnything([](const mesh::TriangleSoup&) -> MaxCircumferenceScanResult { throw 42; });
    ASSERT_TRUE(throwsAnything.start(mesh));
    EXPECT_FALSE(throwsAnything.waitForResult(mesh, 60000).found);
    EXPECT_FALSE(throwsAnything.busy());
    EXPECT_FALSE(throwsAnything.lastError().empty());
}

TEST(HeadSliceContour, LargestContourPerimeterScan)
{
    auto mesh = test::makeBall(50.0);
    const LargestContourResult result = scanLargestContourPerimeter(mesh, 11);
    ASSERT_TRUE(result.found);
    // Eleven cuts from 5 % to 95 % of the height: the middle one passes through the equator.
    EXPECT_NEAR(result.height, 0.0, 1e-9);
    EXPECT_NEAR(result.perimeter, 2.0 * kPi * 50.0, 0.1);
    EXPECT_FALSE(scanLargestContourPerimeter(vtkSmartPointer<vtkPolyData>::New(), 5).found);
}

struct IndexCase {
    double d1;
    double d2;
    double cva;
    double cvai;
    int cvaiLevel;
};

TEST(CranialIndices, AsymmetryAndClassesFromDiagonals)
{
    const IndexCase cases[] = {
        {150.0, 150.0, 0.0, 0.0, 0},   {155.0, 150.0, 5.0, 100.0 / 30.0, 0},
        {150.0, 155.25, 5.25, 3.5, 1}, {160.0, 150.0, 10.0, 100.0 / 15.0, 2},
        {150.0, 163.5, 13.5, 9.0, 3},  {170.0, 150.0, 20.0, 100.0 / 7.5, 4},
        {0.0, 150.0, 0.0, 0.0, 0},
    };
    for (const IndexCase& c : cases) {
        EXPECT_NEAR(cranialVaultAsymmetry(c.d1, c.d2), c.cva, 1e-12) << c.d1 << " " << c.d2;
        EXPECT_NEAR(cranialVaultAsymmetryIndex(c.d1, c.d2), c.cvai, 1e-9) << c.d1 << " " << c.d2;
        EXPECT_EQ(cvaiClass(cranialVaultAsymmetryIndex(c.d1, c.d2)), c.cvaiLevel) << c.d1 << " " << c.d2;
    }
    EXPECT_NEAR(cephalicIndex(120.0, 140.0), 600.0 / 7.0, 1e-12);
    EXPECT_EQ(cephalicIndex(120.0, 0.0), 0.0);
    EXPECT_EQ(cephalicIndexClass(74.99), 0);
    EXPECT_EQ(cephalicIndexClass(75.0), 1);
    EXPECT_EQ(cephalicIndexClass(89.99), 1);
    EXPECT_EQ(cephalicIndexClass(90.0), 2);
    EXPECT_EQ(CranialDeformityAssessment{}.ciClass, 1);
    EXPECT_FALSE(CranialDeformityAssessment{}.valid);
}

TEST(CranialIndices, EarOffsetsAndSynostosisScreen)
{
    EarLandmarks ears;
    ears.leftKnown = ears.rightKnown = true;
    ears.left = {-60.0, 2.0, 1.0};
    ears.right = {62.0, -4.0, 3.0};
    const EarOffsets offsets = computeEarOffsets(ears);
    ASSERT_TRUE(offsets.valid);
    EXPECT_DOUBLE_EQ(offsets.apOffset, -6.0);
    EXPECT_DOUBLE_EQ(offsets.verticalOffset, 2.0);
    EXPECT_DOUBLE_EQ(offsets.midlineOffset, 1.0);
    EarLandmarks oneEar = ears;
    oneEar.rightKnown = false;
    EXPECT_FALSE(computeEarOffsets(oneEar).valid);

    // Right back flattened (diagonal 2 shorter) with the right ear 6 mm behind the left one.
    const SynostosisScreenResult lambdoid = synostosisPreScreen(8.0, 82.0, 160.0, 148.0, offsets);
    EXPECT_TRUE(lambdoid.screened);
    EXPECT_TRUE(lambdoid.lambdoidSuspected);
    EXPECT_TRUE(lambdoid.lambdoidRightSide);
    EXPECT_TRUE(lambdoid.suspected);
    EXPECT_FALSE(lambdoid.sagittalSuspected);
    EXPECT_FALSE(lambdoid.explanation.empty());

    // The same flattening on the left: that ear sits ahead, the pattern of positional flattening.
    const SynostosisScreenResult positional = synostosisPreScreen(8.0, 82.0, 148.0, 160.0, offsets);
    EXPECT_TRUE(positional.screened);
    EXPECT_FALSE(positional.lambdoidSuspected);
    EXPECT_FALSE(positional.suspected);

    const SynostosisScreenResult sagittal = synostosisPreScreen(1.0, 72.0, 150.0, 151.0, EarOffsets{});
    EXPECT_TRUE(sagittal.sagittalSuspected);
    EXPECT_TRUE(sagittal.suspected);
    EXPECT_FALSE(sagittal.lambdoidSuspected);

    EXPECT_FALSE(synostosisPreScreen(5.0, 0.0, 150.0, 151.0, offsets).screened);
}

TEST(CranialIndices, AssessmentOfAnEllipsoidHead)
{
    auto mesh = test::makeEllipsoid({});
    EarLandmarks ears;
    ears.leftKnown = ears.rightKnown = true;
    ears.left = {-60.0, 0.0, 0.0};
    ears.right = {60.0, 1.5, 0.0};
    const CranialDeformityAssessment a = assessCranialDeformity(mesh, ears);
    ASSERT_TRUE(a.valid);
    EXPECT_NEAR(a.headLength, 140.0, 0.05);
    EXPECT_NEAR(a.headWidth, 120.0, 0.05);
    EXPECT_NEAR(a.cephalicIndex, 85.714, 0.05);
    EXPECT_EQ(a.ciClass, 1);
    EXPECT_EQ(a.cvaiClass, 0);
    EXPECT_TRUE(a.earLandmarksValid);
    EXPECT_DOUBLE_EQ(a.tragusShiftAp, 1.5);
    EXPECT_TRUE(a.synostosis.screened);
    EXPECT_FALSE(a.synostosis.suspected);
    EXPECT_FALSE(assessCranialDeformity(vtkSmartPointer<vtkPolyData>::New(), ears).valid);
}

TEST(Trigonocephaly, FrontalAngleAndRatiosOfASphereSlice)
{
    // A sphere of radius 80 cut 80 mm above its base (through the middle, radius R = 80):
    // walking s = 30 mm either side of the front point A = (0, R) reaches angle t = s / R, so
    // the angle at A between the two points is acos((-sin^2 t + (1 - cos t)^2) /
    // (sin^2 t + (1 - cos t)^2)) and their distance over 2 s is sin(t) / t.
    const double r = 80.0;
    test::EllipsoidShape shape;
    shape.a = shape.b = shape.c = r;
    auto mesh = test::makeEllipsoid(shape);
    const SliceContourMetrics slice = measureSliceContour(mesh, 80.0);
    ASSERT_TRUE(slice.valid);
    const double radius = 0.5 * slice.apWidth;
    const double t = 30.0 / radius;
    const double s2 = std::sin(t) * std::sin(t);
    const double c1 = (1.0 - std::cos(t)) * (1.0 - std::cos(t));
    const double angle = std::acos((-s2 + c1) / (s2 + c1)) * 180.0 / kPi;
    const TrigonocephalyMetrics m = computeTrigonocephalyMetrics(80.0, 30.0, mesh);
    ASSERT_TRUE(m.valid);
    EXPECT_NEAR(m.frontalAngleDeg, angle, 0.3);
    EXPECT_NEAR(m.chordToArc, std::sin(t) / t, 1e-3);
    EXPECT_NEAR(m.apToMl, 1.0, 1e-3);
    EXPECT_NEAR(m.mlToMeanDiagonal, 1.0, 1e-3);
    ASSERT_EQ(m.radialProfile.size(), 7u);
    for (double value : m.radialProfile) {
        EXPECT_NEAR(value, 1.0, 1e-3);
    }
    // A walk longer than the whole contour fails.
    EXPECT_FALSE(computeTrigonocephalyMetrics(80.0, 1000.0, mesh).valid);
    EXPECT_FALSE(computeTrigonocephalyMetrics(80.0, 30.0, vtkSmartPointer<vtkPolyData>::New()).valid);
}

TEST(Trigonocephaly, RadialProfileOfAnEllipse)
{
    // Ellipse with semi-axes 60 (x) and 70 (y): the rays at 0 and 180 degrees reach 60, the
    // one at 90 reaches 70 (the largest), so those read 60/70 and 1.
    Loop2 ellipse;
    for (int i = 0; i < 720; ++i) {
        const double a = 2.0 * kPi * i / 720.0;
        ellipse.push_back({60.0 * std::cos(a), 70.0 * std::sin(a)});
    }
    const std::vector<double> profile = radialProfile(ellipse);
    ASSERT_EQ(profile.size(), 7u);
    EXPECT_NEAR(profile[0], 60.0 / 70.0, 1e-4);
    EXPECT_NEAR(profile[3], 1.0, 1e-9);
    EXPECT_NEAR(profile[6], 60.0 / 70.0, 1e-4);
    EXPECT_NEAR(profile[1], profile[5], 1e-6);
}

TEST(DynamicSlice, CopiesTheSliceOrGivesZeros)
{
    auto mesh = test::makeEllipsoid({});
    const DynamicSliceMetrics m = computeDynamicSliceMetrics(mesh, 30.0);
    const SliceContourMetrics slice = measureSliceContour(mesh, 30.0);
    EXPECT_DOUBLE_EQ(m.perimeter, slice.perimeter);
    EXPECT_DOUBLE_EQ(m.cutZ, slice.cutZ);
    EXPECT_DOUBLE_EQ(m.diagonal2, slice.diagonal2);
    EXPECT_EQ(m.contour.size(), slice.contour.size());
    const DynamicSliceMetrics above = computeDynamicSliceMetrics(mesh, 500.0);
    EXPECT_EQ(above.perimeter, 0.0);
    EXPECT_TRUE(above.contour.empty());
}

} // namespace
