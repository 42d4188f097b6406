/*
 * Checks the brush search and the smoothing of a per-point cleanup mask. The search is compared
 * with a plain loop over the same points, the smoothing first with a value worked out by hand and
 * then with limits on a half-painted sphere. The mask is created on the mesh before smoothing,
 * which takes the mesh and changes that same array in place.
 */
#include "mesh/import/CleanupMask.h"

#include "mesh/import/ImportTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <cmath>
#include <vector>

using namespace fendral::mesh::import_analysis;

TEST(CleanupMask, BrushFindsExactlyThePointsOfAFullSearch)
{
    // A scan-like surface: noise, holes, and a second shell nearby.
    auto scan = importtest::noisySphereWithHoles(40.0, 96, {{1, 0, 0, 0.2}, {0, 0, 1, 0.3}}, 0.4);
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(scan);
    locator->BuildLocator();
    struct Case {
        double centre[3];
        double radius;
    };
    // The 8 mm brush sits over a cut cap, whose points stay in the mesh without triangles. The 5
    // mm brush at the origin is about 35 mm from the surface and finds nothing.
    const std::vector<Case> cases = {
        {{40.0, 0.0, 0.0}, 8.0}, {{0.0, 28.0, 28.0}, 1.0},  {{0.0, 0.0, -40.0}, 50.0},
        {{0.0, 0.0, 0.0}, 5.0},  {{0.0, -40.0, 0.0}, 0.01}, {{0.0, 0.0, 0.0}, 0.0},
    };
    for (const Case& c : cases) {
        std::vector<vtkIdType> expected;
        for (vtkIdType i = 0; c.radius > 0.0 && i < scan->GetNumberOfPoints(); ++i) {
            double p[3];
            scan->GetPoint(i, p);
            const double d2 = (p[0] - c.centre[0]) * (p[0] - c.centre[0]) +
                              (p[1] - c.centre[1]) * (p[1] - c.centre[1]) + (p[2] - c.centre[2]) * (p[2] - c.centre[2]);
            if (d2 <= c.radius * c.radius) {
                expected.push_back(i);
            }
        }
        // Vectors compare element by element and the loop collects ids in ascending order, so the
        // search must return them ascending too.
        EXPECT_EQ(pointsWithinBrush(locator, c.centre, c.radius), expected) << "radius " << c.radius;
    }
    EXPECT_TRUE(pointsWithinBrush(nullptr, cases[0].centre, 8.0).empty());
}

TEST(CleanupMask, SmoothingIsTwoTaubinStepsOverTheBrushOnly)
{
    // A square of two triangles; only point 0 is painted and only point 0 is smoothed.
    auto square = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(1, 1, 0);
    points->InsertNextPoint(0, 1, 0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType a[3] = {0, 1, 2};
    const vtkIdType b[3] = {0, 2, 3};
    polys->InsertNextCell(3, a);
    polys->InsertNextCell(3, b);
    square->SetPoints(points);
    square->SetPolys(polys);
    vtkFloatArray* mask = ensureCleanupMask(square);
    mask->SetValue(0, 1.0f);
    mask->SetValue(2, 0.5f);

    // Neighbours of 0: 1 and 2 (first triangle), 2 and 3 (second): 2 counts twice.
    double v = 1.0;
    // The neighbours lie outside the brush, so their mean stays 0.25 and point 0 goes 1 -> 0.55 ->
    // 0.739 -> 0.4456 -> 0.5688. Counting point 2 once would give a mean of 0.1667 and end near
    // 0.521. The casts round each half-step to the mask's float precision.
    for (int i = 0; i < 2; ++i) {
        v = static_cast<float>(v + ((0.0 + 0.5 + 0.5 + 0.0) / 4.0 - v) * 0.6);
        v = static_cast<float>(v + ((0.0 + 0.5 + 0.5 + 0.0) / 4.0 - v) * -0.63);
    }
    const std::vector<MaskChange> changes = smoothCleanupMask(square, {0});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].pointId, 0);
    EXPECT_FLOAT_EQ(changes[0].before, 1.0f);
    EXPECT_NEAR(changes[0].after, v, 1e-6);
    EXPECT_NEAR(mask->GetValue(0), v, 1e-6);
    EXPECT_FLOAT_EQ(mask->GetValue(2), 0.5f) << "points outside the brush keep their value";

    // A painted half of a scan: the edge softens, points far from it keep 0 or 1.
    auto scan = importtest::noisySphereWithHoles(40.0, 64, {});
    vtkFloatArray* scanMask = ensureCleanupMask(scan);
    std::vector<vtkIdType> all;
    for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
        double p[3];
        scan->GetPoint(i, p);
        scanMask->SetValue(i, p[2] > 0.0 ? 1.0f : 0.0f);
        all.push_back(i);
    }
    smoothCleanupMask(scan, all);
    int softened = 0;
    for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
        double p[3];
        scan->GetPoint(i, p);
        const float value = scanMask->GetValue(i);
        // Four half-steps over direct neighbours reach about four rings of some 2 mm, far short of
        // 20 mm.
        if (std::abs(p[2]) > 20.0) {
            EXPECT_FLOAT_EQ(value, p[2] > 0.0 ? 1.0f : 0.0f) << i;
        } else if (value > 0.01f && value < 0.99f) {
            ++softened;
        }
        // The negative half-step pushes a value away from its neighbours' mean, so results may
        // slightly leave 0..1.
        EXPECT_GT(value, -0.2f);
        EXPECT_LT(value, 1.2f);
    }
    // One ring of this sphere has 64 points, so more than one full ring must soften.
    EXPECT_GT(softened, 64) << "the edge ring softens";
}
