/*
 * Tests the finishing step that gives a raw flat layout its true size and direction, together with
 * the convex hull and the smallest-rectangle angle. A grid or fan supplies the 3D vertices,
 * triangles and border ids, and a layout of those vertices in the same order is derived with a
 * known scale, rotation or stretch. finishUnwrapLayout then changes that layout in place and
 * returns its distortion, so the tests check both the moved points and the percentages. The tests
 * that look at stderr set or clear FLATTEN_DEBUG before they start capturing.
 */
#include "geometry/shellfeatures/UnwrapLayoutFinish.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace fendral;
using namespace fendral::geometry::shellfeatures;

namespace {

constexpr double kLayoutTestPi = 3.14159265358979323846;

// A flat grid of w x h squares of `step` mm in z = 0, two triangles per square.
struct LayoutTestGrid {
    // Row by row, so the point in column x of row y has index y * (w + 1) + x, and there are (w +
    // 1) * (h + 1) points.
    std::vector<core::Vec3> vertices;
    std::vector<MeshTriangle> triangles;
    std::vector<int> border; // counter-clockwise
};

LayoutTestGrid layoutTestGrid(int w, int h, double step)
{
    LayoutTestGrid grid;
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x)
            grid.vertices.push_back({x * step, y * step, 0.0});
    auto id = [w](int x, int y) { return y * (w + 1) + x; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Both triangles share the diagonal from (x, y) to (x + 1, y + 1) and turn
            // counter-clockwise seen from +z. With w = 10 the first square gives 0, 1, 12 and 0,
            // 12, 11.
            grid.triangles.push_back({id(x, y), id(x + 1, y), id(x + 1, y + 1)});
            grid.triangles.push_back({id(x, y), id(x + 1, y + 1), id(x, y + 1)});
        }
    }
    // Each of the four runs leaves out its last corner, which the next run adds first. The border
    // therefore has no repeated id: a 10 x 4 grid gives 28.
    for (int x = 0; x < w; ++x)
        grid.border.push_back(id(x, 0));
    for (int y = 0; y < h; ++y)
        grid.border.push_back(id(w, y));
    for (int x = w; x > 0; --x)
        grid.border.push_back(id(x, h));
    for (int y = h; y > 0; --y)
        grid.border.push_back(id(0, y));
    return grid;
}

// Scales and rotates about the origin, then adds the offset unscaled. z is dropped and the order
// kept, so layout[i] belongs to vertices[i].
std::vector<FlatPoint> layoutTestTransformed(const std::vector<core::Vec3>& vertices, double scale, double angle,
                                             FlatPoint offset)
{
    std::vector<FlatPoint> layout;
    for (const core::Vec3& v : vertices)
        layout.push_back({scale * (v[0] * std::cos(angle) - v[1] * std::sin(angle)) + offset[0],
                          scale * (v[0] * std::sin(angle) + v[1] * std::cos(angle)) + offset[1]});
    return layout;
}

struct LayoutTestEnvironment {
    // A null value clears the variable. The destructor clears it too, so a setting made by one
    // test does not reach the next.
    explicit LayoutTestEnvironment(const char* value)
    {
        if (value)
            setenv("FLATTEN_DEBUG", value, 1);
        else
            unsetenv("FLATTEN_DEBUG");
    }
    ~LayoutTestEnvironment() { unsetenv("FLATTEN_DEBUG"); }
};

} // namespace

TEST(UnwrapLayoutFinish, ConvexHullIsCounterClockwiseWithoutCollinearOrInnerPoints)
{
    // (2, 2) and (1, 3) lie inside, while (2, 0) and (0, 2) lie on the sides of the square and
    // must also go.
    const std::vector<FlatPoint> points{{2, 2}, {0, 0}, {4, 0}, {2, 0}, {4, 4}, {0, 4}, {1, 3}, {0, 2}};
    EXPECT_EQ(convexHull(points), (std::vector<FlatPoint>{{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
    // Two points come back in the order given, not sorted.
    const std::vector<FlatPoint> two{{3, 1}, {0, 0}};
    EXPECT_EQ(convexHull(two), two);
}

TEST(UnwrapLayoutFinish, MinimumAreaRectangleFindsTheRectangleDirection)
{
    EXPECT_DOUBLE_EQ(minAreaRectAngle({{0, 0}, {10, 0}, {10, 4}, {0, 4}}), 0.0);
    // Input without area gives 0, even this pair, whose direction is 45 degrees.
    EXPECT_DOUBLE_EQ(minAreaRectAngle({{0, 0}, {1, 1}}), 0.0);
    EXPECT_DOUBLE_EQ(minAreaRectAngle({{0, 0}, {0, 0}, {0, 0}}), 0.0);
    const double angle = 30.0 * kLayoutTestPi / 180.0;
    const std::vector<FlatPoint> rotated =
        convexHull(layoutTestTransformed({{0, 0, 0}, {10, 0, 0}, {10, 4, 0}, {0, 4, 0}}, 1.0, angle, {0, 0}));
    // std::remainder measures to the nearest multiple, so a result just below a quarter turn gives
    // a tiny negative number instead of almost 90 degrees.
    const double found = minAreaRectAngle(rotated);
    // Any side of the rectangle gives the same box: the angle is 30 degrees modulo 90.
    EXPECT_NEAR(std::remainder(found - angle, kLayoutTestPi / 2.0), 0.0, 1e-9);
}

TEST(UnwrapLayoutFinish, ScaledRotatedCopyComesBackToSizeAxisAlignedWithoutDistortion)
{
    LayoutTestEnvironment quiet(nullptr);
    const LayoutTestGrid grid = layoutTestGrid(10, 4, 5.0); // 50 x 20 mm
    // At scale 0.37 the 50 mm side is 18.5 mm long, so the finish has to enlarge the layout by
    // about 2.7 as well as turn it.
    std::vector<FlatPoint> layout =
        layoutTestTransformed(grid.vertices, 0.37, 30.0 * kLayoutTestPi / 180.0, {3.0, -2.0});
    testing::internal::CaptureStderr();
    const LayoutDistortion distortion = finishUnwrapLayout(grid.vertices, grid.triangles, grid.border, layout);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NEAR(distortion.meanPercent, 0.0, 1e-9);
    EXPECT_NEAR(distortion.peakPercent, 0.0, 1e-9);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const FlatPoint& p : layout) {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    // Axis-aligned: the bounding box is the 50 x 20 rectangle itself (either way round).
    const double longSide = std::max(maxX - minX, maxY - minY);
    const double shortSide = std::min(maxX - minX, maxY - minY);
    EXPECT_NEAR(longSide, 50.0, 1e-9);
    EXPECT_NEAR(shortSide, 20.0, 1e-9);
}

TEST(UnwrapLayoutFinish, AxisAlignedLayoutIsNotRotatedAndCollapsedLayoutIsNotScaled)
{
    LayoutTestEnvironment quiet(nullptr);
    const LayoutTestGrid grid = layoutTestGrid(6, 3, 2.0);
    // The correction for a scale of 2 is exactly 0.5, so the comparison below can demand equal
    // doubles. A rotation by even a rounding-sized angle could break it.
    std::vector<FlatPoint> layout = layoutTestTransformed(grid.vertices, 2.0, 0.0, {0, 0});
    finishUnwrapLayout(grid.vertices, grid.triangles, grid.border, layout);
    EXPECT_EQ(layout, layoutTestTransformed(grid.vertices, 1.0, 0.0, {0, 0}));

    // With all points in one place no factor can restore the size. The points must stay put, and
    // each edge, now of length 0, is 100 percent too short.
    std::vector<FlatPoint> collapsed(grid.vertices.size(), FlatPoint{4.0, -1.0});
    const LayoutDistortion distortion = finishUnwrapLayout(grid.vertices, grid.triangles, grid.border, collapsed);
    EXPECT_EQ(collapsed, std::vector<FlatPoint>(grid.vertices.size(), FlatPoint{4.0, -1.0}));
    EXPECT_NEAR(distortion.meanPercent, 100.0, 1e-9);
}

TEST(UnwrapLayoutFinish, ShortEdgesCountInTheMeanButNotInThePeak)
{
    // A fan of long edges laid out exactly, and triangles whose 3D short edge (1/100 of the
    // median) is stretched fourfold in the layout; one zero-length edge counts nowhere.
    std::vector<core::Vec3> vertices{{0, 0, 0}};
    std::vector<FlatPoint> layout{{0, 0}};
    std::vector<MeshTriangle> triangles;
    for (int i = 0; i < 40; ++i) {
        // Neighbouring rim points are 9 degrees and about 1.57 mm apart. The 40 spokes of 10 mm
        // put the median edge at 10 mm, which makes the 0.1 mm edges one hundredth of it.
        const double a = 2.0 * kLayoutTestPi * i / 40.0;
        vertices.push_back({10.0 * std::cos(a), 10.0 * std::sin(a), 0.0});
        layout.push_back({10.0 * std::cos(a), 10.0 * std::sin(a)});
    }
    // The modulo closes the fan: i = 40 gives the triangle 0, 40, 1.
    for (int i = 1; i <= 40; ++i)
        triangles.push_back({0, i, i % 40 + 1});
    const int shortBase = static_cast<int>(vertices.size());
    for (int i = 0; i < 5; ++i) {
        // Short edge (b, c) of 0.1 mm stretched to 0.4 mm; both ends at the same distance from
        // the hub so the long edges stay exact.
        const double a = 0.1 + i * 0.3;
        const int b = static_cast<int>(vertices.size());
        vertices.push_back({20.0 * std::cos(a), 20.0 * std::sin(a), 0.0});
        // The step runs along the tangent, at right angles to the radius. The long edge to this
        // point grows only from 20.00025 to about 20.0040 mm, some 0.02 percent, which stays under
        // the peak limit of 0.1.
        vertices.push_back({20.0 * std::cos(a) - 0.1 * std::sin(a), 20.0 * std::sin(a) + 0.1 * std::cos(a), 0.0});
        layout.push_back({20.0 * std::cos(a), 20.0 * std::sin(a)});
        layout.push_back({20.0 * std::cos(a) - 0.4 * std::sin(a), 20.0 * std::sin(a) + 0.4 * std::cos(a)});
        triangles.push_back({0, b, b + 1});
    }
    (void)shortBase;
    std::vector<int> outer;
    for (int i = 1; i <= 40; ++i)
        outer.push_back(i);

    LayoutTestEnvironment debug("1");
    testing::internal::CaptureStderr();
    const LayoutDistortion distortion = finishUnwrapLayout(vertices, triangles, outer, layout);
    const std::string line = testing::internal::GetCapturedStderr();
    // Each short edge is off by (0.4 - 0.1) / 0.1 = 300 percent. That must show in the mean, while
    // the peak below stays as if these edges were absent.
    EXPECT_GT(distortion.meanPercent, 0.05);
    EXPECT_LT(distortion.peakPercent, 0.1);
    // Exactly one diagnostic line; its largest raw error is the stretched short edge (~300%).
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix.
    EXPECT_EQ(line.rfind("[flatten] medyan kenar=", 0), 0u) << line;
    // The reported length is the 0.1 mm of the 3D edge, not its 0.4 mm in the layout.
    EXPECT_NE(line.find("(kenar 0.1000 mm)"), std::string::npos) << line;
}
