#include "workspace/PrincipalAxesAlignment.h"

#include "ScanCorpus.h"
#include "workspace/AdoptionGeometrySupport.h"

#include <gtest/gtest.h>

#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

using namespace fendral;
using namespace fendral::workspace;

namespace {

// Rings of points around z from 0 to 100 mm, `rings` of them with `perRing` points each;
// ring radius (semi-axes a(z), b(z)) given per height.
template <typename SemiAxes> vtkSmartPointer<vtkPolyData> principalAxesRings(int rings, int perRing, SemiAxes semiAxes)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int r = 0; r < rings; ++r) {
        const double z = 100.0 * r / (rings - 1);
        const std::array<double, 2> ab = semiAxes(z);
        for (int k = 0; k < perRing; ++k) {
            const double t = 2.0 * vtkMath::Pi() * k / perRing;
            points->InsertNextPoint(ab[0] * std::cos(t), ab[1] * std::sin(t), z);
        }
    }
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(points);
    return surface;
}

vtkSmartPointer<vtkPolyData> principalAxesCopy(vtkPolyData* surface)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(surface);
    return copy;
}

double principalAxesLargestMove(vtkPolyData* before, vtkPolyData* after)
{
    double largest = 0.0;
    for (vtkIdType i = 0; i < before->GetNumberOfPoints(); ++i) {
        double p[3];
        double q[3];
        before->GetPoint(i, p);
        after->GetPoint(i, q);
        largest = std::max(largest, std::sqrt(vtkMath::Distance2BetweenPoints(p, q)));
    }
    return largest;
}

} // namespace

TEST(PrincipalAxesAlignment, ARotationallySymmetricConeIsNeitherTurnedNorFlipped)
{
    // Wider below: the upside-down test would flip it if it were reached.
    auto cone = principalAxesRings(30, 36, [](double z) {
        const double r = 30.0 * (1.0 - 0.8 * z / 100.0);
        return std::array<double, 2>{r, r};
    });
    ASSERT_TRUE(looksUpsideDown(cone));
    auto turnedCone = fendral::test::turned(cone, 20.0, -35.0, 50.0, {4.0, 5.0, 6.0});
    auto before = principalAxesCopy(turnedCone);
    alignToPrincipalAxes(true, turnedCone);
    EXPECT_TRUE(fendral::test::samePoints(turnedCone, before));
}

TEST(PrincipalAxesAlignment, TheUpsideDownTestNeedsAHundredPointsAndThreePercent)
{
    // An aligned elliptic frustum, twice as wide below as above: the alignment itself is the
    // identity, so only the upside-down test can move it.
    const auto frustum = [](double z) {
        const double shrink = 1.0 - 0.5 * z / 100.0;
        return std::array<double, 2>{30.0 * shrink, 20.0 * shrink};
    };
    struct Case {
        int rings;
        int perRing;
        bool flipped;
    };
    for (const Case& c : {Case{9, 11, false}, Case{10, 10, true}}) {
        auto surface = principalAxesRings(c.rings, c.perRing, frustum);
        auto before = principalAxesCopy(surface);
        alignToPrincipalAxes(true, surface);
        const double move = principalAxesLargestMove(before, surface);
        if (c.flipped) {
            // Half turn about x through the centroid: the wide ring goes to the top.
            double p[3];
            surface->GetPoint(0, p);
            const double centreZ = pointCentroid(before)[2];
            EXPECT_NEAR(p[2], 2.0 * centreZ, 1e-9);
            EXPECT_FALSE(looksUpsideDown(surface));
        } else {
            EXPECT_LT(move, 1e-9) << c.rings * c.perRing;
        }
    }

    // The lowest fifth must be more than 3 % wider than the highest one.
    for (const auto& [bottomRadius, expected] : {std::pair{10.29, false}, std::pair{10.31, true}}) {
        auto rings = principalAxesRings(51, 24, [r = bottomRadius](double z) {
            const double radius = z <= 20.0 ? r : 10.0;
            return std::array<double, 2>{radius, radius};
        });
        EXPECT_EQ(looksUpsideDown(rings), expected) << bottomRadius;
    }
}

TEST(PrincipalAxesAlignment, ANoisyPunchedEllipsoidLinesUpAndKeepsItsHandedness)
{
    auto clean = corpus::ellipsoid(30.0, 20.0, 10.0, 60, 120);
    const double volume = corpus::enclosedVolume(clean);
    auto turnedClean = fendral::test::turned(clean, 35.0, 70.0, -20.0, {10.0, 0.0, -4.0});
    alignToPrincipalAxes(false, turnedClean);
    EXPECT_NEAR(corpus::enclosedVolume(turnedClean), volume, 1e-6 * volume); // no mirror image

    corpus::HoleLayout layout;
    layout.holeCount = 25;
    layout.pinchCount = 3;
    auto scan = corpus::punchHoles(clean, layout, 31).mesh;
    corpus::addScanNoise(scan, 0.25, 0.15, 8);
    scan = corpus::withSliversAndNeedles(scan, 30, 2);
    auto turnedScan = fendral::test::turned(scan, -50.0, 25.0, 110.0, {-7.0, 3.0, 15.0});
    const std::array<double, 3> before = pointCentroid(turnedScan);
    alignToPrincipalAxes(true, turnedScan);

    const std::array<double, 3> size = fendral::test::extents(turnedScan);
    EXPECT_NEAR(size[2], 60.0, 1.0);
    EXPECT_NEAR(size[0], 40.0, 1.0);
    EXPECT_NEAR(size[1], 20.0, 1.0);
    const std::array<double, 3> after = pointCentroid(turnedScan);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(after[k], before[k], 1e-6);

    // The result's own axes are the coordinate axes: its covariance is diagonal.
    const auto covariance = pointCovariance(turnedScan, after);
    EXPECT_GT(covariance[2][2], covariance[0][0]);
    EXPECT_GT(covariance[0][0], covariance[1][1]);
    EXPECT_NEAR(covariance[0][1], 0.0, 1e-6 * covariance[2][2]);
    EXPECT_NEAR(covariance[0][2], 0.0, 1e-6 * covariance[2][2]);
    EXPECT_NEAR(covariance[1][2], 0.0, 1e-6 * covariance[2][2]);
}
