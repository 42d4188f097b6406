#include "geometry/head/SymmetryPlaneDetector.h"

#include "ScanCorpus.h"
#include "tools/shellfeatures/symmetry/SymmetryTestHeads.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cmath>

using namespace fendral;
using namespace fendral::geometry::head;

namespace {

constexpr double kDetectorTestPi = 3.14159265358979323846;

// Angle between the found plane normal and the expected one, ignoring its sign.
double detectorTestAngleDeg(const core::Vec3& a, const core::Vec3& b)
{
    const double c = std::abs(core::dot(a, b)) / (core::length(a) * core::length(b));
    return std::acos(std::min(1.0, c)) * 180.0 / kDetectorTestPi;
}

SymmetryDetectionParams detectorTestParams()
{
    return {6.0, 0.1, 0.05, 8.0, 60, 1200, 200};
}

} // namespace

TEST(SymmetryPlaneDetector, FindsTurnedAndShiftedPlaneOfScanLikeHead)
{
    // An elongated head (length along the turned y axis), turned 8 degrees about z and moved 10 mm
    // along x; scanner noise and dropped triangles. The bounding-box plane is off by the turn.
    test::EllipsoidShape shape;
    shape.a = 72.0;
    shape.b = 95.0;
    shape.c = 80.0;
    shape.rings = 90;
    shape.segments = 180;
    shape.rotationDeg = 8.0;
    shape.noiseMm = 0.4;
    shape.holeShare = 0.01;
    shape.centre[0] = 10.0;
    shape.centre[2] = 40.0;
    vtkSmartPointer<vtkPolyData> head = test::makeEllipsoid(shape);

    const SymmetryPlaneResult result = detectSymmetryPlane(head, SymmetryLandmarks{}, nullptr, detectorTestParams());
    ASSERT_TRUE(result.valid);
    EXPECT_FALSE(result.fallback);
    const double turn = 8.0 * kDetectorTestPi / 180.0;
    const core::Vec3 expected{std::cos(turn), std::sin(turn), 0.0};
    EXPECT_LT(detectorTestAngleDeg(result.normal, expected), 1.5);
    EXPECT_NEAR(core::length(result.normal), 1.0, 1e-9);
    // The true plane passes through the centre of the head.
    EXPECT_LT(std::abs(core::dot(result.normal, core::Vec3{10.0, 0.0, 40.0} - result.origin)), 1.0);
    EXPECT_LT(result.score, 2.0);
}

TEST(SymmetryPlaneDetector, EarSeedRefinesTowardsTheSurface)
{
    test::EllipsoidShape shape;
    shape.a = 70.0;
    shape.b = 90.0;
    shape.rings = 80;
    shape.segments = 160;
    shape.centre[0] = -6.0;
    vtkSmartPointer<vtkPolyData> head = test::makeEllipsoid(shape);
    // Ears placed 4 mm off: the seed plane lies at x = -2 instead of -6.
    SymmetryLandmarks landmarks;
    landmarks.earsKnown = true;
    landmarks.leftEar = {-72.0, 0.0, 0.0};
    landmarks.rightEar = {68.0, 0.0, 0.0};
    const SymmetryPlaneResult result = detectSymmetryPlane(head, landmarks, nullptr, detectorTestParams());
    ASSERT_TRUE(result.valid);
    EXPECT_FALSE(result.fallback);
    EXPECT_LT(detectorTestAngleDeg(result.normal, {1.0, 0.0, 0.0}), 1.0);
    EXPECT_NEAR(result.origin[0], -6.0, 1.0);
}

TEST(SymmetryPlaneDetector, EmptyOrSparseMeshes)
{
    SymmetryPlaneResult none = detectSymmetryPlane(nullptr, SymmetryLandmarks{}, nullptr, detectorTestParams());
    EXPECT_FALSE(none.valid);
    vtkNew<vtkPolyData> empty;
    EXPECT_FALSE(detectSymmetryPlane(empty, SymmetryLandmarks{}, nullptr, detectorTestParams()).valid);

    // 6 x 6 rings: fewer than 200 points, so the bounding-box plane comes back as fallback.
    vtkSmartPointer<vtkPolyData> sparse = corpus::ellipsoid(50.0, 60.0, 55.0, 6, 6);
    ASSERT_LT(sparse->GetNumberOfPoints(), 200);
    const SymmetryPlaneResult result = detectSymmetryPlane(sparse, SymmetryLandmarks{}, nullptr, detectorTestParams());
    EXPECT_TRUE(result.valid);
    EXPECT_TRUE(result.fallback);
    double b[6];
    sparse->GetBounds(b);
    EXPECT_DOUBLE_EQ(result.origin[0], 0.5 * (b[0] + b[1]));
    EXPECT_EQ(result.normal, (core::Vec3{1.0, 0.0, 0.0}));
}

TEST(SymmetryPlaneDetector, UntrustedScoreFallsBack)
{
    // Two shells of very different size side by side: no plane maps the surface onto itself.
    vtkSmartPointer<vtkPolyData> big = corpus::sphere(60.0, 40, 80);
    // As many points as the big one, so that the robust score cannot leave them out.
    vtkSmartPointer<vtkPolyData> small = test::makeSphereAt(15.0, 40, 80, 120.0, 50.0);
    vtkSmartPointer<vtkPolyData> pair = corpus::twoShells(big, small);
    SymmetryDetectionParams strict = detectorTestParams();
    strict.maxAcceptedScore = 0.5;
    const SymmetryPlaneResult result = detectSymmetryPlane(pair, SymmetryLandmarks{}, nullptr, strict);
    EXPECT_TRUE(result.valid);
    EXPECT_TRUE(result.fallback);
    EXPECT_GT(result.score, 0.5);
}
