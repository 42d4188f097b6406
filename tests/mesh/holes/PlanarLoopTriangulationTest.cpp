#include "mesh/holes/PlanarLoopTriangulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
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
    return {{0, 0},   {10, 0}, {10, 7}, {9, 7}, {9, 4}, {6.5, 4}, {6.5, 7}, {5.5, 7},
            {5.5, 4}, {3, 4},  {3, 7},  {2, 7}, {2, 4}, {1, 4},   {1, 7},   {0, 7}};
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
            const double inCircle = (ax * ax + ay * ay) * (bx * cy - cx * by) -
                                    (bx * bx + by * by) * (ax * cy - cx * ay) +
                                    (cx * cx + cy * cy) * (ax * by - bx * ay);
            EXPECT_LE(inCircle, 1e-9) << "point " << p << " inside a triangle's circumcircle";
        }
    }
}

// The section inside the loops is covered once: triangles counter-clockwise, their areas adding
// up to the section's, every segment an edge of exactly one kept triangle and every other kept
// edge shared by two. Holes stay open, islands in holes are filled, a slit a micrometre wide
// and two loops touching at one point are kept apart; equal points and crossing loops give
// nothing.
TEST(PlanarLoopTriangulation, RegionInsideLoopsIsCoveredOnceOrNothing)
{
    using Segments = std::vector<std::array<std::size_t, 2>>;
    const auto square = [](Points& points, Segments& segments, double x, double y, double side) {
        const std::size_t first = points.size();
        points.insert(points.end(), {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
        for (std::size_t k = 0; k < 4; ++k) {
            segments.push_back({first + k, first + (k + 1) % 4});
        }
    };
    const auto loop = [](Points& points, Segments& segments, const Points& corners) {
        const std::size_t first = points.size();
        points.insert(points.end(), corners.begin(), corners.end());
        for (std::size_t k = 0; k < corners.size(); ++k) {
            segments.push_back({first + k, first + (k + 1) % corners.size()});
        }
    };
    struct Case {
        const char* name;
        Points points;
        Segments segments;
        double area; // 0: nothing expected
    };
    std::vector<Case> cases;
    {
        Case c{"square with a square hole", {}, {}, 100.0 - 16.0};
        square(c.points, c.segments, 0, 0, 10);
        square(c.points, c.segments, 3, 3, 4);
        cases.push_back(c);
    }
    {
        Case c{"island in the hole", {}, {}, 100.0 - 36.0 + 4.0};
        square(c.points, c.segments, 0, 0, 10);
        square(c.points, c.segments, 2, 2, 6);
        square(c.points, c.segments, 4, 4, 2);
        c.points.push_back({9.5, 0.5}); // used by no segment: ignored
        cases.push_back(c);
    }
    {
        // A U whose slit is 1e-3 wide and 8 deep: the runs on both sides nearly touch.
        Case c{"slit a micrometre wide", {}, {}, 100.0 - 8e-3};
        loop(c.points, c.segments,
             {{0, 0}, {10, 0}, {10, 10}, {5.0005, 10}, {5.0005, 2}, {4.9995, 2}, {4.9995, 10}, {0, 10}});
        cases.push_back(c);
    }
    {
        Case c{"two triangles pinched at one point", {}, {}, 3.0};
        loop(c.points, c.segments, {{0, 0}, {2, 0}, {1, 1}});
        c.points.push_back({3, 2});
        c.points.push_back({-1, 2});
        const std::size_t pinch = 2;
        c.segments.push_back({pinch, 3});
        c.segments.push_back({3, 4});
        c.segments.push_back({4, pinch});
        cases.push_back(c);
    }
    {
        Case c{"two loops crossing", {}, {}, 0.0};
        square(c.points, c.segments, 0, 0, 4);
        square(c.points, c.segments, 2, 2, 4);
        cases.push_back(c);
    }
    {
        Case c{"two equal points", {}, {}, 0.0};
        square(c.points, c.segments, 0, 0, 4);
        square(c.points, c.segments, 4, 0, 4);
        cases.push_back(c);
    }
    cases.push_back({"segment out of range", {{0, 0}, {1, 0}, {0, 1}}, {{0, 1}, {1, 2}, {2, 3}}, 0.0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Triangles triangles = constrainedRegionTriangulation(c.points, c.segments);
        if (c.area == 0.0) {
            EXPECT_TRUE(triangles.empty());
            continue;
        }
        double area = 0.0;
        std::map<std::pair<std::size_t, std::size_t>, int> uses;
        for (const auto& t : triangles) {
            const double a = signedArea(c.points, t);
            EXPECT_GT(a, 0.0);
            area += a;
            for (int k = 0; k < 3; ++k) {
                ++uses[std::minmax(t[k], t[(k + 1) % 3])];
            }
        }
        EXPECT_NEAR(area, c.area, 1e-9);
        std::set<std::pair<std::size_t, std::size_t>> boundary;
        for (const auto& s : c.segments) {
            boundary.insert(std::minmax(s[0], s[1]));
        }
        for (const auto& [edge, count] : uses) {
            EXPECT_EQ(count, boundary.count(edge) ? 1 : 2) << edge.first << "-" << edge.second;
        }
        for (const auto& edge : boundary) {
            EXPECT_TRUE(uses.count(edge)) << "segment " << edge.first << "-" << edge.second << " is no edge";
        }
    }
}
