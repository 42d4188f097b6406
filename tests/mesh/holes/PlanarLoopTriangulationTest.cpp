#include "mesh/holes/PlanarLoopTriangulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

using namespace fendral::mesh;

namespace {

using Points = std::vector<std::array<double, 2>>;
using Triangles = std::vector<std::array<std::size_t, 3>>;

double signedArea(const Points& p, const std::array<std::size_t, 3>& t)
{
    return 0.5 * ((p[t[1]][0] - p[t[0]][0]) * (p[t[2]][1] - p[t[0]][1]) -
                  (p[t[1]][1] - p[t[0]][1]) * (p[t[2]][0] - p[t[0]][0]));
}

std::set<std::pair<std::size_t, std::size_t>> edgesOf(const Triangles& triangles)
{
    std::set<std::pair<std::size_t, std::size_t>> edges;
    for (const auto& t : triangles) {
        for (int c = 0; c < 3; ++c) {
            edges.insert(std::minmax(t[c], t[(c + 1) % 3]));
        }
    }
    return edges;
}

// A comb: a 10 x 4 bar with three narrow teeth 3 high. The bar's Delaunay triangulation cuts
// across the gaps between the teeth; the constrained one keeps every loop edge.
Points comb()
{
    return {{0, 0}, {10, 0}, {10, 7}, {9, 7}, {9, 4}, {6.5, 4}, {6.5, 7}, {5.5, 7}, {5.5, 4},
            {3, 4}, {3, 7}, {2, 7}, {2, 4}, {1, 4}, {1, 7}, {0, 7}};
}

} // namespace

// The triangles cover the hull of the points once, counter-clockwise, keep every loop edge and
// use every point; equal points and loops that cross themselves give nothing.
TEST(PlanarLoopTriangulation, CoversTheHullKeepingEveryLoopEdgeOrGivesNothing)
{
    Points squareWithCentre{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1.2}};
    Points combWithInside = comb();
    combWithInside.push_back({5.0, 2.0});
    const struct {
        const char* name;
        Points points;
        std::size_t loopSize;
        double hullArea; // 0: nothing expected
    } cases[] = {
        {"square and a point inside", squareWithCentre, 4, 4.0},
        // The comb's hull is the 10 x 7 rectangle; its gaps are filled by triangles outside the loop.
        {"comb with a point inside", combWithInside, 16, 70.0},
        {"loop alone", comb(), 16, 70.0},
        {"two equal points", {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {2, 0}}, 4, 0.0},
        {"loop crossing itself", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 4, 0.0},
        {"fewer than three loop points", {{0, 0}, {1, 0}}, 2, 0.0},
        {"loop longer than the points", {{0, 0}, {1, 0}, {0, 1}}, 4, 0.0},
    };
    for (const auto& c : cases) {
        const Triangles triangles = constrainedLoopTriangulation(c.points, c.loopSize);
        if (c.hullArea == 0.0) {
            EXPECT_TRUE(triangles.empty()) << c.name;
            continue;
        }
        double area = 0.0;
        std::set<std::size_t> used;
        for (const auto& t : triangles) {
            const double a = signedArea(c.points, t);
            EXPECT_GT(a, 0.0) << c.name;
            area += a;
            used.insert(t.begin(), t.end());
        }
        EXPECT_NEAR(area, c.hullArea, 1e-9) << c.name;
        EXPECT_EQ(used.size(), c.points.size()) << c.name;
        const auto edges = edgesOf(triangles);
        for (std::size_t i = 0; i < c.loopSize; ++i) {
            EXPECT_EQ(edges.count(std::minmax(i, (i + 1) % c.loopSize)), 1u) << c.name << ": loop edge " << i;
        }
    }
}

// Inside a convex loop the result is the Delaunay triangulation: no point lies inside the
// circumcircle of a triangle (checked on a jittered grid inside a circle of 24 points).
TEST(PlanarLoopTriangulation, InsideAConvexLoopNoPointLiesInATrianglesCircumcircle)
{
    Points points;
    for (int i = 0; i < 24; ++i) {
        const double angle = 2.0 * M_PI * i / 24.0;
        points.push_back({10.0 * std::cos(angle), 10.0 * std::sin(angle)});
    }
    for (int x = -6; x <= 6; x += 2) {
        for (int y = -6; y <= 6; y += 2) {
            points.push_back({x + 0.13 * std::sin(3.0 * x + y), y + 0.11 * std::cos(x - 2.0 * y)});
        }
    }
    const Triangles triangles = constrainedLoopTriangulation(points, 24);
    ASSERT_FALSE(triangles.empty());
    for (const auto& t : triangles) {
        const auto& a = points[t[0]];
        const auto& b = points[t[1]];
        const auto& c = points[t[2]];
        for (std::size_t p = 0; p < points.size(); ++p) {
            if (p == t[0] || p == t[1] || p == t[2]) {
                continue;
            }
            const auto& d = points[p];
            const double ax = a[0] - d[0], ay = a[1] - d[1];
            const double bx = b[0] - d[0], by = b[1] - d[1];
            const double cx = c[0] - d[0], cy = c[1] - d[1];
            const double inCircle = (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
                                    (cx * cx + cy * cy) * (ax * by - bx * ay);
            EXPECT_LE(inCircle, 1e-9) << "point " << p << " inside a triangle's circumcircle";
        }
    }
}
