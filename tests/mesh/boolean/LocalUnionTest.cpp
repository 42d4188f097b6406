#include "mesh/boolean/LocalUnion.h"

#include "HelmetShellSolids.h"
#include "ClosedBox.h"
#include "ScanCorpus.h"
#include "WrittenStl.h"
#include "mesh/boolean/MeshBooleans.h"
#include "mesh/repair/SelfIntersectionTest.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkReverseSense.h>
#include <vtkSmartPointer.h>

#include <array>
#include <set>
#include <string>

using namespace fendral;
using namespace fendral::mesh;

namespace {

// A noisy helmet wall (4 mm, crown up, a fan of slivers at the pole) of about 150k triangles.
vtkSmartPointer<vtkPolyData> noisyLockWall()
{
    auto wall = test::thickDomeShell(80.0, 4.0, 100.0, 120, 300);
    corpus::addScanNoise(wall, 0.1, 0.05, 11u);
    return wall;
}

using CornerTriple = std::array<std::array<double, 3>, 3>;

std::set<CornerTriple> cornerTriplesOf(vtkPolyData* mesh)
{
    std::set<CornerTriple> triangles;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        mesh->GetCellPoints(c, size, ids);
        CornerTriple corners;
        for (int k = 0; k < 3; ++k) {
            mesh->GetPoint(ids[k], corners[static_cast<std::size_t>(k)].data());
        }
        triangles.insert(corners);
    }
    return triangles;
}

} // namespace

// Lock-like blocks through the outer skin, one inside the wall, two overlapping each other and
// a loose one beside the wall: the local union has the whole-wall union's volume, is closed,
// outward and free of crossings, keeps every triangle away from the blocks as it was, and the
// loose block stays a piece of its own.
TEST(LocalUnion, BlocksOnANoisyWallUniteAsTheWholeWallUnionDoes)
{
    auto wall = noisyLockWall();
    const std::vector<vtkSmartPointer<vtkPolyData>> blocks{
        corpus::closedBox(-7, -12, 81, 7, 12, 88), // through the outer skin at the crown
        corpus::closedBox(-5, -5, 80.5, 5, 5, 82.5), // inside the wall material there
        corpus::closedBox(60, -6, 40, 75, 6, 50), // through the wall on the side (both skins)
        corpus::closedBox(70, -3, 44, 80, 3, 60), // overlapping the one before
        corpus::closedBox(-10, -10, 120, 10, 10, 130), // loose, above the crown
    };
    std::vector<vtkPolyData*> tools(blocks.begin(), blocks.end());
    const BooleanResult local = uniteLocally(wall, tools);
    ASSERT_TRUE(local.ok()) << local.errorKey;
    const BooleanResult whole = booleanMeshesCgal(wall, nullptr, tools);
    ASSERT_TRUE(whole.ok()) << whole.errorKey;

    const corpus::EdgeCounts edges = corpus::countEdges(local.value);
    EXPECT_EQ(edges.boundary, 0);
    EXPECT_EQ(edges.nonManifold, 0);
    EXPECT_EQ(corpus::countShells(local.value), 2);
    EXPECT_NEAR(corpus::enclosedVolume(local.value), corpus::enclosedVolume(whole.value),
                1e-9 * corpus::enclosedVolume(whole.value));
    EXPECT_EQ(detectSelfIntersections(local.value, {}).intersectingPairs, 0);

    // Far from the blocks (below z = 30) the wall is the same triangles.
    std::size_t farKept = 0;
    std::size_t far = 0;
    const std::set<CornerTriple> after = cornerTriplesOf(local.value);
    for (const CornerTriple& t : cornerTriplesOf(wall)) {
        if (t[0][2] < 30.0 && t[1][2] < 30.0 && t[2][2] < 30.0) {
            ++far;
            farKept += after.count(t);
        }
    }
    EXPECT_GT(far, 10000u);
    EXPECT_EQ(farKept, far);

    const test::StlSolidCounts file = test::writtenAsStlAndReadBack(local.value);
    EXPECT_TRUE(file.read);
    EXPECT_EQ(file.openEdges, 0) << file.text();
    EXPECT_EQ(file.nonManifoldEdges, 0) << file.text();
    EXPECT_EQ(file.wronglyWoundEdges, 0) << file.text();
    EXPECT_EQ(file.pieces, 2) << file.text();
    EXPECT_GT(file.volumeMm3, 0.0);
}

// Where the local union is not sound it refuses and leaves the whole-wall union to the caller:
// a block lying flat on a face of the solid, a solid that is open, a solid wound inwards.
TEST(LocalUnion, RefusesWhereOnlyTheWholeUnionIsSound)
{
    auto cube = corpus::closedBox(0, 0, 0, 10, 10, 10);
    auto flatOnTop = corpus::closedBox(2, 2, 10, 8, 8, 14);
    EXPECT_FALSE(uniteLocally(cube, {flatOnTop}).ok());
    EXPECT_TRUE(booleanMeshesCgal(cube, nullptr, {flatOnTop}).ok());

    auto open = corpus::openDome(20.0, 10, 20);
    EXPECT_EQ(uniteLocally(open, {flatOnTop}).errorKey, kBooleanNotClosedKey);

    auto inward = test::thickDomeShell(20.0, 3.0, 90.0, 10, 20);
    vtkNew<vtkReverseSense> reverse;
    reverse->SetInputData(inward);
    reverse->ReverseCellsOn();
    reverse->Update();
    EXPECT_EQ(uniteLocally(reverse->GetOutput(), {flatOnTop}).errorKey, kBooleanNotClosedKey);

    // Crossing the top face of the cube (not on it) is united locally, as one piece.
    auto through = corpus::closedBox(2, 2, 8, 8, 8, 14);
    const BooleanResult united = uniteLocally(cube, {through});
    ASSERT_TRUE(united.ok()) << united.errorKey;
    EXPECT_NEAR(corpus::enclosedVolume(united.value), 1000.0 + 36.0 * 4.0, 1e-9);
    EXPECT_EQ(corpus::countShells(united.value), 1);
}
