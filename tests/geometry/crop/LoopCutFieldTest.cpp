/*
 * Checks the stages before the actual cut: mapping a drawn loop onto the surface, the signed
 * distance to the ribbon along it, the band of cells where that field changes sign, and the labels
 * of the cells on either side. A field value belongs to a mesh point, while masks and labels
 * belong to cells, and the adjacency links the two. The band must be found before the sides, since
 * labelling takes it as the border between them. Small flat sheets with hand-made fields make the
 * expected cells easy to work out.
 */
#include "geometry/crop/LoopCutField.h"

#include "CropTestMeshes.h"
#include "geometry/crop/CutBandService.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangle.h>

#include <limits>
#include <random>

using namespace fendral;

using namespace fendral::geometry::crop;
using namespace crop_test;

namespace {

// Brute force over every ribbon triangle, vtkTriangle's own closest-point evaluation.
double bruteForceUnsignedDistance(vtkPolyData* ribbon, const double x[3])
{
    // Keeps squared distances in the loop and takes the root once at the end. A ribbon without
    // cells would return a huge number, which no comparison here could match.
    double best = std::numeric_limits<double>::max();
    for (vtkIdType c = 0; c < ribbon->GetNumberOfCells(); ++c) {
        vtkCell* cell = ribbon->GetCell(c);
        double closest[3];
        double pcoords[3];
        double weights[3];
        double dist2 = 0.0;
        int subId = 0;
        cell->EvaluatePosition(x, closest, subId, pcoords, dist2, weights);
        best = std::min(best, dist2);
    }
    return std::sqrt(best);
}

} // namespace

TEST(LoopCutField, RibbonDistanceMatchesBruteForceAndItsSignSplitsTheSphere)
{
    auto sphere = icosphere(80.0, 4);
    const LoopCutResult prepared = prepareLoopCut(sphere, circleLoop(0, 0, 0, 80.0), false, nullptr, 0.0);
    ASSERT_TRUE(prepared.ok);
    EXPECT_TRUE(prepared.closed);
    ASSERT_EQ(prepared.distances.size(), static_cast<std::size_t>(sphere->GetNumberOfPoints()));
    // A fixed seed draws the same 300 points in each run. Brute force visits the whole ribbon for
    // a point, so a sample keeps the test quick.
    std::mt19937 random(3);
    std::uniform_int_distribution<vtkIdType> pick(0, sphere->GetNumberOfPoints() - 1);
    for (int k = 0; k < 300; ++k) {
        const vtkIdType i = pick(random);
        // GetPoint returns a pointer into a buffer that the next such call on the sphere may
        // overwrite. It stays usable here because the brute force reads the ribbon and not the
        // sphere.
        const double* x = sphere->GetPoint(i);
        ASSERT_NEAR(std::abs(prepared.distances[static_cast<std::size_t>(i)]),
                    bruteForceUnsignedDistance(prepared.ribbon, x), 1e-9);
    }
    // Points well above and below the equator have opposite signs.
    int signAbove = 0;
    int signBelow = 0;
    for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
        const double z = sphere->GetPoint(i)[2];
        const double f = prepared.distances[static_cast<std::size_t>(i)];
        if (std::abs(z) > 1.0 && std::abs(z) < 20.0) {
            // Zero means that no point of this side has been seen yet. The first one sets the sign
            // and later ones must agree. Which side is positive is left open; the two just have to
            // be opposite at the end.
            int& sign = z > 0 ? signAbove : signBelow;
            const int s = f >= 0 ? 1 : -1;
            ASSERT_TRUE(sign == 0 || sign == s);
            sign = s;
        }
    }
    EXPECT_EQ(signAbove, -signBelow);
}

TEST(LoopCutField, ToleranceScalesWithTheDiagonalAndIsClamped)
{
    // The limits are 0.00001 and 0.2 times the diagonal: for 1000 they are 0.01 and 200, so 0.001
    // is raised, 500 is lowered and 3 passes unchanged. A diagonal of 0 puts both limits at 0, and
    // the result with them.
    EXPECT_DOUBLE_EQ(clampTolerance(1000.0, 0.001), 0.01);
    EXPECT_DOUBLE_EQ(clampTolerance(1000.0, 500.0), 200.0);
    EXPECT_DOUBLE_EQ(clampTolerance(1000.0, 3.0), 3.0);
    EXPECT_DOUBLE_EQ(clampTolerance(0.0, 5.0), 0.0);
}

TEST(LoopCutField, LoopClosureFollowsTheGapBetweenItsEnds)
{
    auto sheet = flatGrid(20, 1.0);
    struct Case {
        // Despite its name this is the y coordinate of the last point, which lies on the edge x =
        // 2 above the first point at (2, 2).
        double lastX;
        bool closed;
        vtkIdType points;
    };
    // Points 1 mm apart round a square; the last point's gap to the first decides.
    for (const Case& c : {Case{2.2, true, 12}, Case{2.4, true, 13}, Case{3.0, false, 13}}) {
        std::vector<std::array<double, 3>> loop = {{2, 2, 0}, {3, 2, 0}, {4, 2, 0},      {5, 2, 0}, {5, 3, 0},
                                                   {5, 4, 0}, {5, 5, 0}, {4, 5, 0},      {3, 5, 0}, {2, 5, 0},
                                                   {2, 4, 0}, {2, 3, 0}, {2, c.lastX, 0}};
        const SurfaceMap map = surface::closestSurfaceMap(sheet, polyline(loop));
        EXPECT_EQ(map.closed, c.closed) << c.lastX;
        EXPECT_EQ(map.points->GetNumberOfPoints(), c.points) << c.lastX;
    }
    // All points in one place: the mean spacing is 0 and the loop counts as open.
    const SurfaceMap collapsed = surface::closestSurfaceMap(sheet, polyline({{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}));
    EXPECT_FALSE(collapsed.closed);
}

TEST(LoopCutField, FieldBandAndSidesOnASmallSheet)
{
    // Four triangles in a row; the field changes sign between x = 1 and x = 2 only.
    auto sheet = flatGrid(4, 1.0);
    const PolygonAdjacency adjacency(sheet);
    PointField field(static_cast<std::size_t>(sheet->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < sheet->GetNumberOfPoints(); ++i) {
        field[static_cast<std::size_t>(i)] = sheet->GetPoint(i)[0] - 1.5;
    }
    // Seed: a cell beside the crossing column (x in [0, 1]), not crossing itself.
    const CellMask band = CutBandService::bandCellMask(adjacency, sheet->GetPoints(), field, {0});
    for (vtkIdType c = 0; c < adjacency.cellCount(); ++c) {
        // The first point of a cell stands for its column. This relies on both triangles of a
        // square starting at a point on its left edge.
        const double x = sheet->GetPoint(adjacency.cellPoints(c)[0])[0];
        const bool crossingColumn = x >= 1.0 && x < 2.0;
        EXPECT_EQ(band[static_cast<std::size_t>(c)] != 0, crossingColumn) << c;
    }
    const SideLabels labels = CutBandService::labelWholeSides(adjacency, field, band);
    for (vtkIdType c = 0; c < adjacency.cellCount(); ++c) {
        if (band[static_cast<std::size_t>(c)]) {
            EXPECT_EQ(labels[static_cast<std::size_t>(c)], 0);
            continue;
        }
        const double x = sheet->GetPoint(adjacency.cellPoints(c)[0])[0];
        // The columns starting at x = 0 lie on the negative side and those at 2 and 3 on the
        // positive one; label 0 is kept for the band.
        EXPECT_EQ(labels[static_cast<std::size_t>(c)], x < 1.5 ? -1 : 1) << c;
    }
    // A positive field everywhere: no band, every cell on the non-negative side.
    const PointField positive(field.size(), 1.0);
    const CellMask none = CutBandService::bandCellMask(adjacency, sheet->GetPoints(), positive, {0, 5});
    // Seeds are a place to start looking and not a promise of a crossing: with none to be found,
    // the mask stays empty.
    EXPECT_EQ(std::count(none.begin(), none.end(), 1), 0);
    const SideLabels allPositive = CutBandService::labelWholeSides(adjacency, positive, none);
    EXPECT_EQ(std::count(allPositive.begin(), allPositive.end(), 1), adjacency.cellCount());
}

TEST(LoopCutField, ZeroCountsAsNonNegativeAndTiesGoToTheLaterPoint)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(0, 1, 0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType tri[3] = {0, 1, 2};
    polys->InsertNextCell(3, tri);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    const PolygonAdjacency adjacency(mesh);
    // Values 0, 1, 2 do not cross, because 0 sides with the positive ones. With 0, -1, 2 the cell
    // has both signs and joins the band.
    EXPECT_EQ(CutBandService::bandCellMask(adjacency, points, {0.0, 1.0, 2.0}, {0})[0], 0);
    EXPECT_EQ(CutBandService::bandCellMask(adjacency, points, {0.0, -1.0, 2.0}, {0})[0], 1);
    // The point with the largest absolute value decides the side. Here 3 and -3 tie, and the later
    // one wins, giving -1 and then 1; the third point is later still, but its 0.5 is too small to
    // count.
    EXPECT_EQ(sideOfCell(adjacency, 0, {3.0, -3.0, 0.5}), -1);
    EXPECT_EQ(sideOfCell(adjacency, 0, {-3.0, 3.0, 0.5}), 1);
}

TEST(LoopCutField, OpenEndFilterCutsTheBandOffPastTheLineEnds)
{
    // A field crossing zero along the whole sheet; the guide line covers only x in [5, 15].
    auto sheet = flatGrid(20, 1.0);
    const PolygonAdjacency adjacency(sheet);
    PointField field(static_cast<std::size_t>(sheet->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < sheet->GetNumberOfPoints(); ++i) {
        // Crosses zero halfway through the squares from y = 10 to y = 11, so no vertex has the
        // value 0 and the crossing row holds 40 triangles over the whole sheet.
        field[static_cast<std::size_t>(i)] = sheet->GetPoint(i)[1] - 10.5;
    }
    auto guide = vtkSmartPointer<vtkPoints>::New();
    guide->InsertNextPoint(5.0, 10.5, 0.0);
    guide->InsertNextPoint(15.0, 10.5, 0.0);
    // Seed: a band cell in the middle.
    vtkIdType seed = -1;
    // Stops at the first triangle whose first point is (10, 10), midway along the guide. The exact
    // comparison works because a spacing of 1 gives whole coordinates.
    for (vtkIdType c = 0; c < adjacency.cellCount() && seed < 0; ++c) {
        const double* p = sheet->GetPoint(adjacency.cellPoints(c)[0]);
        if (p[0] == 10.0 && p[1] == 10.0) {
            seed = c;
        }
    }
    const CellMask band =
        CutBandService::bandCellMaskNearPoints(adjacency, sheet->GetPoints(), field, {seed}, guide, 1.0, nullptr);
    for (vtkIdType c = 0; c < adjacency.cellCount(); ++c) {
        if (!band[static_cast<std::size_t>(c)]) {
            continue;
        }
        double minX = 1e9;
        double maxX = -1e9;
        for (vtkIdType j = 0; j < 3; ++j) {
            const double x = sheet->GetPoint(adjacency.cellPoints(c)[j])[0];
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
        }
        // The guide ends at 15 and the tolerance is 1, so the limit is 16. A cell may reach past
        // it as long as part of it lies within.
        EXPECT_LE(minX, 16.0) << "no band cell lies wholly past the end by more than the tolerance";
        EXPECT_GE(maxX, 4.0);
    }
    // The guide spans 10 squares of 2 triangles, so the filter must leave at least those 20 in
    // place.
    EXPECT_GE(std::count(band.begin(), band.end(), 1), 20);
}
