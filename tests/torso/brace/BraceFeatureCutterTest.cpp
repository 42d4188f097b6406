#include "torso/brace/BraceFeatureCutter.h"

#include "torso/design/BraceMetrics.h"
#include "support/BraceShellSurfaces.h"
#include "support/BraceTestRecords.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellLocator.h>
#include <vtkMassProperties.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

using namespace fendral::geometry::scoliosis;
using fendral::scoliosis::makeBraceFeature;

namespace {

constexpr double kCutPi = 3.14159265358979323846;

BraceFeature flatFeature(std::uint8_t kind, double x, double y, double halfLength, double halfWidth)
{
    BraceFeature feature = makeBraceFeature(kind, {x, y, 0.0}, {0.0, 0.0, 1.0}, halfLength, halfWidth, kind == 2);
    feature.up = {0.0, 1.0, 0.0};
    return feature;
}

double cutArea(vtkPolyData* surface)
{
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    mass->SetInputData(surface);
    mass->Update();
    return mass->GetSurfaceArea();
}

} // namespace

TEST(BraceFeatureCutter, DistancesOfTheThreeShapes)
{
    const BraceFeature circle = flatFeature(0, 0, 0, 5, 5);
    const BraceFeature roundSlot = flatFeature(2, 0, 0, 5, 5);
    const BraceFeature slot = flatFeature(2, 0, 0, 15, 5);
    const BraceFeature hexagon = flatFeature(1, 0, 0, 10, 10);
    const double samples[][3] = {{0, 0, 0}, {3, 4, 0}, {7, 1, 0}, {0, 12, 0}, {-4, -9, 0}, {2, 2, 3}};
    for (const auto& p : samples)
        EXPECT_NEAR(featureDistance(roundSlot, p), featureDistance(circle, p), 1e-12); // no straight part
    const double alongSlot[3] = {0, 12, 0}; // up is +y: inside the straight part's end cap
    EXPECT_NEAR(featureDistance(slot, alongSlot), -3.0, 1e-12);
    const double besideSlot[3] = {7, 0, 0};
    EXPECT_NEAR(featureDistance(slot, besideSlot), 2.0, 1e-12);
    const double corner[3] = {0, 10, 0}; // one corner along up
    const double flat[3] = {10 * std::cos(kCutPi / 6), 0, 0}; // the middle of a side
    EXPECT_NEAR(featureDistance(hexagon, corner), 0.0, 1e-9);
    EXPECT_NEAR(featureDistance(hexagon, flat), 0.0, 1e-9);
    const double deep[3] = {0, 0, 10}; // beyond the 5 mm (at least 4 mm) reach off the surface
    EXPECT_NEAR(featureDistance(circle, deep), 5.0, 1e-12);
}

TEST(BraceFeatureCutter, HashKeysAreSixtyFourBitAndNeverWrap)
{
    // Large and negative cell indices: products beyond 32 bits stay distinct keys.
    EXPECT_NE(FeatureGrid::cellKey(60, 0, 0), FeatureGrid::cellKey(60 + (1LL << 32), 0, 0));
    EXPECT_NE(FeatureGrid::cellKey(-1, 0, 0), FeatureGrid::cellKey(0xFFFFFFFFLL, 0, 0));
    // Features far from the origin, on both sides of it, are all found by the field.
    const std::vector<BraceFeature> features = {flatFeature(0, -90000.0, -70000.0, 5, 5),
                                                flatFeature(0, 80000.0, 120000.0, 5, 5)};
    const FeatureGrid grid(features);
    const double first[3] = {-90000.0, -70000.0, 0.0};
    const double second[3] = {80003.0, 120000.0, 0.0};
    EXPECT_NEAR(grid.field(first), -5.0, 1e-9);
    EXPECT_NEAR(grid.field(second), -2.0, 1e-9);
    const double away[3] = {0.0, 0.0, 0.0};
    EXPECT_EQ(grid.field(away), grid.cellSize());
}

TEST(BraceFeatureCutter, RoundSlotsCutCircularHolesOnACoarsePlate)
{
    BraceFeatureLayout layout;
    for (int k = 0; k < 4; ++k)
        layout.features.push_back(flatFeature(2, -60.0 + 40.0 * k, 0.0, 6.0, 6.0));
    auto surface = fendral::testing::flatPlate(0.0, 0.0, 200.0, 40); // 5 mm cells, coarser than the holes
    auto cut = BraceFeatureCutter::cut(surface, layout, nullptr);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(fendral::scoliosis::countBoundaryLoops(cut), 1 + 4);
    const double removed = cutArea(surface) - cutArea(cut);
    EXPECT_NEAR(removed, 4 * kCutPi * 36.0, 0.05 * 4 * kCutPi * 36.0);
    EXPECT_EQ(cut->GetPointData()->GetArray("scoliosisFeatureField"), nullptr);
}

TEST(BraceFeatureCutter, ScanLikeBraceWithThreeHundredHolesAndTenSlots)
{
    auto surface = fendral::testing::scanLikeArc(150.0, 400.0, 300.0, 300, 160, 0.3);
    const BraceFeatureLayout layout = fendral::testing::scanLikeBraceLayout();
    auto cut = BraceFeatureCutter::cut(surface, layout, nullptr);
    ASSERT_NE(cut, nullptr);
    // Every feature's middle is gone; the removed area is the features' (hexagons of
    // circumradius 5, stadiums 30 x 5), less the scan's own gaps they overlap.
    auto locator = vtkSmartPointer<vtkCellLocator>::New();
    locator->SetDataSet(cut);
    locator->BuildLocator();
    for (const auto& feature : layout.features) {
        double closest[3], distance2 = 0.0;
        vtkIdType cell = -1;
        int subId = 0;
        locator->FindClosestPoint(feature.centre.data(), closest, cell, subId, distance2);
        EXPECT_GT(std::sqrt(distance2), 0.8 * feature.halfWidth);
    }
    const double hexagon = 1.5 * std::sqrt(3.0) * 25.0;
    const double stadium = 20.0 * 5.0 + kCutPi * 2.5 * 2.5;
    const double expected = 300 * hexagon + 10 * stadium;
    const double removed = cutArea(surface) - cutArea(cut);
    EXPECT_GT(removed, 0.85 * expected);
    EXPECT_LT(removed, 1.03 * expected);
}

TEST(BraceFeatureCutter, EmptyLayoutCopiesNullGivesEmptyCancelGivesNull)
{
    auto surface = fendral::testing::flatPlate(0.0, 0.0, 100.0, 10);
    BraceFeatureLayout none;
    auto copy = BraceFeatureCutter::cut(surface, none, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.Get(), surface.Get());
    EXPECT_EQ(copy->GetNumberOfCells(), surface->GetNumberOfCells());
    EXPECT_EQ(BraceFeatureCutter::cut(nullptr, none, nullptr)->GetNumberOfCells(), 0);
    BraceFeatureLayout one;
    one.features.push_back(flatFeature(0, 0.0, 0.0, 5.0, 5.0));
    std::atomic<bool> cancel{true};
    EXPECT_EQ(BraceFeatureCutter::cut(surface, one, &cancel), nullptr);
}

// A slot whose straight sides run exactly along a row of the plate's points (the clip level
// through those points, up to rounding): the cut still leaves one clean hole of the slot's size,
// with no triangle left without area along that row.
TEST(BraceFeatureCutter, ASlotWhoseSidesRunAlongARowOfPointsCutsOneCleanHole)
{
    // 0.45 mm cells: the points at 11 cells from the middle lie where the slot's field equals
    // the clip level (1 % of the half width inside the 5 mm side).
    auto surface = fendral::testing::flatPlate(0.0, 0.0, 90.0, 200);
    for (const bool alongY : {true, false}) {
        SCOPED_TRACE(alongY ? "sides along y" : "sides along x");
        BraceFeature slot = flatFeature(2, 0.0, 0.0, 15.0, 5.0);
        slot.up = alongY ? std::array<double, 3>{0.0, 1.0, 0.0} : std::array<double, 3>{1.0, 0.0, 0.0};
        int onLevel = 0;
        for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
            onLevel += std::abs(featureDistance(slot, surface->GetPoint(i)) + 0.05) < 1e-5 ? 1 : 0;
        }
        ASSERT_GE(onLevel, 2 * 44) << "two rows of points on the clip level along the straight sides";
        BraceFeatureLayout layout;
        layout.features.push_back(slot);
        auto cut = BraceFeatureCutter::cut(surface, layout, nullptr);
        ASSERT_NE(cut, nullptr);
        // Read from the cell array itself: a cell of fewer than three points breaks the
        // polydata's own cell lookup.
        double smallest = 1e300;
        int notTriangles = 0;
        const vtkIdType* ids = nullptr;
        vtkIdType size = 0;
        vtkCellArray* polys = cut->GetPolys();
        for (polys->InitTraversal(); polys->GetNextCell(size, ids);) {
            if (size != 3) {
                ++notTriangles;
                continue;
            }
            double p[3][3];
            for (int k = 0; k < 3; ++k)
                cut->GetPoints()->GetPoint(ids[k], p[k]);
            const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            smallest = std::min(smallest, 0.5 * std::abs(u[0] * v[1] - u[1] * v[0]));
        }
        ASSERT_EQ(notTriangles, 0);
        EXPECT_EQ(cut->GetNumberOfCells(), cut->GetNumberOfPolys()) << "polygons only";
        EXPECT_GT(smallest, 1e-6) << "a triangle without area along the row";
        EXPECT_EQ(fendral::scoliosis::countBoundaryLoops(cut), 2);
        const double stadium = 2.0 * 10.0 * 2.0 * 4.95 + kCutPi * 4.95 * 4.95;
        EXPECT_NEAR(cutArea(surface) - cutArea(cut), stadium, 0.01 * stadium);
    }
}
