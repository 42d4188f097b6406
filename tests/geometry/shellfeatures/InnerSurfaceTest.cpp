#include "geometry/shellfeatures/InnerSurface.h"

#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkMassProperties.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkSphereSource.h>
#include <vtkTriangle.h>

using namespace fendral;
using namespace fendral::geometry::shellfeatures;

namespace {

double innerTestRadiusOf(vtkPolyData* surface, vtkIdType id)
{
    double p[3];
    surface->GetPoint(id, p);
    return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
}

vtkSmartPointer<vtkPolyData> innerTestBorder(vtkPolyData* surface)
{
    vtkNew<vtkFeatureEdges> edges;
    edges->SetInputData(surface);
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->Update();
    return edges->GetOutput();
}

vtkIdType innerTestBoundaryEdges(vtkPolyData* surface)
{
    return innerTestBorder(surface)->GetNumberOfCells();
}

// Separate loops of border edges: the wall's rim and one per hole.
int innerTestBorderLoops(vtkPolyData* surface)
{
    vtkNew<vtkPolyDataConnectivityFilter> loops;
    loops->SetInputData(innerTestBorder(surface));
    loops->SetExtractionModeToAllRegions();
    loops->Update();
    return loops->GetNumberOfExtractedRegions();
}

} // namespace

// The whole inner wall up to the rim band: the clean-up's shrink passes take the triangle row
// along the rim (each of its triangles has at most one kept neighbour afterwards, so the grow
// passes cannot restore it), and the kept wall gets that row back. (The rim's points move
// off the sphere with the noise more than the others: their normal leans towards the rim.)
TEST(InnerSurface, KeepsTheInnerWallOfCleanAndNoisyShells)
{
    struct Case {
        const char* name;
        double noise;
    };
    const int rings = 12;
    const int segments = 64;
    const vtkIdType domeTriangles = segments * (2 * rings - 1);
    for (const Case& c : {Case{"clean", 0.0}, Case{"noisy", 0.4}}) {
        SCOPED_TRACE(c.name);
        auto shell = corpus::helmetShell(100.0, 94.0, rings, segments);
        if (c.noise > 0.0)
            corpus::addScanNoise(shell, 0.2, c.noise, 11u);
        const vtkIdType inputPoints = shell->GetNumberOfPoints();
        const vtkIdType inputCells = shell->GetNumberOfCells();
        double firstPoint[3];
        shell->GetPoint(0, firstPoint);

        const auto inner = extractInnerSurface(shell, 0.0);
        ASSERT_TRUE(inner.ok()) << inner.errorKey;
        vtkPolyData* wall = inner.value;
        // Nothing of the outer wall or the rim band.
        for (vtkIdType i = 0; i < wall->GetNumberOfPoints(); ++i)
            ASSERT_NEAR(innerTestRadiusOf(wall, i), 94.0, 0.6 + c.noise) << "point " << i;
        if (c.noise == 0.0) {
            EXPECT_EQ(wall->GetNumberOfCells(), domeTriangles);
            EXPECT_EQ(wall->GetNumberOfPoints(), static_cast<vtkIdType>(rings * segments + 1));
            EXPECT_EQ(innerTestBoundaryEdges(wall), segments);
        } else {
            EXPECT_GE(wall->GetNumberOfCells(), domeTriangles - 2 * segments);
            EXPECT_LE(wall->GetNumberOfCells(), domeTriangles);
        }
        EXPECT_EQ(corpus::countShells(wall), 1);

        EXPECT_EQ(shell->GetNumberOfPoints(), inputPoints);
        EXPECT_EQ(shell->GetNumberOfCells(), inputCells);
        double firstAfter[3];
        shell->GetPoint(0, firstAfter);
        EXPECT_EQ(firstAfter[0], firstPoint[0]);
    }
}

// An unsmoothed scan's skin meshed finer than its noise: a 36 mm inner radius in facets of about
// half a millimetre, every point moved up to 0.3 mm along its normal, so each facet leans by tens
// of degrees. Judged facet by facet, half the wall found no opposite wall behind it and fell
// into crumbs (the flatten step refused the helmet); judged by the normal of the surrounding
// millimetre the whole wall comes back in one piece without a hole the noise made, as large
// as the half ball's inside.
TEST(InnerSurface, AWallMeshedFinerThanItsNoiseComesBackWholeWithoutHolesOfItsOwn)
{
    auto shell = corpus::helmetShell(40.0, 36.0, 120, 360);
    corpus::addScanNoise(shell, 0.2, 0.3, 17u);
    const auto inner = extractInnerSurface(shell, 0.0);
    ASSERT_TRUE(inner.ok()) << inner.errorKey;
    EXPECT_EQ(corpus::countShells(inner.value), 1);
    EXPECT_EQ(innerTestBorderLoops(inner.value), 1) << "holes of the noise's own in the wall";
    // As large as the noisy inner skin itself (the noise adds a quarter to the half ball's
    // area), less the rim's border rows.
    double innerSkin = 0.0;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < shell->GetNumberOfCells(); ++c) {
        shell->GetCellPoints(c, ids);
        double p[3][3];
        bool inside = ids->GetNumberOfIds() == 3;
        for (vtkIdType k = 0; inside && k < 3; ++k) {
            shell->GetPoint(ids->GetId(k), p[k]);
            inside = std::sqrt(p[k][0] * p[k][0] + p[k][1] * p[k][1] + p[k][2] * p[k][2]) < 37.0;
        }
        if (inside)
            innerSkin += vtkTriangle::TriangleArea(p[0], p[1], p[2]);
    }
    vtkNew<vtkMassProperties> measure;
    measure->SetInputData(inner.value);
    measure->Update();
    EXPECT_NEAR(measure->GetSurfaceArea(), innerSkin, 0.03 * innerSkin);
    for (vtkIdType i = 0; i < inner.value->GetNumberOfPoints(); ++i)
        ASSERT_NEAR(innerTestRadiusOf(inner.value, i), 36.0, 1.0) << "point " << i;
}

TEST(InnerSurface, IgnoresASecondShellAndKeepsTheLargestPiece)
{
    auto helmet = corpus::helmetShell(100.0, 94.0, 10, 48);
    corpus::addScanNoise(helmet, 0.2, 0.2, 5u);
    // A separate small closed blob below the helmet (a scanner artefact): its half facing
    // the helmet also has an opposite wall behind it, but it is the smaller piece.
    vtkNew<vtkSphereSource> blob;
    blob->SetCenter(0.0, 0.0, -60.0);
    blob->SetRadius(8.0);
    blob->SetThetaResolution(16);
    blob->SetPhiResolution(16);
    blob->Update();
    auto both = corpus::twoShells(helmet, blob->GetOutput());

    const auto inner = extractInnerSurface(both, 0.0);
    ASSERT_TRUE(inner.ok()) << inner.errorKey;
    for (vtkIdType i = 0; i < inner.value->GetNumberOfPoints(); ++i)
        ASSERT_NEAR(innerTestRadiusOf(inner.value, i), 94.0, 0.6) << "point " << i;
    EXPECT_EQ(inner.value->GetNumberOfCells(), static_cast<vtkIdType>(48 * 19));
}

// A lock fused to a helmet's wall is meshed far finer than the wall: a small, closed ball of
// forty times the wall's triangles beside a coarse shell. The wall is still the largest piece
// (by its area) and comes back whole.
TEST(InnerSurface, AFinelyMeshedLockBesideACoarseWallLeavesTheWholeWall)
{
    const int rings = 6;
    const int segments = 24;
    auto helmet = corpus::helmetShell(100.0, 94.0, rings, segments);
    vtkNew<vtkSphereSource> lock;
    lock->SetCenter(106.0, 0.0, 10.0);
    lock->SetRadius(5.0);
    lock->SetThetaResolution(160);
    lock->SetPhiResolution(160);
    lock->Update();
    ASSERT_GT(lock->GetOutput()->GetNumberOfCells(), 40 * helmet->GetNumberOfCells());
    auto both = corpus::twoShells(helmet, lock->GetOutput());

    const auto inner = extractInnerSurface(both, 0.0);
    ASSERT_TRUE(inner.ok()) << inner.errorKey;
    EXPECT_EQ(inner.value->GetNumberOfCells(), static_cast<vtkIdType>(segments * (2 * rings - 1)));
    for (vtkIdType i = 0; i < inner.value->GetNumberOfPoints(); ++i)
        ASSERT_NEAR(innerTestRadiusOf(inner.value, i), 94.0, 1e-6) << "point " << i;
}

TEST(InnerSurface, RefusesSurfacesWithoutAnInnerWall)
{
    vtkNew<vtkPolyData> empty;
    vtkNew<vtkSphereSource> ball; // closed, but every triangle faces outwards
    ball->SetThetaResolution(24);
    ball->SetPhiResolution(24);
    ball->Update();
    struct Case {
        const char* name;
        vtkPolyData* input;
    };
    auto sheet = corpus::openDome(94.0, 8, 40);
    corpus::addScanNoise(sheet, 0.2, 0.3, 3u);
    for (const Case& c :
         {Case{"null", nullptr}, Case{"no cells", empty.GetPointer()},
          Case{"single-walled open sheet", sheet.GetPointer()}, Case{"closed ball", ball->GetOutput()}}) {
        SCOPED_TRACE(c.name);
        const auto inner = extractInnerSurface(c.input, 0.0);
        EXPECT_FALSE(inner.ok());
        EXPECT_EQ(inner.errorKey, kFlattenNoInnerKey);
        EXPECT_EQ(inner.value, nullptr);
    }
}

// Cells 0..4 of a small strip: 0 - 1 - 2 - 3 - 4 in a row, cell 5 not a triangle.
TEST(InnerSurface, GrowFillsGapsAndShrinkRemovesThinStrips)
{
    const std::vector<std::uint8_t> isTriangle{1, 1, 1, 1, 1, 0};
    // Cell 2 has neighbours 1, 3 and 4 (a gap inside the wall); cell 0 sits on a border.
    const std::vector<EdgeNeighbours> neighbours{
        {1, -1, -1}, {0, 2, -1}, {1, 3, 4}, {2, -1, -1}, {2, -1, -1}, {-1, -1, -1},
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> flags;
        std::vector<std::uint8_t> grown;
        std::vector<std::uint8_t> shrunk;
    };
    const std::vector<Case> cases{
        {"gap with three flagged neighbours", {1, 1, 0, 1, 1, 0}, {1, 1, 1, 1, 1, 0}, {1, 0, 0, 0, 0, 0}},
        {"gap with two flagged neighbours", {0, 1, 0, 1, 0, 0}, {0, 1, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"one flagged neighbour is not enough", {0, 0, 0, 1, 0, 0}, {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"a non-triangle cell never stays flagged", {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(growFacingSet(c.flags, isTriangle, neighbours), c.grown);
        EXPECT_EQ(shrinkFacingSet(c.flags, isTriangle, neighbours), c.shrunk);
    }
}

TEST(InnerSurface, LimitPointCountCopiesSmallSurfacesAndDecimatesLargeOnesKeepingTheBorder)
{
    auto small = corpus::openDome(94.0, 10, 20);
    const auto copy = limitPointCount(small, kFlattenPointBudget);
    ASSERT_TRUE(copy.ok());
    EXPECT_NE(copy.value.GetPointer(), small.GetPointer());
    EXPECT_EQ(copy.value->GetNumberOfPoints(), small->GetNumberOfPoints());
    EXPECT_EQ(copy.value->GetNumberOfCells(), small->GetNumberOfCells());

    // 60 x 250 + 1 = 15001 points, budget 6000.
    auto large = corpus::openDome(94.0, 60, 250);
    corpus::addScanNoise(large, 0.2, 0.2, 9u);
    const vtkIdType borderBefore = innerTestBoundaryEdges(large);
    const auto reduced = limitPointCount(large, 6000);
    ASSERT_TRUE(reduced.ok());
    EXPECT_LE(reduced.value->GetNumberOfPoints(), 6300);
    EXPECT_GE(reduced.value->GetNumberOfPoints(), 5000);
    EXPECT_EQ(innerTestBoundaryEdges(reduced.value), borderBefore);
    EXPECT_EQ(large->GetNumberOfPoints(), 15001);

    vtkNew<vtkPolyData> empty;
    EXPECT_EQ(limitPointCount(nullptr, 10).errorKey, kFlattenNoInnerKey);
    EXPECT_EQ(limitPointCount(empty, 10).errorKey, kFlattenNoInnerKey);
}
