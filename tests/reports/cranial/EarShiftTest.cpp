#include "reports/cranial/EarShift.h"

#include "reports/cranial/ExtremePoints.h"

#include <gtest/gtest.h>

#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

using namespace fendral::reports::cranialreport::internal;

namespace ear_shift_test {

vtkSmartPointer<vtkPolyData> cloud(const std::vector<std::array<double, 3>>& pts)
{
    vtkNew<vtkPoints> points;
    for (const auto& p : pts)
        points->InsertNextPoint(p.data());
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    return mesh;
}

// A 100 mm head: 20 points in the band at the front (y = +75, x = frontX) and 20 at the back
// (y = -75, x = backX), spread in z; middle points that neither side selects; points outside
// the band at the very front that the band must keep out.
vtkSmartPointer<vtkPolyData> headCloud(double frontX, double backX, double halfLength = 75.0)
{
    std::vector<std::array<double, 3>> pts;
    for (int i = 0; i < 20; ++i) {
        const double z = 15.0 + 2.5 * i;
        pts.push_back({frontX, halfLength, z});
        pts.push_back({backX, -halfLength, z});
        pts.push_back({0.0, 0.0, z});
    }
    pts.push_back({50.0, 120.0, 2.0}); // below the band
    pts.push_back({-50.0, -120.0, 90.0}); // above the band
    pts.push_back({0.0, 0.0, 100.0});
    return cloud(pts);
}

} // namespace ear_shift_test

using namespace ear_shift_test;

TEST(EarShift, TurnOfTheSkullBecomesAnOffsetAcrossTheWidth)
{
    struct Case {
        double frontX;
        double backX;
        double angleDeg;
        bool rightForward;
    } cases[] = {
        {0.0, 0.0, 0.0, false},
        {5.0, -5.0, std::atan2(10.0, 150.0) * 180.0 / M_PI, true}, // 3.81 degrees
        {-5.0, 5.0, -std::atan2(10.0, 150.0) * 180.0 / M_PI, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frontX);
        const TpdEstimate tpd = estimateTpd(headCloud(c.frontX, c.backX), 100.0, 120.0);
        ASSERT_TRUE(tpd.valid);
        EXPECT_NEAR(tpd.angleDeg, c.angleDeg, 1e-9);
        EXPECT_EQ(tpd.rightForward, c.rightForward);
        EXPECT_NEAR(tpd.offsetMm, std::abs(std::sin(c.angleDeg * M_PI / 180.0)) * 120.0, 1e-9);
    }
    EXPECT_NEAR(std::abs(std::sin(std::atan2(10.0, 150.0))) * 120.0, 7.98, 0.005);
    EXPECT_NEAR(std::atan2(10.0, 150.0) * 180.0 / M_PI, 3.81, 0.005);
}

TEST(EarShift, GivesUpOnShortHeadsNarrowWidthsFewPointsAndBadAlignment)
{
    EXPECT_FALSE(estimateTpd(headCloud(5, -5), 100.0, 0.0).valid);
    EXPECT_FALSE(estimateTpd(headCloud(5, -5), 29.0, 120.0).valid);
    EXPECT_TRUE(estimateTpd(headCloud(5, -5), 100.0, 60.0).valid);
    EXPECT_FALSE(estimateTpd(nullptr, 100.0, 120.0).valid);
    // A 30 degree tilt of the front-back line: a badly aligned scan.
    const double shift = 75.0 * std::tan(30.0 * M_PI / 180.0);
    EXPECT_FALSE(estimateTpd(headCloud(shift, -shift), 100.0, 120.0).valid);
    // Centroids 40 mm apart pass, closer do not.
    EXPECT_TRUE(estimateTpd(headCloud(0, 0, 20.0), 100.0, 120.0).valid);
    EXPECT_FALSE(estimateTpd(headCloud(0, 0, 19.9), 100.0, 120.0).valid);
    // Fifteen points in the band: both centroids are the same mean.
    std::vector<std::array<double, 3>> few;
    for (int i = 0; i < 15; ++i)
        few.push_back({0.0, -70.0 + 10.0 * i, 40.0});
    EXPECT_FALSE(estimateTpd(cloud(few), 100.0, 120.0).valid);
}

TEST(ExtremePoints, SelectsTheFarthestAcceptedPointsWithTiesToHigherIndices)
{
    std::vector<std::array<double, 3>> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back({double(i), 0.0, 0.0});
    std::array<double, 3> c{-7, -7, -7};
    ASSERT_TRUE(extremePointsCentroid(cloud(ten), {1, 0, 0}, 15, {0, 0, 0}, {}, c));
    EXPECT_DOUBLE_EQ(c[0], 4.5);
    ASSERT_TRUE(extremePointsCentroid(cloud(ten), {2, 0, 0}, 3, {0, 0, 0}, {}, c));
    EXPECT_DOUBLE_EQ(c[0], 8.0);
    // Points 1 and 2 share the projection on +y: the higher index (2, at x = 20) wins the last place.
    const auto tie = cloud({{0, 5, 0}, {10, 3, 0}, {20, 3, 0}, {30, 1, 0}});
    ASSERT_TRUE(extremePointsCentroid(tie, {0, 1, 0}, 2, {0, 0, 0}, {}, c));
    EXPECT_DOUBLE_EQ(c[0], 10.0);
    // A zero direction: every projection is 0, so the highest indices are taken.
    ASSERT_TRUE(extremePointsCentroid(cloud(ten), {0, 0, 0}, 2, {0, 0, 0}, {}, c));
    EXPECT_DOUBLE_EQ(c[0], 8.5);
    c = {-7, -7, -7};
    const PointFilter none = [](const std::array<double, 3>&) { return false; };
    EXPECT_FALSE(extremePointsCentroid(cloud(ten), {1, 0, 0}, 3, {0, 0, 0}, none, c));
    EXPECT_FALSE(extremePointsCentroid(cloud(ten), {1, 0, 0}, 0, {0, 0, 0}, {}, c));
    EXPECT_FALSE(extremePointsCentroid(nullptr, {1, 0, 0}, 3, {0, 0, 0}, {}, c));
    EXPECT_EQ(c, (std::array<double, 3>{-7, -7, -7}));
}
