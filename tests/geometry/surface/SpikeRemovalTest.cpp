/*
 * Tests spike removal together with the two parts it can be understood from, the median and the
 * mesh adjacency. The adjacency tests fix which edges count and which points are flagged as rim.
 * The removal tests then show the result on meshes: inner spikes are flattened, rim points stay
 * where they are, and a smooth surface is left unchanged. Grids have a rim and spheres have none,
 * which is why both shapes appear.
 */
#include "geometry/surface/SpikeRemoval.h"

#include "geometry/surface/MeshAdjacency.h"
#include "support/SmoothingTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::surface;

namespace {

using namespace smoothing_test;

constexpr int kCells = 10;
// A row of 10 cells has 11 points, so row r and column c give the point id r * kRow + c. The point
// in the middle of the grid is 5 * 11 + 5 = 60.
constexpr vtkIdType kRow = kCells + 1;

void raise(vtkPolyData* mesh, vtkIdType point, double by)
{
    double p[3];
    mesh->GetPoint(point, p);
    mesh->GetPoints()->SetPoint(point, p[0], p[1], p[2] + by);
}

TEST(MedianOf, SelectsTheMiddleOrTheMeanOfTheTwoMiddleValues)
{
    struct Case {
        std::vector<double> values;
        double median;
    };
    const Case cases[] = {
        {{}, 0.0},
        {{4.0}, 4.0},
        {{3.0, 1.0, 2.0}, 2.0},
        {{4.0, 1.0, 3.0, 2.0}, 2.5},
        {{5.0, 5.0, 1.0, 9.0, 5.0, 0.0}, 5.0},
    };
    // Each case is copied, so medianOf may reorder the values it gets without touching the table.
    // For 4, 1, 3, 2 the middle values are 2 and 3, which gives 2.5; an empty list gives 0.
    for (Case c : cases) {
        EXPECT_DOUBLE_EQ(geometry::surface::medianOf(c.values), c.median);
    }
}

TEST(MeshAdjacency, RimEdgesFlagTheirPointsAndSharedEdgesCountOnce)
{
    // Two triangles sharing the diagonal 0-2 of a unit square: every point lies on the rim.
    auto square = triangleGrid(1, 1.0);
    geometry::surface::MeshAdjacency adjacency;
    ASSERT_TRUE(geometry::surface::buildMeshAdjacency(square, adjacency));
    // Four sides and one diagonal make 5 edges. The two triangles name 6 sides in total, so the
    // shared diagonal must be counted once.
    EXPECT_EQ(adjacency.edgeLengths.size(), 5u);
    EXPECT_EQ(std::vector<std::uint8_t>(adjacency.boundary), std::vector<std::uint8_t>(4, 1));
    EXPECT_EQ(adjacency.neighbourCount(0), 3);
    EXPECT_EQ(adjacency.neighbourCount(1), 2);

    // A closed surface has no rim.
    auto sphere = icosphere(10.0, 1);
    // The same adjacency object is filled again, so a build must replace the earlier contents. The
    // sphere's 80 triangles have 240 sides, each shared by two, which makes 120 edges; leftovers
    // of the square would give more.
    ASSERT_TRUE(geometry::surface::buildMeshAdjacency(sphere, adjacency));
    EXPECT_EQ(adjacency.edgeLengths.size(), 120u);
    for (std::uint8_t flag : adjacency.boundary) {
        EXPECT_EQ(flag, 0);
    }
}

TEST(MeshAdjacency, SkipsPairsWithUnknownOrRepeatedPoints)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType repeated[3] = {0, 0, 0};
    // Only ids 0 and 1 exist, so each pair in this cell has at least one id out of range. With the
    // repeated cell giving only pairs of a point with itself, no edge is left and the build
    // reports failure.
    const vtkIdType unknown[3] = {0, 7, -1};
    polys->InsertNextCell(3, repeated);
    polys->InsertNextCell(3, unknown);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    geometry::surface::MeshAdjacency adjacency;
    EXPECT_FALSE(geometry::surface::buildMeshAdjacency(mesh, adjacency));

    // A line does not close: 0-1 and 1-2 only, each used once.
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    // The mesh shares this vtkPoints object, so the new point 2 is known to it without another
    // SetPoints call.
    points->InsertNextPoint(2, 0, 0);
    const vtkIdType polyline[3] = {0, 1, 2};
    lines->InsertNextCell(3, polyline);
    mesh->SetPolys(nullptr);
    mesh->SetLines(lines);
    ASSERT_TRUE(geometry::surface::buildMeshAdjacency(mesh, adjacency));
    EXPECT_EQ(adjacency.edgeLengths.size(), 2u);
}

TEST(RemoveSpikes, FlattensAnInnerSpikeButNeverMovesTheRim)
{
    auto grid = triangleGrid(kCells, 1.0);
    const vtkIdType inner = 5 * kRow + 5;
    // Point 5 lies in the first row, on the rim, and gets the same height as the inner spike, so
    // only its position can explain a different outcome.
    const vtkIdType rim = 5;
    raise(grid, inner, 3.0);
    raise(grid, rim, 3.0);

    // On a flat grid the spike's neighbours stand out as well and are relaxed with it.
    EXPECT_GT(geometry::surface::removeSpikes(grid, 5), 1);

    double p[3];
    grid->GetPoint(inner, p);
    EXPECT_LT(p[2], 0.5);
    grid->GetPoint(rim, p);
    // The comparison is exact: a rim point must not be moved even slightly.
    EXPECT_EQ(p[2], 3.0);
}

TEST(RemoveSpikes, FlattensSpikesAnywhereOnAClosedSurface)
{
    auto sphere = icosphere(50.0, 3);
    for (vtkIdType id : {0, 100, 400}) {
        double p[3];
        sphere->GetPoint(id, p);
        // A factor of 1.1 on radius 50 makes each spike 5 mm high. With no rim on a closed
        // surface, none of the three is exempt.
        sphere->GetPoints()->SetPoint(id, p[0] * 1.1, p[1] * 1.1, p[2] * 1.1);
    }
    const double spreadBefore = radialSpread(sphere);

    EXPECT_GE(geometry::surface::removeSpikes(sphere, 5), 3);
    EXPECT_LT(radialSpread(sphere), 0.1 * spreadBefore);
}

TEST(RemoveSpikes, LeavesASmoothSurfaceAlone)
{
    auto sphere = icosphere(50.0, 3);
    const std::vector<double> before = coordinates(sphere);
    EXPECT_EQ(geometry::surface::removeSpikes(sphere, 5), 0);
    // Comparing the coordinates exactly proves more than the count of 0 does: the points were not
    // rewritten with rounded values either.
    EXPECT_EQ(coordinates(sphere), before);
}

TEST(RemoveSpikes, DoesNothingWithoutAUsableMeshOrPasses)
{
    // Returns a fresh grid on each call, with one spike that five passes would flatten, so a
    // result of 0 comes from the pass count and not from the mesh.
    auto spiky = [] {
        auto grid = triangleGrid(kCells, 1.0);
        raise(grid, 5 * kRow + 5, 3.0);
        return grid;
    };
    EXPECT_EQ(geometry::surface::removeSpikes(nullptr, 5), 0);
    EXPECT_EQ(geometry::surface::removeSpikes(spiky(), 0), 0);
    EXPECT_EQ(geometry::surface::removeSpikes(spiky(), -2), 0);

    auto noCells = vtkSmartPointer<vtkPolyData>::New();
    noCells->SetPoints(spiky()->GetPoints());
    EXPECT_EQ(geometry::surface::removeSpikes(noCells, 5), 0);

    auto triangle = triangleGrid(1, 1.0);
    // Leaves a single triangle on points 0 to 2. The cells are replaced before the points are cut
    // to three, so no cell refers to a dropped point. All three points are on the rim, and nothing
    // may move.
    triangle->GetPolys()->Initialize();
    const vtkIdType ids[3] = {0, 1, 2};
    triangle->GetPolys()->InsertNextCell(3, ids);
    triangle->GetPoints()->SetNumberOfPoints(3);
    EXPECT_EQ(geometry::surface::removeSpikes(triangle, 5), 0);

    auto empty = vtkSmartPointer<vtkPolyData>::New();
    EXPECT_EQ(geometry::surface::removeSpikes(empty, 5), 0);
}

} // namespace
