#include "tools/splint/StrapSlotGeometry.h"

#include "ScanCorpus.h"
#include "mesh/boolean/MeshBooleans.h"
#include "mesh/geom/BoundaryLoops.h"
#include "mesh/repair/SelfIntersectionTest.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCubeSource.h>
#include <vtkMassProperties.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::splint;

namespace {

constexpr double kSlotPi = 3.14159265358979323846;

StrapSlot slotAt(double x, double y, double z, bool addMode = false)
{
    StrapSlot slot;
    slot.center = {x, y, z};
    slot.addMode = addMode;
    return slot;
}

double areaOf(vtkPolyData* mesh)
{
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputData(mesh);
    triangles->PassLinesOff();
    triangles->PassVertsOff();
    vtkNew<vtkMassProperties> mass;
    mass->SetInputConnection(triangles->GetOutputPort());
    mass->Update();
    return mass->GetSurfaceArea();
}

std::vector<std::vector<mesh::geom::PointId>> loopsOf(vtkPolyData* mesh)
{
    return mesh::geom::filterClosedLoops(mesh::geom::extractBoundaryLoops(mesh, false), 3);
}

vtkSmartPointer<vtkPolyData> box(double sx, double sy, double sz)
{
    vtkNew<vtkCubeSource> cube;
    cube->SetXLength(sx);
    cube->SetYLength(sy);
    cube->SetZLength(sz);
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(cube->GetOutputPort());
    triangles->Update();
    vtkSmartPointer<vtkPolyData> out = triangles->GetOutput();
    return out;
}

} // namespace

TEST(StrapSlotGeometry, ASlotThroughAPlateLeavesAStadiumOpening)
{
    // Fine (1 mm) and coarse (5 mm) plates: the coarse one is refined near the slot only.
    for (const double spacing : {1.0, 5.0}) {
        auto plate = corpus::flatGrid(static_cast<int>(60.0 / spacing), spacing);
        auto cut = cutStrapSlots(plate, {slotAt(0.3, 0.2, 0.0)}, {}, nullptr);
        ASSERT_NE(cut, nullptr);
        const auto loops = loopsOf(cut);
        ASSERT_EQ(loops.size(), 2u) << spacing;
        double hole =
            std::min(mesh::geom::polylineLength(cut, loops[0], true), mesh::geom::polylineLength(cut, loops[1], true));
        // The 25 x 4 stadium (42 + 4 pi = 54.57 mm around 84 + 4 pi = 96.57 mm2), less the band
        // of 1 % of the half width (0.02 mm) the cut leaves along the walls.
        const double r = 2.0 - 0.02;
        EXPECT_NEAR(hole, 42.0 + 2.0 * kSlotPi * r, 0.005 * 54.57) << spacing;
        EXPECT_NEAR(areaOf(plate) - areaOf(cut), 21.0 * 2.0 * r + kSlotPi * r * r, 0.005 * 96.57) << spacing;
        EXPECT_NEAR(hole, 42.0 + 4.0 * kSlotPi, 0.01 * 54.57) << spacing;
        EXPECT_LT(cut->GetNumberOfCells(), plate->GetNumberOfCells() + 100000);
    }
    // A coarse plate is refined near the slot only: far from it the triangles stay as they were.
    auto coarse = corpus::flatGrid(40, 5.0);
    auto cut = cutStrapSlots(coarse, {slotAt(0.0, 0.0, 0.0)}, {}, nullptr);
    EXPECT_LT(cut->GetNumberOfCells(), 4 * coarse->GetNumberOfCells()) << "not the whole shell subdivided";
    // A shell shaded smooth (point normals) keeps its normals through the refinement.
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(coarse);
    normals->SplittingOff();
    normals->Update();
    auto shaded = cutStrapSlots(normals->GetOutput(), {slotAt(0.0, 0.0, 0.0)}, {}, nullptr);
    ASSERT_NE(shaded->GetPointData()->GetNormals(), nullptr);
    EXPECT_EQ(shaded->GetPointData()->GetNormals()->GetNumberOfTuples(), shaded->GetNumberOfPoints());

    // Two overlapping slots: one opening; a slot beside the plate cuts nothing.
    StrapSlot turned = slotAt(5.0, 0.0, 0.0);
    turned.rotationDeg = 90.0;
    auto both = cutStrapSlots(corpus::flatGrid(60), {slotAt(0.0, 0.0, 0.0), turned}, {}, nullptr);
    EXPECT_EQ(loopsOf(both).size(), 2u);
    EXPECT_EQ(cutStrapSlots(nullptr, {slotAt(0, 0, 0)}, {}, nullptr), nullptr);
    std::atomic<bool> cancel{true};
    EXPECT_EQ(cutStrapSlots(corpus::flatGrid(10), {slotAt(0, 0, 0)}, {}, &cancel), nullptr);
}

// A scan's collapsed triangles (two corners at one place) become lines when the shell is cleaned:
// the slot is cut as on a clean plate, and VTK has nothing to warn about (the test main fails
// the test on a warning).
TEST(StrapSlotGeometry, CollapsedTrianglesOnTheShellChangeNothing)
{
    auto plate = corpus::flatGrid(60);
    for (vtkIdType i = 0; i < 20; ++i) {
        const vtkIdType a = 7 * i;
        const vtkIdType copy = plate->GetPoints()->InsertNextPoint(plate->GetPoint(a + 1));
        const vtkIdType collapsed[3] = {a, a + 1, copy};
        plate->GetPolys()->InsertNextCell(3, collapsed);
    }
    plate->Modified();
    auto cut = cutStrapSlots(plate, {slotAt(0.3, 0.2, 0.0)}, {}, nullptr);
    ASSERT_NE(cut, nullptr);
    auto clean = cutStrapSlots(corpus::flatGrid(60), {slotAt(0.3, 0.2, 0.0)}, {}, nullptr);
    EXPECT_EQ(loopsOf(cut).size(), 2u);
    EXPECT_NEAR(areaOf(cut), areaOf(clean), 1e-6 * areaOf(clean));
}

TEST(StrapSlotGeometry, TheFrameTurnsTheLengthAboutTheAxis)
{
    StrapSlot slot;
    slot.rotationDeg = 90.0;
    const SlotFrame frame = slotFrame(slot);
    EXPECT_NEAR(frame.u[0], 0.0, 1e-12);
    EXPECT_NEAR(frame.u[1], 1.0, 1e-12) << "N x direction";
    EXPECT_NEAR(frame.v[0], -1.0, 1e-12);
}

TEST(StrapSlotGeometry, TheStrapPartIsAClosedSolidOfItsOwnSize)
{
    auto part = loadStrapSlotTemplate();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetNumberOfCells(), 584);
    EXPECT_EQ(part->GetNumberOfPoints(), 294);
    EXPECT_TRUE(mesh::isWatertight(part));
    double b[6];
    part->GetBounds(b);
    EXPECT_NEAR(b[0], -15.0, 1e-6);
    EXPECT_NEAR(b[1], 1.0, 1e-6);
    EXPECT_NEAR(b[2], -10.0, 1e-6);
    EXPECT_NEAR(b[3], -5.0, 1e-6);
    EXPECT_NEAR(b[4], 0.0, 1e-6);
    EXPECT_NEAR(b[5], 6.0, 1e-6);
    // Every caller gets its own copy.
    auto other = loadStrapSlotTemplate();
    EXPECT_NE(other.Get(), part.Get());

    // Placed: length x width x extrusion, from 1 mm below the centre along the normal.
    StrapSlot slot = slotAt(10.0, 20.0, 5.0, true);
    slot.rotationDeg = 90.0;
    auto placed = placeStrapSlotTemplate(part, slot);
    placed->GetBounds(b);
    EXPECT_NEAR(b[1] - b[0], 4.0, 1e-6);
    EXPECT_NEAR(b[3] - b[2], 25.0, 1e-6);
    EXPECT_NEAR(b[4], 4.0, 1e-6);
    EXPECT_NEAR(b[5], 19.0, 1e-6);
}

TEST(StrapSlotGeometry, AnAddSlotOnAClosedBoxUnitesIntoOneClosedSolid)
{
    auto solid = box(60.0, 40.0, 10.0);
    StrapSlot slot = slotAt(0.0, 0.0, 5.0, true);
    slot.extrusionMm = 6.0;
    auto part = makeStrapSlotShape(slot);
    ASSERT_NE(part, nullptr);
    auto result = addStrapSlots(solid, {slot}, {}, nullptr);
    ASSERT_TRUE(result.ok()) << result.errorKey;
    EXPECT_TRUE(mesh::isWatertight(result.value));
    EXPECT_EQ(corpus::countShells(result.value), 1);
    EXPECT_FALSE(mesh::detectSelfIntersections(result.value, {}).hasIntersections);
    // The part's first millimetre below the top face is its full 25 x 4 base.
    const double expected = corpus::enclosedVolume(solid) + corpus::enclosedVolume(part) - 25.0 * 4.0 * 1.0;
    EXPECT_NEAR(corpus::enclosedVolume(result.value), expected, 1e-6 * expected);

    // An open shell is refused with the reason, not appended as overlapping pieces.
    auto open = addStrapSlots(corpus::flatGrid(40), {slotAt(0.0, 0.0, 0.0, true)}, {}, nullptr);
    EXPECT_FALSE(open.ok());
    EXPECT_EQ(open.value, nullptr);
    EXPECT_EQ(open.errorKey, mesh::kBooleanNotClosedKey);
}
