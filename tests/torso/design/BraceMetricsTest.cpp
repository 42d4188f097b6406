/*
 * Measures brace shells: girth, area, mass, height, open edges and distance from an axis. Simple
 * generated surfaces are used, so the expected figures follow from geometry. The main split is
 * between open surfaces, weighed as area times wall thickness, and closed ones, weighed by
 * enclosed volume. Null or empty input gives zeros instead of failing.
 */
#include "torso/design/BraceMetrics.h"

#include "ScanCorpus.h"
#include "torso/design/MouldPlan.h"
#include "support/BraceShellSurfaces.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cmath>

using namespace fendral::scoliosis;
using fendral::testing::cylinderArc;

namespace {
constexpr double kPi = 3.14159265358979323846;
}

TEST(BraceMetrics, MaterialDensities)
{
    // Numbers outside 0 to 4, negative ones included, get 0.95, the same density as material 1.
    const std::pair<int, double> table[] = {{0, 0.9},  {1, 0.95}, {2, 1.01},  {3, 1.03},
                                            {4, 1.27}, {5, 0.95}, {-1, 0.95}, {255, 0.95}};
    for (const auto& [material, density] : table)
        EXPECT_DOUBLE_EQ(shellMaterialDensity(material), density) << material;
}

TEST(BraceMetrics, LargestGirthOfACylinderIsItsSectorPolygon)
{
    // With 180 sectors the girth is that of a 180-sided polygon: 2 * 180 * 100 * sin(1°) = 628.29,
    // slightly under the circle's 628.32.
    auto cylinder = cylinderArc(100.0, 200.0, 360.0, 360, 20);
    EXPECT_NEAR(maxCircumference(cylinder, 24, 180), 628.3, 0.05);
    // Too few filled sectors in every band: a quarter arc has 45 of 180, a 20-degree arc 10.
    EXPECT_GT(maxCircumference(cylinderArc(100.0, 200.0, 90.0, 90, 20), 24, 180), 0.0);
    // Five degrees reach only about three of the two-degree sectors, too few to count as a girth.
    EXPECT_EQ(maxCircumference(cylinderArc(100.0, 200.0, 5.0, 5, 20), 24, 180), 0.0);
    EXPECT_EQ(maxCircumference(cylinderArc(100.0, 0.0, 360.0, 360, 2), 24, 180), 0.0); // flat
    EXPECT_EQ(maxCircumference(nullptr, 24, 180), 0.0);
}

TEST(BraceMetrics, OpenSurfaceWeighsItsAreaTimesTheWall)
{
    auto arc = cylinderArc(120.0, 300.0, 180.0, 360, 30);
    const ShellMetrics metrics = computeBraceMetrics(arc, 4.0, 0.95);
    // Half a cylinder wall has area pi * r * h, and 0.01 turns mm² into cm²: about 1131 cm². With
    // a 4 mm wall, 0.4 cm, the mass is 1131 * 0.4 * 0.95, about 430 g.
    const double areaCm2 = kPi * 120.0 * 300.0 * 0.01;
    EXPECT_FALSE(metrics.closed);
    EXPECT_NEAR(metrics.areaCm2, areaCm2, 1e-4 * areaCm2);
    EXPECT_NEAR(metrics.massG, 0.4 * areaCm2 * 0.95, 1e-4 * metrics.massG);
    EXPECT_NEAR(metrics.heightMm, 300.0, 1e-9);

    const ShellMetrics none = computeBraceMetrics(nullptr, 4.0, 0.95);
    EXPECT_EQ(none.massG, 0.0);
    EXPECT_EQ(none.maxCircumferenceMm, 0.0);
}

TEST(BraceMetrics, BoundaryCountsAndRadialDistance)
{
    auto arc = cylinderArc(120.0, 300.0, 180.0, 36, 10);
    EXPECT_EQ(countBoundaryLoops(arc), 1);
    // The rim is one loop: 36 edges along the top, 36 along the bottom and 10 up each cut side, 92
    // in all.
    EXPECT_EQ(countBoundaryEdges(arc), 2 * 36 + 2 * 10);
    EXPECT_EQ(countBoundaryLoops(cylinderArc(120.0, 300.0, 360.0, 36, 10)), 2); // top and bottom rings
    EXPECT_EQ(countBoundaryLoops(nullptr), 0);
    EXPECT_NEAR(meanRadialDistance(arc, 0.0, 0.0), 120.0, 1e-4);
    EXPECT_EQ(meanRadialDistance(vtkSmartPointer<vtkPolyData>::New(), 0.0, 0.0), 0.0);
}

// A brace or mould from a dense scan has over a million points, where VTK's feature-edge
// filter throws std::bad_alloc.
TEST(BraceMetrics, MillionPointShellsAreCountedAndMeasured)
{
    constexpr int kSegments = 1024;
    auto dome = fendral::corpus::openDome(200.0, 1000, kSegments);
    // Guards the test itself: with fewer points it would pass without reaching the size it is
    // meant for.
    ASSERT_GT(dome->GetNumberOfPoints(), 1000000);
    // The dome is open at one rim with one edge per segment, and the three ways of counting must
    // agree on it.
    EXPECT_EQ(countBoundaryEdges(dome), kSegments);
    EXPECT_EQ(boundaryEdgeCount(dome), kSegments);
    EXPECT_EQ(countBoundaryLoops(dome), 1);
    EXPECT_EQ(boundaryEdges(dome)->GetNumberOfLines(), kSegments);

    auto closed = fendral::corpus::sphere(200.0, 1001, kSegments);
    ASSERT_GT(closed->GetNumberOfPoints(), 1000000);
    EXPECT_EQ(boundaryEdgeCount(closed), 0);
    EXPECT_EQ(countBoundaryLoops(closed), 0);
    // The 4 mm wall must not matter here. With r = 20 cm, r³ is 8000 and the mass about 33510 g;
    // area times wall would give only about 2011 g. The 1% margin allows for flat facets.
    const ShellMetrics metrics = computeBraceMetrics(closed, 4.0, 1.0);
    EXPECT_TRUE(metrics.closed);
    // A closed solid reports its enclosed volume: 4/3 pi r^3 in cm^3 at 1 g/cm^3.
    EXPECT_NEAR(metrics.massG, 4.0 / 3.0 * kPi * 8000.0, 0.01 * 4.0 / 3.0 * kPi * 8000.0);
}
