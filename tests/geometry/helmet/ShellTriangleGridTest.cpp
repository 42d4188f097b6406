/*
 * Checks the triangle grid's two queries, the first crossing along a segment and the closest point
 * within a radius, against VTK's static cell locator on thousands of random inputs. Grid and
 * locator are built on the same mesh and asked the same question, so the locator's answer serves
 * as the expected one. Hit counts at the end make sure enough queries found something. A second
 * test covers an empty mesh, a segment clear of the grid and a segment starting inside a sphere.
 */
#include "geometry/helmet/ShellTriangleGrid.h"

#include "HelmetShellSolids.h"
#include "ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkGenericCell.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>

#include <cmath>
#include <random>

using namespace fendral;
using namespace fendral::tools::helmet::validation;

// The grid must find the same nearest crossing and closest point as a plain cell locator, on a noisy shell with
// slivers and needles and on a noisy sphere with holes, for segments that start anywhere in
// and around the mesh, point anywhere and may miss it.
TEST(ShellTriangleGrid, FirstHitMatchesTheCellLocatorOnScanLikeMeshes)
{
    auto shell = test::thickDomeShell(100.0, 4.0, 110.0, 40, 160);
    corpus::addScanNoise(shell, 0.2, 0.05, 41);
    shell = corpus::withSliversAndNeedles(shell, 30, 42);
    auto holed = corpus::sphere(60.0, 40, 80);
    corpus::addScanNoise(holed, 0.2, 0.1, 43);
    corpus::HoleLayout layout;
    layout.holeCount = 8;
    layout.pinchCount = 1;
    holed = corpus::punchHoles(holed, layout, 44).mesh;

    // The raw pointers are borrowed from the smart pointers above, which outlive the loop.
    for (vtkPolyData* mesh : {shell.GetPointer(), holed.GetPointer()}) {
        auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
        locator->SetDataSet(mesh);
        locator->BuildLocator();
        auto cell = vtkSmartPointer<vtkGenericCell>::New();
        ShellTriangleGrid grid(mesh);

        // A fixed seed, set anew for each mesh, makes a failing index repeatable and gives both
        // meshes the same segments.
        std::mt19937 random(45);
        std::uniform_real_distribution<double> position(-130.0, 130.0);
        std::normal_distribution<double> direction(0.0, 1.0);
        std::uniform_real_distribution<double> length(0.5, 80.0);
        int hits = 0;
        for (int i = 0; i < 4000; ++i) {
            // Braced initialisers run left to right, so the order of the draws is fixed. The
            // factor 0.8 narrows z to -104 to 104.
            const double from[3] = {position(random), position(random), position(random) * 0.8};
            double d[3] = {direction(random), direction(random), direction(random)};
            const double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            const double reach = length(random);
            // Dividing by the norm makes the direction a unit vector, so the segment is exactly
            // reach long, 0.5 to 80 mm.
            const double to[3] = {from[0] + d[0] / norm * reach, from[1] + d[1] / norm * reach,
                                  from[2] + d[2] / norm * reach};
            double t = 0.0;
            double x[3];
            double pcoords[3];
            int subId = 0;
            vtkIdType cellId = -1;
            const bool expected = locator->IntersectWithLine(from, to, 1e-9, t, x, pcoords, subId, cellId, cell) != 0;
            ShellTriangleGrid::Hit hit;
            const bool found = grid.firstHit(from, to, hit);
            ASSERT_EQ(found, expected) << "segment " << i;
            if (found) {
                ++hits;
                // t runs from 0 to 1 along the segment, so 1e-7 is at most 8e-6 mm on an 80 mm
                // segment, within the 1e-5 allowed for the point. Cell ids are not compared,
                // because a crossing on a shared edge belongs to two triangles.
                EXPECT_NEAR(hit.t, t, 1e-7) << "segment " << i;
                EXPECT_NEAR(hit.point[0], x[0], 1e-5);
                EXPECT_NEAR(hit.point[1], x[1], 1e-5);
                EXPECT_NEAR(hit.point[2], x[2], 1e-5);
            }
        }
        EXPECT_GT(hits, 150);

        // Closest surface points within a radius, for points on, near and far from the mesh.
        std::uniform_real_distribution<double> radiusOf(0.0, 12.0);
        int found = 0;
        for (int i = 0; i < 3000; ++i) {
            double p[3] = {position(random), position(random), position(random) * 0.8};
            if (i % 3 == 0) { // a mesh point moved a little: near the surface
                // The stride spreads the picks over the mesh. The largest product, 2997 x 7919, is
                // about 23.7 million and fits an int.
                const double* q = mesh->GetPoint((i * 7919) % mesh->GetNumberOfPoints());
                p[0] = q[0] + direction(random);
                p[1] = q[1] + direction(random);
                p[2] = q[2] + direction(random);
            }
            const double radius = radiusOf(random);
            double closestPoint[3];
            vtkIdType cellId = -1;
            int subId = 0;
            double distance2 = 0.0;
            const bool expected =
                locator->FindClosestPointWithinRadius(p, radius, closestPoint, cell, cellId, subId, distance2) != 0;
            ShellTriangleGrid::Closest closest;
            const bool got = grid.closestWithin(p, radius, closest);
            ASSERT_EQ(got, expected) << "point " << i << " radius " << radius;
            if (got) {
                ++found;
                // Roots are compared so that the margin is in mm. The points themselves are not,
                // since two places can be equally near.
                EXPECT_NEAR(std::sqrt(closest.distance2), std::sqrt(distance2), 1e-6) << "point " << i;
            }
        }
        EXPECT_GT(found, 500);
    }
}

TEST(ShellTriangleGrid, EmptyMeshAndSegmentsOutsideTheGridHaveNoHit)
{
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    ShellTriangleGrid none(empty);
    ShellTriangleGrid::Hit hit;
    const double a[3] = {0.0, 0.0, 0.0};
    const double b[3] = {1.0, 0.0, 0.0};
    EXPECT_FALSE(none.firstHit(a, b, hit));

    auto sphere = corpus::sphere(10.0, 10, 20);
    ShellTriangleGrid grid(sphere);
    // The sphere ends at x = 10, so this segment from 50 to 60 passes no part of the grid.
    const double outsideA[3] = {50.0, 0.0, 0.0};
    const double outsideB[3] = {60.0, 0.0, 0.0};
    EXPECT_FALSE(grid.firstHit(outsideA, outsideB, hit));
    // From the centre outward along +x: the sphere's wall at radius about 10 (faceted).
    const double centre[3] = {0.0, 0.0, 0.0};
    const double far[3] = {20.0, 0.0, 0.0};
    // The start lies inside the sphere, so a wall met from its inner side has to count as a hit.
    ASSERT_TRUE(grid.firstHit(centre, far, hit));
    EXPECT_NEAR(hit.point[0], 10.0, 0.3);
    EXPECT_GE(hit.cell, 0);
    EXPECT_LT(hit.cell, sphere->GetNumberOfCells());
}
