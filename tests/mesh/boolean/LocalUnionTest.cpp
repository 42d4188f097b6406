#include "mesh/boolean/LocalUnion.h"

#include "ClosedBox.h"
#include "HelmetShellSolids.h"
#include "ScanCorpus.h"
#include "WrittenStl.h"
#include "mesh/boolean/MeshBooleans.h"
#include "mesh/repair/SelfIntersectionTest.h"

#include <gtest/gtest.h>

#include <vtkLinearSubdivisionFilter.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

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

// The box [x0, x1] x [y0, y1] x [z0, z1] with each face cut into 64 triangles, as finely as a
// lock's fill lies in its planes.
vtkSmartPointer<vtkPolyData> finelyCutBox(double x0, double y0, double z0, double x1, double y1, double z1)
{
    vtkNew<vtkLinearSubdivisionFilter> subdivide;
    subdivide->SetInputData(corpus::closedBox(x0, y0, z0, x1, y1, z1));
    subdivide->SetNumberOfSubdivisions(3);
    subdivide->Update();
    auto box = vtkSmartPointer<vtkPolyData>::New();
    box->DeepCopy(subdivide->GetOutput());
    return box;
}

// The part turned about x, then y, then z (degrees) and moved by (dx, dy, dz), at double
// precision: as a lock's parts are placed in the frame of their seat.
vtkSmartPointer<vtkPolyData> placedPart(vtkPolyData* part, const std::array<double, 6>& placement)
{
    vtkNew<vtkTransform> transform;
    transform->PostMultiply();
    transform->RotateX(placement[0]);
    transform->RotateY(placement[1]);
    transform->RotateZ(placement[2]);
    transform->Translate(placement[3], placement[4], placement[5]);
    vtkNew<vtkTransformPolyDataFilter> place;
    place->SetInputData(part);
    place->SetTransform(transform);
    place->SetOutputPointsPrecision(vtkAlgorithm::DOUBLE_PRECISION);
    place->Update();
    auto placed = vtkSmartPointer<vtkPolyData>::New();
    placed->DeepCopy(place->GetOutput());
    return placed;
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

// A lock's plate through the outer skin with its fill under it, the fill lying in planes of the
// plate (after the placement, in the same planes up to rounding) and crossing the plate's seam
// with the wall: the fill must be cut against the exact union so far. When the corners of the
// plate's seam were rounded to doubles before the fill was cut, the fill was cut against a
// surface off the exact one: the local union crossed itself where the union on the whole wall,
// rounded once at the end, does not (5 pairs against none in the first case, 6 against 3 in the
// last) and held other triangles. Both are now the same surface.
TEST(LocalUnion, APartLyingInTheSeamOfAnEarlierPartIsCutAgainstTheExactUnion)
{
    auto wall = test::thickDomeShell(80.0, 4.0, 100.0, 60, 150);
    corpus::addScanNoise(wall, 0.1, 0.05, 11u);
    auto plate = corpus::closedBox(-7, -12, -1, 7, 12, 1.5);
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> fill;
        std::array<double, 6> placement;
    };
    const Case cases[] = {
        {"fill sharing the plate's side", finelyCutBox(-3, -5, -6, 7, 5, 0.5), {12.3, 8.61, 3.1, 0.3, 0.2, 83.87}},
        {"fill sharing three sides", finelyCutBox(-7, -12, -6, 7, -4, -0.5), {17.6, 12.32, 6.2, 0.6, 0.2, 83.74}},
        {"fill sharing the plate's side, tilted more",
         finelyCutBox(-3, -5, -6, 7, 5, 0.5),
         {22.9, 16.03, 9.3, 0.9, 0.2, 83.61}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placedPlate = placedPart(plate, c.placement);
        const auto placedFill = placedPart(c.fill, c.placement);
        const std::vector<vtkPolyData*> tools{placedPlate, placedFill};
        const BooleanResult local = uniteLocally(wall, tools);
        ASSERT_TRUE(local.ok()) << local.errorKey;
        const BooleanResult whole = booleanMeshesCgal(wall, nullptr, tools);
        ASSERT_TRUE(whole.ok()) << whole.errorKey;
        EXPECT_EQ(detectSelfIntersections(local.value, {}).intersectingPairs,
                  detectSelfIntersections(whole.value, {}).intersectingPairs);
        EXPECT_EQ(local.value->GetNumberOfPolys(), whole.value->GetNumberOfPolys());
        EXPECT_NEAR(corpus::enclosedVolume(local.value), corpus::enclosedVolume(whole.value),
                    1e-9 * corpus::enclosedVolume(whole.value));
        const corpus::EdgeCounts edges = corpus::countEdges(local.value);
        EXPECT_EQ(edges.boundary, 0);
        EXPECT_EQ(edges.nonManifold, 0);
    }
}
