/*
 * Checks the unrolled view of a torso, in which angle becomes a column and height a row, along
 * with the sector curves for trim lines and the displaced axis. Points are placed at known angles
 * and heights, so each expected cell can be worked out by hand. Columns start at -180 degrees and
 * wrap round; rows start at zMin.
 */
#include "torso/design/UnrolledTorso.h"

#include "BracePhantoms.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fendral::scoliosis;
using namespace fendral::scoliosis::phantom;

namespace {

// A point at (angle, z) on a circle of radius 100 about the origin.
Vec3 at(double angleDeg, double z)
{
    return {100.0 * std::cos(angleDeg * kPi / 180.0), 100.0 * std::sin(angleDeg * kPi / 180.0), z};
}

// An empty grid has all five fields at zero or empty, so a refused request leaves no half-set size
// behind.
bool emptyGrid(const UnrolledGrid& g)
{
    return g.columns == 0 && g.rows == 0 && g.zMin == 0.0 && g.zMax == 0.0 && g.values.empty();
}

TEST(UnrolledGrid, UnusableRequestsGiveTheEmptyGrid)
{
    // Each request below spoils one argument of the good one at the end: 7 columns where 8 pass, a
    // row height of 0, a range of no height, no cloud, an unknown array.
    const auto cloud = pointCloud({at(0, 5)}, {1.0f});
    const TorsoAxis axis = straightAxis();
    EXPECT_TRUE(emptyGrid(sampleUnrolledGrid(cloud, axis, "v", 7, 5, 0, 10)));
    EXPECT_TRUE(emptyGrid(sampleUnrolledGrid(cloud, axis, "v", 8, 0, 0, 10)));
    EXPECT_TRUE(emptyGrid(sampleUnrolledGrid(cloud, axis, "v", 8, 5, 10, 10)));
    EXPECT_TRUE(emptyGrid(sampleUnrolledGrid(nullptr, axis, "v", 8, 5, 0, 10)));
    // A missing array is the empty grid, not a grid of NaN.
    EXPECT_TRUE(emptyGrid(sampleUnrolledGrid(cloud, axis, "missing", 8, 5, 0, 10)));
    const UnrolledGrid g = sampleUnrolledGrid(cloud, axis, "v", 8, 5, 0, 10);
    EXPECT_EQ(g.columns, 8);
    EXPECT_EQ(g.rows, 2);
}

TEST(UnrolledGrid, TopIsExcludedAndPlus180FallsIntoTheLastColumn)
{
    // 8 columns of 45 degrees, rows of 4 mm over 0..10 -> 3 rows, top 12.
    const auto cloud = pointCloud({Vec3{-100, 0.0, 1}, Vec3{-100, -0.0, 5}, at(0, 12), at(0, -0.001)}, {7, 3, 99, 98});
    const UnrolledGrid g = sampleUnrolledGrid(cloud, TorsoAxis{}, "v", 8, 4, 0, 10);
    ASSERT_EQ(g.rows, 3);
    EXPECT_EQ(g.zMax, 12.0);
    // The signed zero in y decides the side: 0.0 gives +180 degrees, which would be column 8 and
    // is put into 7, while -0.0 gives -180 and column 0.
    EXPECT_EQ(g.at(0, 7), 7.0f);
    EXPECT_EQ(g.at(1, 0), 3.0f);
    int valued = 0;
    for (float v : g.values)
        valued += std::isnan(v) ? 0 : 1;
    EXPECT_EQ(valued, 2); // neither the point at the top nor the one below zMin counts
}

TEST(UnrolledGrid, FillingPassesTakeTheMeanOfMoreThanTwoNeighbours)
{
    // 3 rows of 10 mm, 12 columns; rows 0 and 2 full, value row * 100 + column.
    std::vector<Vec3> points;
    std::vector<float> values;
    for (int row : {0, 2})
        for (int c = 0; c < 12; ++c) {
            // Samples sit in the middle of their cells, 15 degrees and 5 mm in from the edges, so
            // rounding cannot move one into the next cell.
            points.push_back(at(-180 + 30 * c + 15, row * 10 + 5));
            values.push_back(float(row * 100 + c));
        }
    const UnrolledGrid g = sampleUnrolledGrid(pointCloud(points, values), TorsoAxis{}, "v", 12, 10, 0, 30);
    ASSERT_EQ(g.rows, 3);
    for (int c = 0; c < 12; ++c) {
        // Column 0 wraps to column 11: (11 + 0 + 1 + 211 + 200 + 201) / 6 = 104. Dividing by six
        // also shows that a pass does not read its own results: with the 104 counted, column 1
        // would get 710 / 7 instead of 101.
        double sum = 0;
        for (int row : {0, 2})
            for (int dc = -1; dc <= 1; ++dc)
                sum += row * 100 + (c + dc + 12) % 12;
        EXPECT_NEAR(g.at(1, c), sum / 6.0, 1e-4) << "column " << c;
    }

    // Only two cells with samples: nothing else is filled.
    const UnrolledGrid sparse =
        sampleUnrolledGrid(pointCloud({at(15, 5), at(45, 5)}, {1, 2}), TorsoAxis{}, "v", 12, 10, 0, 30);
    int valued = 0;
    for (float v : sparse.values)
        valued += std::isnan(v) ? 0 : 1;
    // The samples lie in neighbouring columns 6 and 7, so an empty cell touches two valued ones at
    // most, one short of what filling needs.
    EXPECT_EQ(valued, 2);
}

TEST(UnrolledGrid, WithoutArrayTheValueIsTheProminenceOverTheAxisRadius)
{
    const UnrolledGrid g =
        sampleUnrolledGrid(pointCloud({at(10, 5), at(-100, 5)}), straightAxis(90.0), nullptr, 8, 10, 0, 10);
    // Radius 100 less the axis radius 90 gives 10. The angle 10 lies 190 degrees from the start,
    // and 190 / 45 falls in column 4; -100 falls in column 1.
    EXPECT_NEAR(g.at(0, 4), 10.0f, 1e-4);
    EXPECT_NEAR(g.at(0, 1), 10.0f, 1e-4);
}

TEST(SectorOffsets, CatmullRomThroughTheSectorCentres)
{
    const std::array<double, 8> v{1, 2, 3, 4, 5, 6, 7, 8};
    // Entry k sits at k * 45 degrees and angles wrap both ways: -45 reads entry 7, and 450 reads
    // entry 2.
    EXPECT_EQ(sectorOffsetAt(v, 45), 2.0);
    EXPECT_EQ(sectorOffsetAt(v, -45), 8.0);
    EXPECT_EQ(sectorOffsetAt(v, 360 + 90), 3.0);
    EXPECT_EQ(sectorOffsetAt({4, 4, 4, 4, 4, 4, 4, 4}, 22.5), 4.0);
    // A linear run is kept between centres; across the wrap from 8 to 1 the curve dips.
    EXPECT_EQ(sectorOffsetAt(v, 67.5), 2.5);
    // Halfway between 1 and 2 the outer neighbours are 8 and 3: (-8 + 9 * 1 + 9 * 2 - 3) / 16 = 1.
    EXPECT_EQ(sectorOffsetAt(v, 22.5), 1.0);
    EXPECT_EQ(sectorOffsetAt(v, 11.25), 0.5 * (2 - 6 * 0.25 + 16 * 0.0625 - 8 * 0.015625));

    TrimHeights trim;
    trim.upper.fill(400);
    trim.lower.fill(-30);
    // Both lines are flat, so the angle 33 has no effect. Height 185 is 215 from either line; 420
    // lies 20 beyond the upper one, and the result turns negative.
    EXPECT_EQ(trimDistance(33, 185, trim), 215.0);
    EXPECT_EQ(trimDistance(33, 420, trim), -20.0);
    EXPECT_EQ(trimLineAt(-170, trim).lower, -30.0);
}

TEST(TorsoAxisDisplaced, MovesCentresOnlyAndKeepsTheCopyWithoutAFunction)
{
    const TorsoAxis axis = straightAxis();
    // The function gets each sample's height and returns its new centre.
    const TorsoAxis moved = axis.displaced([](double z) { return std::array<double, 2>{z / 100, -1}; });
    ASSERT_EQ(moved.samples.size(), axis.samples.size());
    for (std::size_t i = 0; i < axis.samples.size(); ++i) {
        EXPECT_EQ(moved.samples[i].cx, axis.samples[i].z / 100);
        EXPECT_EQ(moved.samples[i].cy, -1);
        EXPECT_EQ(moved.samples[i].z, axis.samples[i].z);
        EXPECT_EQ(moved.samples[i].radius, axis.samples[i].radius);
    }
    const TorsoAxis same = axis.displaced(nullptr);
    EXPECT_EQ(same.samples.back().cx, 0.0);
}

} // namespace
