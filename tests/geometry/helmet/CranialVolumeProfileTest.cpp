#include "geometry/helmet/CranialVolumeProfile.h"

#include "support/ScanCorpus.h"
#include "support/ScanLikeInfantHead.h"
#include "geometry/helmet/RadialHeadField.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

constexpr double kVolumeTestPi = 3.14159265358979323846;

RadialField volumeTestField(const std::vector<double>& heights, int n, double radius)
{
    RadialField field;
    field.angularSamples = n;
    field.sliceZ = heights;
    field.radii.assign(heights.size() * static_cast<std::size_t>(n), radius);
    field.spine.assign(heights.size(), Point2{0.0, 0.0});
    field.invalidRays.assign(heights.size(), 0);
    field.zLow = heights.empty() ? 0.0 : heights.front();
    field.zHigh = heights.empty() ? 0.0 : heights.back() + 1.0;
    field.valid = true;
    return field;
}

CranialVolumeProfileParams volumeTestRequest()
{
    CranialVolumeProfileParams params;
    params.sliceStepMm = 3.0;
    params.angularSamples = 64;
    params.zLowFraction = 0.1;
    params.zHighFraction = 0.9;
    params.asymmetryThresholdPct = 1.5;
    return params;
}

} // namespace

TEST(CranialVolumeProfile, EqualRadiiSplitTheAxisRaysBetweenTheHalves)
{
    const RadialField field = volumeTestField({0.0, 2.0, 5.0, 6.0}, 64, 10.0);
    const CranialVolumeProfile profile = computeCranialVolumeProfile(field, 1.5);

    ASSERT_TRUE(profile.valid);
    ASSERT_EQ(profile.rows.size(), 4u);
    const double sector = 0.5 * 100.0 * 2.0 * kVolumeTestPi / 64.0;
    EXPECT_DOUBLE_EQ(profile.sliceSpacingMm, 2.0); // gaps 2, 3, 1: the middle one after ordering
    for (const auto& row : profile.rows) {
        EXPECT_NEAR(row.negativeXAreaMm2, 32.0 * sector, 1e-9);
        EXPECT_NEAR(row.positiveXAreaMm2, 32.0 * sector, 1e-9);
        EXPECT_NEAR(row.sliceAreaMm2, 64.0 * sector, 1e-9);
    }
    EXPECT_EQ(profile.rows[2].zMm, 5.0);
    EXPECT_NEAR(profile.negativeXVolumeMm3, 4.0 * 32.0 * sector * 2.0, 1e-9);
    EXPECT_NEAR(profile.totalVolumeMm3, 4.0 * 64.0 * sector * 2.0, 1e-9);
    EXPECT_NEAR(profile.asymmetryPct, 0.0, 1e-9);
    EXPECT_EQ(profile.dominantSide, 0);
    EXPECT_EQ(profile.zLowMm, 0.0);
    EXPECT_EQ(profile.zHighMm, 7.0);
    EXPECT_TRUE(profile.diagnostics.empty());

    // The test is threshold > asymmetry: equal still names a side, above does not.
    RadialField fullerPositive = field;
    for (std::size_t j = 0; j < 4; ++j)
        fullerPositive.radii[j * 64 + 5] = 12.0; // ray 5 points to +x
    const double asymmetry = computeCranialVolumeProfile(fullerPositive, 0.0).asymmetryPct;
    EXPECT_GT(asymmetry, 0.0);
    EXPECT_EQ(computeCranialVolumeProfile(fullerPositive, asymmetry).dominantSide, -1);
    EXPECT_EQ(computeCranialVolumeProfile(fullerPositive, asymmetry + 1e-9).dominantSide, 0);
}

TEST(CranialVolumeProfile, SliceSpacingIsTheUpperMedianGap)
{
    struct Case {
        std::vector<double> heights;
        double spacing;
    };
    for (const Case& c : {Case{{0.0, 2.0}, 2.0}, Case{{0.0, 2.0, 5.0, 6.0}, 2.0}, Case{{0.0, 1.0, 4.0}, 3.0},
                          Case{{3.0, 3.0, 3.0}, 2.5}, Case{{10.0, 7.0, 6.0}, 3.0}})
        EXPECT_DOUBLE_EQ(computeCranialVolumeProfile(volumeTestField(c.heights, 16, 5.0), 0.0).sliceSpacingMm,
                         c.spacing)
            << c.heights.size() << " heights from " << c.heights.front();
}

TEST(CranialVolumeProfile, SidesAndClampedRadii)
{
    // Zero radius on the two axis rays: both halves hold 31 equal sectors.
    RadialField balanced = volumeTestField({0.0, 4.0, 8.0}, 64, 20.0);
    for (std::size_t j = 0; j < 3; ++j) {
        balanced.radii[j * 64] = 0.0;
        balanced.radii[j * 64 + 32] = 0.0;
    }
    for (double threshold : {0.0, -5.0}) {
        const auto profile = computeCranialVolumeProfile(balanced, threshold);
        EXPECT_EQ(profile.asymmetryPct, 0.0);
        EXPECT_EQ(profile.dominantSide, +1) << threshold;
    }

    // Negative radii count as 0: the same profile as zeros there.
    RadialField negative = balanced;
    negative.radii[5] = -7.0; // ray 5 points to +x
    negative.radii[40] = -3.0; // ray 40 points to -x
    RadialField zeroed = balanced;
    zeroed.radii[5] = 0.0;
    zeroed.radii[40] = 0.0;
    const auto a = computeCranialVolumeProfile(negative, 1.5);
    const auto b = computeCranialVolumeProfile(zeroed, 1.5);
    EXPECT_DOUBLE_EQ(a.negativeXVolumeMm3, b.negativeXVolumeMm3);
    EXPECT_DOUBLE_EQ(a.positiveXVolumeMm3, b.positiveXVolumeMm3);

    // A fuller negative-x half names +1.
    RadialField fuller = balanced;
    for (std::size_t k = 33; k < 64; ++k)
        fuller.radii[k] = 22.0;
    EXPECT_EQ(computeCranialVolumeProfile(fuller, 1.5).dominantSide, +1);
}

TEST(CranialVolumeProfile, UnusableFieldsGiveNoProfile)
{
    struct Case {
        const char* name;
        RadialField field;
    };
    RadialField invalid = volumeTestField({0.0, 2.0, 4.0}, 16, 5.0);
    invalid.valid = false;
    for (const Case& c : {Case{"one slice", volumeTestField({3.0}, 16, 5.0)}, Case{"not valid", invalid},
                          Case{"three rays", volumeTestField({0.0, 2.0}, 3, 5.0)}}) {
        const auto profile = computeCranialVolumeProfile(c.field, 1.5);
        EXPECT_FALSE(profile.valid) << c.name;
        EXPECT_TRUE(profile.rows.empty()) << c.name;
        EXPECT_EQ(profile.totalVolumeMm3, 0.0) << c.name;
        EXPECT_EQ(profile.zLowMm, c.field.zLow) << c.name;
        EXPECT_EQ(profile.diagnostics, std::vector<std::string>{"RadialField gecersiz — hacim profili yok."}) << c.name;
    }

    // A field whose radii table is short still counts its slices, as zero rows.
    RadialField missing = volumeTestField({0.0, 2.0, 4.0}, 16, 5.0);
    missing.radii.clear();
    const auto zeros = computeCranialVolumeProfile(missing, 1.5);
    EXPECT_EQ(zeros.rows.size(), 3u);
    EXPECT_FALSE(zeros.valid);
}

TEST(CranialVolumeProfile, BuildsFromAScanWithTheRequestClamped)
{
    // A tube of radius 60: every slice is a full circle, so the volume is the prism sum and
    // the halves are equal whatever the ray count.
    // Rings at whole millimetres 0..60, band 6..54: 25 planes at 2 mm, below the cap.
    auto tube = corpus::openCylinder(60.0, 60.0, 61, 360);
    CranialVolumeProfileParams request = volumeTestRequest();
    request.angularSamples = 200; // 96 rays
    request.sliceStepMm = 1.0; // built at 2 mm
    const CranialVolumeProfile profile = buildCranialVolumeProfile(tube, request);

    ASSERT_TRUE(profile.valid);
    EXPECT_DOUBLE_EQ(profile.sliceSpacingMm, 2.0);
    EXPECT_NEAR(profile.asymmetryPct, 0.0, 0.05);
    EXPECT_EQ(profile.dominantSide, 0);
    const double expected = static_cast<double>(profile.rows.size()) * 2.0 * kVolumeTestPi * 3600.0;
    EXPECT_NEAR(profile.totalVolumeMm3, expected, 0.005 * expected);
    EXPECT_EQ(profile.rows.size(), 25u);
    EXPECT_NEAR(profile.zLowMm, 6.0, 1e-9);
    EXPECT_NEAR(profile.zHighMm, 54.0, 1e-9);

    request.angularSamples = 8; // 32 rays
    request.sliceStepMm = 50.0; // built at 6 mm
    const CranialVolumeProfile coarse = buildCranialVolumeProfile(tube, request);
    ASSERT_TRUE(coarse.valid);
    EXPECT_NEAR(coarse.sliceSpacingMm, 6.0, 1e-9);
    EXPECT_NEAR(coarse.asymmetryPct, 0.0, 0.1);
    EXPECT_EQ(coarse.dominantSide, 0);
}

TEST(CranialVolumeProfile, BuildReportsMissingScansAndTheFieldsOwnLines)
{
    const auto none = buildCranialVolumeProfile(nullptr, volumeTestRequest());
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(none.diagnostics, std::vector<std::string>{"Mesh yok — hacim profili uretilemedi."});

    const auto flat = buildCranialVolumeProfile(corpus::flatGrid(10, 5.0), volumeTestRequest());
    EXPECT_FALSE(flat.valid);
    EXPECT_EQ(flat.diagnostics, (std::vector<std::string>{"RadialField gecersiz — hacim profili yok.",
                                                          "Robust Z araligi cikarilamadi (dejenere mesh)."}));
}

TEST(CranialVolumeProfile, SplitsAnUnevenSectionAtItsAxis)
{
    // A prism over a triangle with its blunt side at x = 40 and its apex at x = -80: the axis
    // passes its centroid at x = 0, so 4000 of its 7200 mm2 lie on the positive-x side: an
    // asymmetry of 800 / 7200 = 11.1 %; the two sectors along the y axis are split between the
    // halves. Noise makes it scan-like.
    const std::vector<std::array<double, 2>> corners{{40.0, -60.0}, {40.0, 60.0}, {-80.0, 0.0}};
    std::vector<std::array<double, 2>> outline;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& a = corners[i];
        const auto& b = corners[(i + 1) % 3];
        for (int s = 0; s < 60; ++s)
            outline.push_back({a[0] + (b[0] - a[0]) * s / 60.0, a[1] + (b[1] - a[1]) * s / 60.0});
    }
    auto prism = corpus::closedPrism(outline, 100.0, 60);
    corpus::addScanNoise(prism, 0.2, 0.1, 31);
    CranialVolumeProfileParams request = volumeTestRequest();
    request.angularSamples = 96;
    const auto profile = buildCranialVolumeProfile(prism, request);

    ASSERT_TRUE(profile.valid);
    EXPECT_EQ(profile.dominantSide, -1);
    EXPECT_NEAR(profile.asymmetryPct, 800.0 / 72.0, 0.4);
    for (const auto& row : profile.rows) {
        EXPECT_NEAR(row.positiveXAreaMm2, 4000.0, 30.0) << row.zMm;
        EXPECT_NEAR(row.negativeXAreaMm2, 3200.0, 30.0) << row.zMm;
    }
}

TEST(CranialVolumeProfile, AMirrorSymmetricHeadHasNoDominantSideAtSixtyFourRays)
{
    // Counting the two rays along the midline for one half gave such a head 200 / 64 =
    // 3.125 %, above the 1.5 % threshold, and so a dominant side.
    auto head = corpus::ellipsoid(70.0, 85.0, 75.0, 90, 180);
    CranialVolumeProfileParams request = volumeTestRequest();
    request.angularSamples = 64;
    const CranialVolumeProfile profile = buildCranialVolumeProfile(head, request);
    ASSERT_TRUE(profile.valid);
    EXPECT_LT(profile.asymmetryPct, 0.1);
    EXPECT_EQ(profile.dominantSide, 0);
    EXPECT_NEAR(profile.negativeXVolumeMm3, profile.positiveXVolumeMm3, 0.001 * profile.totalVolumeMm3);
}

namespace {

// The ellipsoid's cross-section at height z above its centre: pi a b (1 - z^2 / c^2).
double ellipsoidSectionArea(double a, double b, double c, double z)
{
    return kVolumeTestPi * a * b * std::max(0.0, 1.0 - z * z / (c * c));
}

} // namespace

TEST(CranialVolumeProfile, AnEllipsoidsSlicesAndVolumesHaveTheirClosedForms)
{
    // A head-sized ellipsoid off the origin: the axis follows its centre, every slice is split
    // in two equal halves of the ellipse's area, and the volumes are the prism sum of those.
    // The band (10 to 90 % of its height, 128 mm) asks for more than the radial field's 28
    // planes at 3 mm, so they are spread over it.
    const double a = 62.5;
    const double b = 75.0;
    const double c = 80.0;
    const double centre[3] = {14.0, -9.0, 35.0};
    auto head = corpus::ellipsoid(a, b, c, 160, 256);
    vtkPoints* points = head->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0] + centre[0], p[1] + centre[1], p[2] + centre[2]);
    }
    const CranialVolumeProfile profile = buildCranialVolumeProfile(head, volumeTestRequest());

    ASSERT_TRUE(profile.valid);
    ASSERT_EQ(profile.rows.size(), 28u);
    const double spacing = (profile.zHighMm - profile.zLowMm) / 27.0;
    EXPECT_NEAR(profile.sliceSpacingMm, spacing, 1e-9);
    double prismSum = 0.0;
    for (const CranialVolumeProfileRow& row : profile.rows) {
        const double area = ellipsoidSectionArea(a, b, c, row.zMm - centre[2]);
        EXPECT_NEAR(row.negativeXAreaMm2, 0.5 * area, 0.005 * area) << row.zMm;
        EXPECT_NEAR(row.positiveXAreaMm2, 0.5 * area, 0.005 * area) << row.zMm;
        EXPECT_NEAR(row.sliceAreaMm2, row.negativeXAreaMm2 + row.positiveXAreaMm2, 1e-9);
        prismSum += area * spacing;
    }
    EXPECT_NEAR(profile.totalVolumeMm3, prismSum, 0.004 * prismSum);
    EXPECT_NEAR(profile.negativeXVolumeMm3, 0.5 * prismSum, 0.004 * prismSum);
    // The prism sum stands for the integral over the band the slices cover (each slice half a
    // spacing either side), to the midpoint rule's error.
    const double lo = profile.rows.front().zMm - 0.5 * spacing - centre[2];
    const double hi = profile.rows.back().zMm + 0.5 * spacing - centre[2];
    const double band = kVolumeTestPi * a * b * ((hi - lo) - (hi * hi * hi - lo * lo * lo) / (3.0 * c * c));
    EXPECT_NEAR(profile.totalVolumeMm3, band, 0.005 * band);
    EXPECT_LT(profile.asymmetryPct, 0.2);
    EXPECT_EQ(profile.dominantSide, 0);
    EXPECT_NEAR(profile.zLowMm, centre[2] - c + 0.1 * 2.0 * c, 2.0);
    EXPECT_NEAR(profile.zHighMm, centre[2] - c + 0.9 * 2.0 * c, 2.0);
}

// The area of the scan-like infant head's outline at height z without its noise: the
// ellipse 125 x 150 mm of its height, pulled in towards the axis by up to 8 mm at the right
// back, as the generator does, integrated by the shoelace sum over 4096 points.
double flattenedInfantSectionArea(double z)
{
    const double s = std::sqrt(std::max(0.0, 1.0 - z * z / 1.0e4));
    const int n = 4096;
    std::vector<std::array<double, 2>> outline;
    for (int k = 0; k < n; ++k) {
        const double phi = 2.0 * kVolumeTestPi * k / n;
        double x = 62.5 * s * std::cos(phi);
        double y = 75.0 * s * std::sin(phi);
        const double back = std::max(0.0, std::cos(std::atan2(x, y) - 0.75 * kVolumeTestPi));
        const double w = back * back * std::clamp((z + 20.0) / 40.0, 0.0, 1.0);
        const double radial = std::hypot(x, y);
        const double keep = radial > 1e-9 ? std::max(0.0, radial - 8.0 * w) / radial : 1.0;
        outline.push_back({x * keep, y * keep});
    }
    double twice = 0.0;
    for (int k = 0; k < n; ++k) {
        const auto& p = outline[k];
        const auto& q = outline[(k + 1) % n];
        twice += p[0] * q[1] - q[0] * p[1];
    }
    return 0.5 * std::abs(twice);
}

TEST(CranialVolumeProfile, ANoisyInfantHeadKeepsItsSectionAreasAndSplitsAtItsOwnAxis)
{
    // The scan-like head (0.3 mm noise, a crown fan of slivers, a wandering open neck) lost up
    // to 8 mm at its right back. Each slice's area is that of its flattened outline whatever
    // the noise, and the volume their prism sum. The halves are taken about the head's own
    // axis (the slices' area centres), which the flattening moves towards the left: the
    // volume lost at the right back is mostly balanced by the axis's move, so the asymmetry
    // stays small, under the 1.5 % that names a dominant side.
    const CranialVolumeProfile profile =
        buildCranialVolumeProfile(test::scanLikeInfantHead(90, 180, 7u), volumeTestRequest());
    ASSERT_TRUE(profile.valid);
    ASSERT_EQ(profile.rows.size(), 28u);
    double prismSum = 0.0;
    for (const CranialVolumeProfileRow& row : profile.rows) {
        const double area = flattenedInfantSectionArea(row.zMm);
        EXPECT_NEAR(row.sliceAreaMm2, area, 0.01 * area) << row.zMm;
        EXPECT_NEAR(row.negativeXAreaMm2, 0.5 * area, 0.02 * area) << row.zMm;
        prismSum += area * profile.sliceSpacingMm;
    }
    EXPECT_NEAR(profile.totalVolumeMm3, prismSum, 0.005 * prismSum);
    EXPECT_NEAR(profile.totalVolumeMm3, profile.negativeXVolumeMm3 + profile.positiveXVolumeMm3, 1e-6);
    EXPECT_NEAR(profile.asymmetryPct,
                std::abs(profile.negativeXVolumeMm3 - profile.positiveXVolumeMm3) * 100.0 / profile.totalVolumeMm3,
                1e-9);
    EXPECT_LT(profile.asymmetryPct, 1.0);
    EXPECT_EQ(profile.dominantSide, 0);
}
