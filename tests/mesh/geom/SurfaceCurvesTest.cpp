/*
 * Tests curve helpers on shapes with known answers: resampling a closed polyline, interpolating a
 * profile over 360 degrees, projecting a height curve onto a tube, snapping a zigzag onto a
 * sphere, and building a head frame from landmarks. Closed curves come in two forms, which matters
 * when they are passed on: resampling returns the points without a repeated end, while projection
 * and snapping end on a copy of the first point.
 */
#include "mesh/geom/SurfaceCurves.h"

#include "mesh/geom/HeadFrame.h"
#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cmath>

using namespace fendral;
using namespace fendral::mesh::geom;

TEST(SurfaceCurves, ResamplingASquareGivesEvenArcLengthSteps)
{
    const Polyline square{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};
    const Polyline points = resampleClosedPolyline(square, 8);
    ASSERT_EQ(points.size(), 8u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The perimeter is 40, so eight samples lie 5 apart. The corners fall on samples, which
        // makes straight distances equal arc lengths, and the modulo checks the step from the last
        // sample back to the first.
        EXPECT_NEAR(core::distance(points[i], points[(i + 1) % 8]), 5.0, 1e-9);
    }
    EXPECT_NEAR(points[3][0], 10.0, 1e-12);
    EXPECT_NEAR(points[3][1], 5.0, 1e-12);
    // Fewer than three samples, or an input of two points, encloses nothing and gives an empty
    // curve.
    EXPECT_TRUE(resampleClosedPolyline(square, 2).empty());
    EXPECT_TRUE(resampleClosedPolyline({{0, 0, 0}, {1, 0, 0}}, 8).empty());
}

TEST(SurfaceCurves, PeriodicProfileWrapsAround360)
{
    const std::vector<std::pair<double, double>> profile{{10.0, 0.0}, {90.0, 8.0}, {350.0, 2.0}};
    EXPECT_DOUBLE_EQ(interpolatePeriodicProfile(50.0, profile), 4.0);
    // Azimuth 0 lies between 350 (value 2) and 10 (value 0) across the seam: halfway gives 1. An
    // angle of -10 wraps to 350 and hits that entry exactly.
    EXPECT_DOUBLE_EQ(interpolatePeriodicProfile(0.0, profile), 1.0);
    EXPECT_DOUBLE_EQ(interpolatePeriodicProfile(360.0, profile), 1.0);
    EXPECT_DOUBLE_EQ(interpolatePeriodicProfile(-10.0, profile), 2.0);
    EXPECT_DOUBLE_EQ(interpolatePeriodicProfile(10.0, {}), 0.0);
    EXPECT_DOUBLE_EQ(wrapDegrees360(-30.0), 330.0);
    EXPECT_DOUBLE_EQ(wrapDegrees360(720.0), 0.0);
}

TEST(SurfaceCurves, ProjectionOnANoisyTubeFollowsTheProfileOnTheSurface)
{
    vtkSmartPointer<vtkPolyData> tube = corpus::openCylinder(40.0, 200.0, 100, 96);
    corpus::addScanNoise(tube, 0.2, 0.3, 7);
    AxisFrame frame;
    frame.origin = {0.0, 0.0, 100.0};
    const auto height = [](double azimuth) { return 20.0 * std::sin(azimuth * 3.14159265358979323846 / 180.0); };
    const Polyline curve = projectCurveOnSurface(tube, frame, 0.0, 0.0, height, {3.0, 2.0, true});
    // A step of 3 degrees gives 360 / 3 = 120 points, plus the repeated first point.
    ASSERT_EQ(curve.size(), 121u);
    EXPECT_EQ(curve.front(), curve.back());
    for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
        const double azimuth = 3.0 * static_cast<double>(i);
        EXPECT_NEAR(std::hypot(curve[i][0], curve[i][1]), 40.0, 0.6);
        EXPECT_NEAR(curve[i][2], 100.0 + height(azimuth), 1e-6);
        // Azimuth 0 is the front axis (+y), 90 the side axis (+x).
        EXPECT_NEAR(std::atan2(curve[i][0], curve[i][1]),
                    std::remainder(azimuth, 360.0) * 3.14159265358979323846 / 180.0, 0.03);
    }
    EXPECT_TRUE(projectCurveOnSurface(nullptr, frame, 0, 0, height, {}).empty());
    EXPECT_TRUE(projectCurveOnSurface(tube, frame, 0, 0, {}, {}).empty());
}

TEST(SurfaceCurves, SnappingSmoothsAClosedCurveOntoTheSphere)
{
    vtkSmartPointer<vtkPolyData> sphere = corpus::sphere(50.0, 60, 120);
    Polyline zigzag;
    for (int i = 0; i < 60; ++i) {
        const double a = 2.0 * 3.14159265358979323846 * i / 60.0;
        // Sixty is even, so the alternation between 55 and 45 carries on across the seam, and the
        // smoothing must treat the closing point like its neighbours.
        const double r = i % 2 == 0 ? 55.0 : 45.0;
        zigzag.push_back({r * std::cos(a), r * std::sin(a), 0.0});
    }
    zigzag.push_back(zigzag.front());
    const Polyline snapped = snapPolylineToSurface(zigzag, sphere, 5, 0.5);
    ASSERT_EQ(snapped.size(), zigzag.size());
    EXPECT_EQ(snapped.front(), snapped.back());
    for (const core::Vec3& p : snapped) {
        EXPECT_NEAR(core::length(p), 50.0, 0.3);
    }
    // With zero here, the input comes back unchanged, not even moved onto the surface.
    EXPECT_EQ(snapPolylineToSurface(zigzag, sphere, 0, 0.5), zigzag);
}

TEST(HeadFrame, AxesFollowTheEarsAndTurnUpTowardsTheHint)
{
    const AxisFrame frame = computeHeadFrame({-70, 0, 0}, {70, 0, 0}, {0, 90, 0}, {0, 0, 50}, 15.0);
    EXPECT_NEAR(frame.up[2], 1.0, 1e-12);
    EXPECT_NEAR(frame.front[1], 1.0, 1e-12);
    EXPECT_NEAR(frame.side[0], 1.0, 1e-12);
    // A centre well below the ear-front plane turns the up axis over.
    const AxisFrame flipped = computeHeadFrame({-70, 0, 0}, {70, 0, 0}, {0, 90, 0}, {0, 0, -50}, 15.0);
    EXPECT_NEAR(flipped.up[2], -1.0, 1e-12);
    EXPECT_NEAR(flipped.side[0], -1.0, 1e-12);
    // A zero vector has no direction; the answer is the largest possible angle instead of NaN.
    EXPECT_DOUBLE_EQ(angleBetweenDeg({1, 0, 0}, {0, 0, 0}), 180.0);
    EXPECT_NEAR(angleBetweenDeg({1, 0, 0}, {1, 1, 0}), 45.0, 1e-12);
}
