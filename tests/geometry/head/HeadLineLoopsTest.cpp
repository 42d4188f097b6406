/*
 * Tests the resampling of closed plane outlines, then the cutting of meshes at given heights. The
 * resampler is fed small hand-made outlines, where point count, spacing and position can be
 * predicted. The cutting tests compare each record's area and perimeter with the circle or ellipse
 * that the plane must produce. Loops are closed implicitly, the last point joining the first
 * without repeating it, so code that walks one has to wrap its index.
 */
#include "geometry/head/HeadLineLoops.h"

#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::head;

namespace {

constexpr double kLineLoopsPi = 3.14159265358979323846;

// Runs anticlockwise from (radius, 0) and stops one step short of the full turn, so the first
// point is not repeated.
Loop2 lineLoopsCircle(double radius, int count)
{
    Loop2 loop;
    for (int i = 0; i < count; ++i) {
        const double a = 2.0 * kLineLoopsPi * i / count;
        loop.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    return loop;
}

// The modulo adds the closing edge from the last point back to the first. An empty loop gives 0.
double lineLoopsClosedLength(const Loop2& loop)
{
    double length = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const auto& a = loop[i];
        const auto& b = loop[(i + 1) % loop.size()];
        length += std::hypot(b[0] - a[0], b[1] - a[1]);
    }
    return length;
}

} // namespace

TEST(HeadLineLoops, ResamplesACircleAtEvenArcLengthOnTheCurve)
{
    // With 24 points the straight edges sag 50 (1 - cos 7.5°), about 0.43, inside the circle. The
    // 0.05 radius tolerance below therefore fails for plain linear interpolation and needs the
    // curve.
    const Loop2 coarse = lineLoopsCircle(50.0, 24);
    const Loop2 out = resampleClosedContour2D(coarse, 1.0);

    // The spline through 24 points of a circle stays within a hair of it, so about 2 pi 50
    // points 1 mm apart come out, the first one the input's first point.
    ASSERT_NEAR(static_cast<double>(out.size()), 2.0 * kLineLoopsPi * 50.0, 1.0);
    EXPECT_DOUBLE_EQ(out.front()[0], coarse.front()[0]);
    EXPECT_DOUBLE_EQ(out.front()[1], coarse.front()[1]);
    // Gaps are compared with their own mean and not with 1.0, because a whole number of points
    // cannot divide 314.16 mm into exact millimetres.
    const double step = lineLoopsClosedLength(out) / static_cast<double>(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_NEAR(std::hypot(out[i][0], out[i][1]), 50.0, 0.05) << i;
        const auto& next = out[(i + 1) % out.size()];
        EXPECT_NEAR(std::hypot(next[0] - out[i][0], next[1] - out[i][1]), step, 0.01) << i;
    }
}

TEST(HeadLineLoops, ResampleLeavesDegenerateInputsAndKeepsAtLeastThreePoints)
{
    const Loop2 triangle{{0.0, 0.0}, {10.0, 0.0}, {0.0, 10.0}};
    const Loop2 square{{-10.0, -10.0}, {10.0, -10.0}, {10.0, 10.0}, {-10.0, 10.0}};
    // Five points, so the three-point case does not catch it; what makes it degenerate is its zero
    // length.
    const Loop2 coincident(5, Point2{3.0, 4.0});
    struct Case {
        const char* name;
        Loop2 contour;
        double spacing;
    };
    for (const Case& c : {Case{"three points", triangle, 1.0}, Case{"zero spacing", square, 0.0},
                          Case{"negative spacing", square, -2.0}, Case{"all points coincide", coincident, 1.0}})
        EXPECT_EQ(resampleClosedContour2D(c.contour, c.spacing), c.contour) << c.name;

    // The square's outline is 80 long, so a spacing of 1000 would leave no points at all; three is
    // the fewest that still enclose an area.
    EXPECT_EQ(resampleClosedContour2D(square, 1000.0).size(), 3u);

    // Repeated points give zero knot gaps; the result must stay finite.
    Loop2 repeated = square;
    // Doubles the corner (10, -10), so two neighbours in the outline lie zero distance apart.
    repeated.insert(repeated.begin() + 1, repeated[1]);
    for (const Point2& p : resampleClosedContour2D(repeated, 1.0))
        ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
}

TEST(HeadLineLoops, CutsASphereAtEveryHeightInTheOrderGiven)
{
    auto sphere = corpus::sphere(50.0, 120, 240);
    // Unsorted, so a result sorted by height would fail, and with 80 lying above the sphere's top
    // at 50.
    const std::vector<double> heights{30.0, -20.0, 0.0, 80.0, 10.0};
    const auto records = extractLineLoops(sphere, heights);

    ASSERT_EQ(records.size(), heights.size());
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const auto& record = records[i];
        // Checked for the missed cut too: a height without a loop still gets its record, which
        // keeps records and heights paired by index.
        EXPECT_EQ(record.height, heights[i]);
        if (heights[i] > 50.0) {
            EXPECT_FALSE(record.found);
            EXPECT_TRUE(record.loop.empty());
            continue;
        }
        ASSERT_TRUE(record.found) << heights[i];
        // The cut at height 30 is a circle of radius sqrt(2500 - 900) = 40, with an area of about
        // 5027.
        const double r = std::sqrt(50.0 * 50.0 - heights[i] * heights[i]);
        EXPECT_NEAR(record.area, kLineLoopsPi * r * r, 0.01 * kLineLoopsPi * r * r) << heights[i];
        EXPECT_NEAR(record.perimeter, 2.0 * kLineLoopsPi * r, 0.01 * 2.0 * kLineLoopsPi * r) << heights[i];
        // Closed implicitly: the last point does not repeat the first.
        const auto& first = record.loop.front();
        const auto& last = record.loop.back();
        EXPECT_GT(std::hypot(last[0] - first[0], last[1] - first[1]), 1e-4);
        // A dense cut is one loop, not pieces of a bounded strip length.
        EXPECT_GT(record.loop.size(), 240u);
    }
}

TEST(HeadLineLoops, KeepsTheLargestLoopAndDropsSmallOrEmptyCuts)
{
    auto big = corpus::sphere(40.0, 60, 120);
    auto small = corpus::sphere(20.0, 60, 120);
    auto tiny = corpus::sphere(5.0, 30, 60); // cut area about 78 mm2 at z = 0
    // Works on a deep copy, because moving the points of the mesh itself would also shift the
    // caller's sphere.
    auto shiftedCopy = [](vtkPolyData* mesh, double dx) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(mesh);
        for (vtkIdType i = 0; i < copy->GetNumberOfPoints(); ++i) {
            double p[3];
            copy->GetPoint(i, p);
            copy->GetPoints()->SetPoint(i, p[0] + dx, p[1], p[2]);
        }
        return copy;
    };
    // The small sphere comes first and spans x from -120 to -80, clear of the big one. Taking the
    // first loop found would give an area of about 1257 instead of 5027.
    auto pair = corpus::twoShells(shiftedCopy(small, -100.0), big);
    const auto records = extractLineLoops(pair, {0.0});
    ASSERT_TRUE(records[0].found);
    EXPECT_NEAR(records[0].area, kLineLoopsPi * 40.0 * 40.0, 0.01 * kLineLoopsPi * 1600.0);
    // Distances from the origin show that the points themselves, and not just the area, come from
    // the big sphere.
    for (const Point2& p : records[0].loop)
        EXPECT_NEAR(std::hypot(p[0], p[1]), 40.0, 0.2);

    // The plane does cut this sphere, but the loop is too small to be accepted, so it counts as
    // not found.
    EXPECT_FALSE(extractLineLoops(tiny, {0.0})[0].found);
    EXPECT_TRUE(extractLineLoops(big, {}).empty());
    // A null mesh still gives one record for each height, marked not found and carrying that
    // height; only an empty height list gives an empty result.
    const auto none = extractLineLoops(nullptr, {1.0, 2.0});
    ASSERT_EQ(none.size(), 2u);
    EXPECT_FALSE(none[0].found);
    EXPECT_EQ(none[1].height, 2.0);
}

TEST(HeadLineLoops, CutsANoisyScanWithSliversLikeACleanOne)
{
    auto head = corpus::ellipsoid(70.0, 85.0, 75.0, 150, 300);
    corpus::addScanNoise(head, 0.3, 0.2, 11);
    head = corpus::withSliversAndNeedles(head, 200, 12);
    const auto records = extractLineLoops(head, {-30.0, 0.0, 40.0});
    for (const auto& record : records) {
        ASSERT_TRUE(record.found) << record.height;
        // Both half axes of the cut shrink by this factor, so the area shrinks by its square: at
        // -30, s * s is 0.84 and the area falls from about 18692 to 15702.
        const double s = std::sqrt(1.0 - record.height * record.height / (75.0 * 75.0));
        const double expectedArea = kLineLoopsPi * 70.0 * s * 85.0 * s;
        EXPECT_NEAR(record.area, expectedArea, 0.02 * expectedArea) << record.height;
        // Noise adds wiggle to the raw cut; the 1 mm resampling keeps the perimeter near the
        // ellipse's (Ramanujan's approximation).
        const double a = 70.0 * s;
        const double b = 85.0 * s;
        // The shrink factor cancels here, leaving (15 / 155) squared, about 0.0094, at each
        // height. At height 0 the perimeter comes to about 488.
        const double h = (a - b) * (a - b) / ((a + b) * (a + b));
        const double ellipse = kLineLoopsPi * (a + b) * (1.0 + 3.0 * h / (10.0 + std::sqrt(4.0 - 3.0 * h)));
        // Wider than the 2 % allowed for the area, since wiggles in and out largely cancel in an
        // area but add to a length.
        EXPECT_NEAR(record.perimeter, ellipse, 0.03 * ellipse) << record.height;
    }
}
