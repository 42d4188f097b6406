#include "geometry/trimlines/LoopUntangling.h"
#include "geometry/trimlines/OpenRimHeights.h"
#include "support/ScanCorpus.h"
#include "support/ScanLikeInfantHead.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::trimlines;

namespace {

constexpr double kAxisPi = 3.14159265358979323846;

core::Vec3 around(double azimuthDeg, double radius, double height)
{
    const double a = azimuthDeg * kAxisPi / 180.0;
    return {radius * std::sin(a), radius * std::cos(a), height};
}

// A ring of radius 80 at height 10 with a tab between 40 and 60 degrees that drops to -20:
// its walls leave the ring at 40 and 60 and reach the bottom at 40 + lean and 60 - lean, so
// a lean over 10 makes a bow tie of the tab in the unrolled view.
std::vector<core::Vec3> ringWithTab(double lean)
{
    std::vector<core::Vec3> loop;
    for (int a = 0; a < 40; a += 2) {
        loop.push_back(around(a, 80.0, 10.0));
    }
    for (int k = 0; k <= 9; ++k) {
        loop.push_back(around(40.0 + lean * k / 9.0, 80.0, 10.0 - 30.0 * k / 9.0));
    }
    for (int k = 1; k < 10; ++k) {
        loop.push_back(around(40.0 + lean + (20.0 - 2.0 * lean) * k / 10.0, 80.0, -20.0));
    }
    for (int k = 0; k <= 7; ++k) {
        loop.push_back(around(60.0 - lean + lean * k / 7.0, 80.0, -20.0 + 30.0 * k / 7.0));
    }
    for (int a = 62; a < 360; a += 2) {
        loop.push_back(around(a, 80.0, 10.0));
    }
    return loop;
}

// Crossing segment pairs in the unrolled view (azimuth times 80 across, height up).
int crossingsOf(const std::vector<core::Vec3>& loop)
{
    std::vector<std::array<double, 2>> q;
    for (const core::Vec3& p : loop) {
        q.push_back({std::atan2(p[0], p[1]) * 80.0, p[2]});
    }
    const auto side = [](const auto& a, const auto& b, const auto& c) {
        const double s = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        return s > 1e-12 ? 1 : (s < -1e-12 ? -1 : 0);
    };
    int count = 0;
    const std::size_t n = q.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        for (std::size_t j = i + 2; j + 1 < n; ++j) {
            if (std::abs(q[i][0] - q[j][0]) > 100.0) {
                continue; // across the seam behind the head
            }
            if (side(q[i], q[i + 1], q[j]) * side(q[i], q[i + 1], q[j + 1]) < 0 &&
                side(q[j], q[j + 1], q[i]) * side(q[j], q[j + 1], q[i + 1]) < 0) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace

TEST(LoopUntangling, ATabWhoseWallsCrossLosesItsBowTieAndKeepsTheRing)
{
    const mesh::geom::AxisFrame frame;
    const std::vector<core::Vec3> tangled = ringWithTab(20.0);
    ASSERT_GT(crossingsOf(tangled), 0);
    const std::vector<core::Vec3> untangled = untangleAroundAxis(tangled, frame, 0.0, 0.0);
    EXPECT_EQ(crossingsOf(untangled), 0);
    // The bow tie's lower wedge is the shorter stretch: what is left reaches only down to the
    // crossing, half way down the tab, and every ring point is kept once.
    double lowest = 1e9;
    for (const core::Vec3& p : untangled) {
        lowest = std::min(lowest, p[2]);
    }
    EXPECT_NEAR(lowest, -5.0, 0.5);
    for (const core::Vec3& p : tangled) {
        if (std::abs(p[2] - 10.0) < 1e-9) {
            EXPECT_EQ(std::count_if(untangled.begin(), untangled.end(),
                                    [&p](const core::Vec3& q) { return core::distance(p, q) < 1e-9; }),
                      1);
        }
    }
    EXPECT_LT(untangled.size(), tangled.size() - 10);
}

TEST(LoopUntangling, SimpleLoopsAndLoopsBesideTheAxisComeBackUnchanged)
{
    const mesh::geom::AxisFrame frame;
    const std::vector<core::Vec3> simple = ringWithTab(-5.0);
    ASSERT_EQ(crossingsOf(simple), 0);
    EXPECT_EQ(untangleAroundAxis(simple, frame, 0.0, 0.0), simple);
    // The same ring seen from an axis outside it does not go round that axis.
    const std::vector<core::Vec3> tangled = ringWithTab(20.0);
    EXPECT_EQ(untangleAroundAxis(tangled, frame, 200.0, 0.0), tangled);
    const std::vector<core::Vec3> three(tangled.begin(), tangled.begin() + 3);
    EXPECT_EQ(untangleAroundAxis(three, frame, 0.0, 0.0), three);
}

TEST(OpenRimHeights, TheNeckOfAScanLikeHeadIsItsRimAndItsHolesAreNot)
{
    // The neck rim wanders between -23 and -17 (and 0.3 mm of noise); the holes lie above it.
    const vtkSmartPointer<vtkPolyData> head = test::scanLikeInfantHead(60, 120, 3);
    corpus::HoleLayout layout;
    layout.holeCount = 10;
    layout.ringSteps = 1;
    const corpus::PunchedHoles holes = corpus::punchHoles(head, layout, 4);
    ASSERT_GE(holes.holes, 5);
    const OpenRimHeights rim = OpenRimHeights::of(holes.mesh, mesh::geom::AxisFrame{}, 0.0, 0.0);
    ASSERT_FALSE(rim.empty());
    double highest = -1e9;
    for (int azimuth = 0; azimuth < 360; azimuth += 5) {
        const double height = rim.highestNear(azimuth, 0.0);
        EXPECT_GT(height, -24.0) << azimuth;
        EXPECT_LT(height, -16.0) << azimuth;
        highest = std::max(highest, height);
    }
    // Over the whole turn: the rim's highest point.
    EXPECT_EQ(rim.highestBetween(0.0, 359.0, 1.0), highest);
    // A frame standing on its head sees the same rim upside down.
    mesh::geom::AxisFrame flipped;
    flipped.up = {0.0, 0.0, -1.0};
    flipped.side = {-1.0, 0.0, 0.0};
    const OpenRimHeights below = OpenRimHeights::of(holes.mesh, flipped, 0.0, 0.0);
    EXPECT_GT(below.highestNear(90.0, 3.0), 16.0);

    const OpenRimHeights closed =
        OpenRimHeights::of(corpus::ellipsoid(60.0, 60.0, 60.0, 40, 80), mesh::geom::AxisFrame{}, 0.0, 0.0);
    EXPECT_TRUE(closed.empty()) << "a closed surface has no rim";
    EXPECT_EQ(closed.highestNear(0.0, 5.0), OpenRimHeights::lowest());
}
