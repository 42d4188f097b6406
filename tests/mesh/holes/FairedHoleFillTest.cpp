#include "mesh/holes/FairedHoleFill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace fendral::mesh;

namespace {

constexpr int kHalf = 4; // grid points from -4 to 4 mm along x and y

std::size_t gridPoint(int x, int y)
{
    return static_cast<std::size_t>((y + kHalf) * (2 * kHalf + 1) + (x + kHalf));
}

// A gently curved square of 8 x 8 cells with the 4 x 4 cells in its middle cut out: a hole whose
// rim is the 16 points at distance 2 (along the larger axis) from the centre, four of them with
// a coordinate of 0.
TriangleSoup squareWithAHole(std::vector<std::size_t>& rim)
{
    TriangleSoup soup;
    for (int y = -kHalf; y <= kHalf; ++y) {
        for (int x = -kHalf; x <= kHalf; ++x) {
            soup.points.push_back({double(x), double(y), 0.05 * (x * x + y * y)});
            if (std::max(std::abs(x), std::abs(y)) == 2) {
                rim.push_back(gridPoint(x, y));
            }
        }
    }
    for (int y = -kHalf; y < kHalf; ++y) {
        for (int x = -kHalf; x < kHalf; ++x) {
            if (x >= -2 && x < 2 && y >= -2 && y < 2) {
                continue;
            }
            const std::size_t a = gridPoint(x, y);
            const std::size_t b = gridPoint(x + 1, y);
            const std::size_t c = gridPoint(x + 1, y + 1);
            const std::size_t d = gridPoint(x, y + 1);
            soup.triangles.push_back({a, b, c});
            soup.triangles.push_back({a, c, d});
        }
    }
    return soup;
}

// The triangle of the soup that has the corner `point`.
std::size_t triangleWith(const TriangleSoup& soup, std::size_t point)
{
    for (std::size_t t = 0; t < soup.triangles.size(); ++t) {
        for (std::size_t corner : soup.triangles[t]) {
            if (corner == point) {
                return t;
            }
        }
    }
    return soup.triangles.size();
}

// The patch's triangles with its new points numbered after `pointCount` soup points instead of
// after the soup's own.
std::vector<std::array<std::size_t, 3>> renumbered(const FairedHolePatch& patch, std::size_t soupPoints,
                                                   std::size_t pointCount)
{
    std::vector<std::array<std::size_t, 3>> triangles = patch.triangles;
    for (auto& t : triangles) {
        for (std::size_t& corner : t) {
            corner = corner >= soupPoints ? corner - soupPoints + pointCount : corner;
        }
    }
    return triangles;
}

// A soup that needs repairing (equal points, a triangle given twice, a point no triangle uses)
// is repaired before it is filled, and gets the patch its repaired form gets: the same as the
// clean soup's. A clean soup is filled without the repair, which would change nothing on it.
TEST(FairedHoleFill, ASoupThatNeedsRepairGetsThePatchOfItsRepairedForm)
{
    std::vector<std::size_t> rim;
    const TriangleSoup clean = squareWithAHole(rim);
    const std::array<double, 3> centre{0.0, 0.0, 0.05};
    const std::optional<FairedHolePatch> expected = fillRimHole(clean, rim, centre, 1);
    ASSERT_TRUE(expected);
    // Closing a hole of 16 rim points takes at least 14 triangles; the refinement adds points.
    ASSERT_GE(expected->triangles.size(), 14u);
    ASSERT_FALSE(expected->newPoints.empty());

    const std::size_t rimPoint = gridPoint(0, 2); // (0, 2, 0.2): x is 0
    const struct Case {
        std::string name;
        std::function<void(TriangleSoup&)> spoil;
    } cases[] = {
        {"a rim point given again, one triangle using the copy",
         [&](TriangleSoup& soup) {
             soup.points.push_back(soup.points[rimPoint]);
             for (std::size_t& corner : soup.triangles[triangleWith(soup, rimPoint)]) {
                 corner = corner == rimPoint ? soup.points.size() - 1 : corner;
             }
         }},
        {"a rim point given again with -0 for its 0",
         [&](TriangleSoup& soup) {
             std::array<double, 3> copy = soup.points[rimPoint];
             copy[0] = -0.0;
             soup.points.push_back(copy);
             for (std::size_t& corner : soup.triangles[triangleWith(soup, rimPoint)]) {
                 corner = corner == rimPoint ? soup.points.size() - 1 : corner;
             }
         }},
        {"a triangle given twice, the second time the other way round",
         [](TriangleSoup& soup) {
             const std::array<std::size_t, 3> t = soup.triangles[5];
             soup.triangles.push_back({t[0], t[2], t[1]});
         }},
        {"a point no triangle uses",
         [](TriangleSoup& soup) {
             soup.points.push_back({10.0, 10.0, 10.0});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TriangleSoup spoilt = clean;
        c.spoil(spoilt);
        const std::optional<FairedHolePatch> patch = fillRimHole(spoilt, rim, centre, 1);
        ASSERT_TRUE(patch);
        EXPECT_EQ(renumbered(*patch, spoilt.points.size(), clean.points.size()), expected->triangles);
        EXPECT_EQ(patch->newPoints, expected->newPoints);
        EXPECT_EQ(patch->faired, expected->faired);
    }
}

} // namespace
