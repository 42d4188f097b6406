#include "geometry/surface/FloorKeepingSmoothing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::surface;

namespace {

// A 60 x 60 mm sheet of points 0.5 mm apart, its rows bent a little out of the plane.
std::vector<core::Vec3> floorSheet()
{
    std::vector<core::Vec3> points;
    for (int i = 0; i <= 120; ++i) {
        for (int j = 0; j <= 120; ++j) {
            const double x = -30.0 + 0.5 * i;
            const double y = -30.0 + 0.5 * j;
            points.push_back({x, y, 0.01 * x * x});
        }
    }
    return points;
}

// Largest difference between points at most 0.75 mm apart (grid neighbours and diagonals).
double largestStep(const std::vector<core::Vec3>& points, const std::vector<double>& values)
{
    double step = 0.0;
    const std::size_t row = 121;
    for (std::size_t k = 0; k < points.size(); ++k) {
        for (const std::size_t other : {k + 1, k + row, k + row + 1}) {
            if (other < points.size() && std::abs(points[other][1] - points[k][1]) < 0.75 &&
                std::abs(points[other][0] - points[k][0]) < 0.75) {
                step = std::max(step, std::abs(values[other] - values[k]));
            }
        }
    }
    return step;
}

} // namespace

TEST(FloorKeepingSmoothing, TheResultIsSmoothAndNeverBelowTheInputAnywhere)
{
    const std::vector<core::Vec3> points = floorSheet();
    std::mt19937 random(3);
    std::uniform_real_distribution<double> noise(0.0, 3.0);
    struct Case {
        std::string name;
        std::function<double(const core::Vec3&)> value;
        double largestStepAfter;
    };
    const std::vector<Case> cases{
        // A cap judged on noise: 1 to 4 mm from point to point.
        {"noise", [&](const core::Vec3&) { return 1.0 + noise(random); }, 0.8},
        // Isolated peaks of 6 mm on a 1 mm field, one every 10 mm.
        {"peaks",
         [](const core::Vec3& p) {
             return std::fmod(std::abs(p[0]), 10.0) < 0.25 && std::fmod(std::abs(p[1]), 10.0) < 0.25 ? 6.0 : 1.0;
         },
         2.0},
        // A step of 4 mm along x = 0.
        {"step", [](const core::Vec3& p) { return p[0] < 0.0 ? 1.0 : 5.0; }, 1.5},
    };
    for (const Case& c : cases) {
        std::vector<double> values;
        for (const core::Vec3& p : points) {
            values.push_back(c.value(p));
        }
        const std::vector<double> smoothed = smoothAboveFloor(points, values, 2.0);
        ASSERT_EQ(smoothed.size(), values.size()) << c.name;
        double highest = 0.0;
        for (std::size_t k = 0; k < values.size(); ++k) {
            ASSERT_GE(smoothed[k], values[k]) << c.name << " at " << k;
            highest = std::max(highest, values[k]);
        }
        EXPECT_LE(*std::max_element(smoothed.begin(), smoothed.end()), highest + 1e-9) << c.name;
        EXPECT_LT(largestStep(points, smoothed), c.largestStepAfter) << c.name;
        EXPECT_GT(largestStep(points, values), 2.5) << c.name;
    }
}

TEST(FloorKeepingSmoothing, AFlatFieldAndTheFarSideOfAStepAreKept)
{
    const std::vector<core::Vec3> points = floorSheet();
    const std::vector<double> flat(points.size(), 2.5);
    for (const double v : smoothAboveFloor(points, flat, 2.0)) {
        ASSERT_NEAR(v, 2.5, 1e-12);
    }
    // The high side keeps its value, the low side rises only within twice the radius of the step
    // and never past the high side.
    std::vector<double> step;
    for (const core::Vec3& p : points) {
        step.push_back(p[0] < 0.0 ? 1.0 : 5.0);
    }
    const std::vector<double> smoothed = smoothAboveFloor(points, step, 2.0);
    for (std::size_t k = 0; k < points.size(); ++k) {
        const double x = points[k][0];
        if (x >= 0.0) {
            ASSERT_NEAR(smoothed[k], 5.0, 1e-12) << x;
        } else if (x < -4.0 - 1e-9) {
            ASSERT_NEAR(smoothed[k], 1.0, 1e-12) << x;
        } else {
            ASSERT_LE(smoothed[k], 5.0 + 1e-12) << x;
        }
    }
}

TEST(FloorKeepingSmoothing, NoRadiusKeepsTheValuesAndMismatchedSizesGiveNothing)
{
    const std::vector<core::Vec3> points{{0, 0, 0}, {0.1, 0, 0}};
    const std::vector<double> values{1.0, 3.0};
    EXPECT_EQ(smoothAboveFloor(points, values, 0.0), values);
    EXPECT_EQ(smoothAboveFloor(points, values, -1.0), values);
    EXPECT_TRUE(smoothAboveFloor(points, {1.0}, 2.0).empty());
    EXPECT_TRUE(smoothAboveFloor({}, {}, 2.0).empty());
    // Two points within the radius: the lower one rises, neither goes past 3.
    const std::vector<double> both = smoothAboveFloor(points, values, 2.0);
    EXPECT_GT(both[0], 1.0);
    EXPECT_NEAR(both[1], 3.0, 1e-12);
}
