/*
 * Checks which mesh cells are selected inside a loop of marker points, and that the ids come back
 * strictly ascending in the mesh's own numbering. On spheres the loop is a circle around +Z, so a
 * cell's polar angle alone tells whether it belongs, and one shared check counts cells wrongly
 * missed or taken. The flat meshes use rectangular loops and judge cells by their x and y. Cells
 * near the loop are left out of the sphere and slot counts, because the selection's border follows
 * mesh edges and is ragged there.
 */
#include "geometry/region/RegionCellSelection.h"

#include "ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace fendral;
using namespace fendral::geometry::region;

namespace {

constexpr double kPi = 3.14159265358979323846;

// `count` points on a sphere of `radius` around the origin at polar angle `polar` (from +Z).
vtkSmartPointer<vtkPoints> capLoop(double radius, double polar, int count)
{
    auto loop = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints stores floats by default; double keeps the computed coordinates unrounded.
    loop->SetDataTypeToDouble();
    for (int i = 0; i < count; ++i) {
        // Dividing by count leaves the loop without a repeated end point: 12 points step by 30
        // degrees and stop at 330.
        const double azimuth = 2.0 * kPi * i / count;
        loop->InsertNextPoint(radius * std::sin(polar) * std::cos(azimuth),
                              radius * std::sin(polar) * std::sin(azimuth), radius * std::cos(polar));
    }
    return loop;
}

// Polar angle of a cell's centroid (radians from +Z).
double cellPolarAngle(vtkPolyData* mesh, vtkIdType cell)
{
    auto ids = vtkSmartPointer<vtkIdList>::New();
    mesh->GetCellPoints(cell, ids);
    double c[3] = {0, 0, 0};
    for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
        const double* p = mesh->GetPoint(ids->GetId(k));
        for (int a = 0; a < 3; ++a)
            c[a] += p[a] / ids->GetNumberOfIds();
    }
    // atan2 stays accurate close to the pole, where an arc cosine of z / r loses digits, and needs
    // no division by the radius.
    return std::atan2(std::hypot(c[0], c[1]), c[2]);
}

// Half the length of the cross product of two edge vectors, so a collapsed triangle counts as 0.
double triangleArea(vtkPolyData* mesh, vtkIdType cell)
{
    auto ids = vtkSmartPointer<vtkIdList>::New();
    mesh->GetCellPoints(cell, ids);
    if (ids->GetNumberOfIds() != 3)
        return 0.0;
    double p[3][3];
    for (int k = 0; k < 3; ++k)
        mesh->GetPoint(ids->GetId(k), p[k]);
    const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// The default values describe a faultless result; the check only counts departures from it.
struct CapCheck {
    int missedInside = 0;
    int takenOutside = 0;
    int selected = 0;
    bool ascending = true;
};

// Every cell well inside the cap (polar angle below polar - margin) must be selected, none
// well outside (beyond polar + margin); the band between follows the loop's edge path.
CapCheck checkCap(vtkPolyData* mesh, const std::vector<vtkIdType>& cells, double polar, double margin)
{
    CapCheck check;
    check.selected = static_cast<int>(cells.size());
    // Sorted alone would accept 3, 3, 5. Once the ids are sorted, equal ones are neighbours, so
    // the second search finds any duplicate.
    check.ascending =
        std::is_sorted(cells.begin(), cells.end()) && std::adjacent_find(cells.begin(), cells.end()) == cells.end();
    // One flag per cell, indexed directly by id, so each id must lie within this mesh's cell
    // range.
    std::vector<char> chosen(static_cast<std::size_t>(mesh->GetNumberOfCells()), 0);
    for (vtkIdType id : cells)
        chosen[static_cast<std::size_t>(id)] = 1;
    for (vtkIdType cell = 0; cell < mesh->GetNumberOfCells(); ++cell) {
        const double angle = cellPolarAngle(mesh, cell);
        // With polar 30 and margin 6 degrees, a cell below 24 must be chosen and one above 36 must
        // not; those between count neither way.
        if (angle < polar - margin && !chosen[static_cast<std::size_t>(cell)])
            ++check.missedInside;
        if (angle > polar + margin && chosen[static_cast<std::size_t>(cell)])
            ++check.takenOutside;
    }
    return check;
}

} // namespace

TEST(RegionCellSelection, ALoopAroundTheTopOfASphereSelectsTheCapAndNothingElse)
{
    auto sphere = corpus::sphere(20.0, 60, 120);
    const double polar = 30.0 * kPi / 180.0;
    const std::vector<vtkIdType> cells = selectCellsInsideLoop(sphere, capLoop(20.0, polar, 12));
    // The ring edges are 3 degrees apart; the loop follows them between the markers.
    const CapCheck check = checkCap(sphere, cells, polar, 6.0 * kPi / 180.0);
    EXPECT_TRUE(check.ascending);
    EXPECT_EQ(check.missedInside, 0);
    EXPECT_EQ(check.takenOutside, 0);
    // The area selected is the cap's, 2 pi r^2 (1 - cos 30 deg), within the ragged edge.
    double area = 0.0;
    for (vtkIdType cell : cells)
        area += triangleArea(sphere, cell);
    // The cap measures about 337 square mm, and the tolerance is a tenth of that. This catches a
    // wrong extent that the angle margins would let through.
    EXPECT_NEAR(area, 2.0 * kPi * 400.0 * (1.0 - std::cos(polar)), 0.1 * 2.0 * kPi * 400.0 * (1.0 - std::cos(polar)));
}

TEST(RegionCellSelection, OnANoisyHoledScanWithSliversTheCapIsStillExact)
{
    auto scan = corpus::sphere(20.0, 60, 120);
    corpus::addScanNoise(scan, 0.2, 0.05, 11);
    corpus::HoleLayout holes;
    holes.holeCount = 12;
    holes.pinchCount = 2;
    scan = corpus::punchHoles(scan, holes, 7).mesh;
    // Each step may replace the mesh, so the selection and the check below must both use this last
    // one for their ids to agree.
    scan = corpus::withSliversAndNeedles(scan, 40, 3);
    const double polar = 40.0 * kPi / 180.0;
    const std::vector<vtkIdType> cells = selectCellsInsideLoop(scan, capLoop(20.0, polar, 16));
    const CapCheck check = checkCap(scan, cells, polar, 8.0 * kPi / 180.0);
    EXPECT_TRUE(check.ascending);
    // The two zero counts below would also hold if the mesh had almost no cells in the cap, so a
    // minimum is asked for as well.
    EXPECT_GT(check.selected, 100);
    EXPECT_EQ(check.missedInside, 0);
    EXPECT_EQ(check.takenOutside, 0);
}

TEST(RegionCellSelection, MissingMeshTooShortLoopOrEmptyMeshSelectNothing)
{
    auto sphere = corpus::sphere(20.0, 20, 40);
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    // Two points enclose nothing. Each call below spoils one argument and keeps the other valid,
    // so the empty answer can be traced to that one.
    auto twoPoints = capLoop(20.0, 0.5, 2);
    EXPECT_TRUE(selectCellsInsideLoop(nullptr, capLoop(20.0, 0.5, 8)).empty());
    EXPECT_TRUE(selectCellsInsideLoop(sphere, nullptr).empty());
    EXPECT_TRUE(selectCellsInsideLoop(sphere, twoPoints).empty());
    EXPECT_TRUE(selectCellsInsideLoop(empty, capLoop(20.0, 0.5, 8)).empty());
}

namespace {

// A noisy flat scan 60 mm square with a slot 1.6 mm wide and 10 mm long cut out across the
// top side of the loop drawn on it.
vtkSmartPointer<vtkPolyData> slottedScan()
{
    auto grid = corpus::flatGrid(60, 1.0);
    corpus::addScanNoise(grid, 0.2, 0.05, 3);
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < grid->GetNumberOfCells(); ++c) {
        grid->GetCellPoints(c, ids);
        double m[2] = {0, 0};
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            m[0] += grid->GetPoint(ids->GetId(k))[0] / 3.0;
            m[1] += grid->GetPoint(ids->GetId(k))[1] / 3.0;
        }
        // The slot is centred on (0, 10) and spans y from 5 to 15, so it cuts right across the
        // loop side at y = 10. A cell goes by its centroid.
        if (!(std::abs(m[0]) < 0.8 && std::abs(m[1] - 10.0) < 5.0))
            kept->InsertNextCell(ids);
    }
    // Only the cells are replaced; the points stay, including any that no cell uses now.
    grid->SetPolys(kept);
    return grid;
}

} // namespace

// A loop side that runs straight into a slot: walking greedily towards the next marker stops
// at the slot's edge, where no neighbour is nearer; the path along the edges goes around it.
TEST(RegionCellSelection, ALoopSideAcrossASlotInANoisyScanGoesAroundItAndSelectsTheInside)
{
    auto scan = slottedScan();
    auto loop = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : {std::array<double, 2>{15, -10}, {15, 10}, {-15, 10}, {-15, -10}})
        loop->InsertNextPoint(p[0], p[1], 0.0);
    const std::vector<vtkIdType> path = loopEdgePath(scan, loop);
    // The rectangle's outline is 2 * (30 + 20) = 100 mm on edges of about 1 mm, so a path that
    // skipped a side would fall well short of 90.
    ASSERT_GT(path.size(), 90u) << "the path runs along the edges all round";
    const std::vector<vtkIdType> cells = selectCellsInsideLoop(scan, loop);
    ASSERT_TRUE(std::is_sorted(cells.begin(), cells.end()));
    std::vector<char> chosen(static_cast<std::size_t>(scan->GetNumberOfCells()), 0);
    for (vtkIdType id : cells)
        chosen[static_cast<std::size_t>(id)] = 1;
    int missedInside = 0;
    int takenOutside = 0;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < scan->GetNumberOfCells(); ++c) {
        scan->GetCellPoints(c, ids);
        double m[2] = {0, 0};
        for (vtkIdType k = 0; k < 3; ++k) {
            m[0] += scan->GetPoint(ids->GetId(k))[0] / 3.0;
            m[1] += scan->GetPoint(ids->GetId(k))[1] / 3.0;
        }
        // The path may pass the slot at either end, so nothing between is judged: the inside stops
        // at y = 4, below the slot's lower end at 5, and the outside starts at 16, above its upper
        // end at 15.
        if (std::abs(m[0]) < 13.0 && m[1] > -8.0 && m[1] < 4.0 && !chosen[static_cast<std::size_t>(c)])
            ++missedInside;
        if ((std::abs(m[0]) > 17.0 || m[1] > 16.0 || m[1] < -12.0) && chosen[static_cast<std::size_t>(c)])
            ++takenOutside;
    }
    EXPECT_EQ(missedInside, 0);
    EXPECT_EQ(takenOutside, 0);
    EXPECT_GT(cells.size(), 800u);
}

TEST(RegionCellSelection, CellIdsAreTheMeshsOwnWhateverItsCellKinds)
{
    // Quads and a vertex cell ahead of them: the ids answered are those of the mesh given.
    auto grid = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    // 21 points a row, from -10 to 10 in both directions, so point (i, j) has id j * 21 + i.
    for (int j = 0; j <= 20; ++j)
        for (int i = 0; i <= 20; ++i)
            points->InsertNextPoint(i - 10.0, j - 10.0, 0.0);
    auto quads = vtkSmartPointer<vtkCellArray>::New();
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 20; ++i) {
            // Corners in order around the cell; the first quad is 0, 1, 22, 21.
            const vtkIdType q[4] = {j * 21 + i, j * 21 + i + 1, (j + 1) * 21 + i + 1, (j + 1) * 21 + i};
            quads->InsertNextCell(4, q);
        }
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType v = 0;
    verts->InsertNextCell(1, &v);
    grid->SetPoints(points);
    grid->SetPolys(quads);
    // vtkPolyData numbers vertex cells before polygons, whatever the order of these calls: the
    // vertex is cell 0 and the first quad is cell 1.
    grid->SetVerts(verts);
    auto loop = vtkSmartPointer<vtkPoints>::New();
    // These corners coincide with grid points and the sides run along grid edges, so the expected
    // count is exact, with no ragged border.
    for (const auto& p : {std::array<double, 2>{-4, -4}, {4, -4}, {4, 4}, {-4, 4}})
        loop->InsertNextPoint(p[0], p[1], 0.0);
    const std::vector<vtkIdType> cells = selectCellsInsideLoop(grid, loop);
    ASSERT_EQ(cells.size(), 64u) << "the 8 x 8 quads inside";
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c : cells) {
        ASSERT_EQ(grid->GetCellType(c), VTK_QUAD);
        grid->GetCellPoints(c, ids);
        for (vtkIdType k = 0; k < 4; ++k) {
            const double* p = grid->GetPoint(ids->GetId(k));
            // Catches ids counted among the quads alone. Those would be one too low, each naming
            // the quad to the left, and the leftmost column would then reach x = -5.
            EXPECT_LE(std::abs(p[0]), 4.0);
            EXPECT_LE(std::abs(p[1]), 4.0);
        }
    }
}
