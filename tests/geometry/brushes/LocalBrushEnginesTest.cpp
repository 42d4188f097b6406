/*
 * Runs brush dabs on generated meshes and compares the outcome with the geometry from before.
 * Smoothing moves the vertices of the given mesh in place, so old positions are saved first.
 * Remeshing hands back a diff instead, which the test replays on a second mesh that plays the
 * displayed one. A state object carries a stroke from dab to dab: the spacing rule, the running
 * maxima and the result mesh depend on it. A diff describes one dab, so diffs have to be applied
 * in the order the dabs made them.
 */
#include "geometry/brushes/BrushTestGrids.h"
#include "geometry/brushes/LocalRemeshEngine.h"
#include "geometry/brushes/LocalSmoothEngine.h"
#include "geometry/sculpt/Brush.h"
#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkMassProperties.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>

using namespace fendral;
using namespace fendral::geometry::brushes;
using namespace fendral::geometry::sculpt;
using brushtest::grid;
using brushtest::within;

namespace {

// Measures a deep copy, so the mesh under test stays out of the VTK pipeline. vtkMassProperties
// works on triangles; one collapsed onto a single vertex adds zero area, which lets a mesh with
// removed triangles still in its cell list be compared with a mesh that has none.
double liveArea(vtkPolyData* mesh)
{
    vtkNew<vtkPolyData> copy;
    copy->DeepCopy(mesh);
    vtkNew<vtkMassProperties> mass;
    mass->SetInputData(copy);
    mass->Update();
    return mass->GetSurfaceArea();
}

} // namespace

TEST(LocalSmoothEngine, StrengthBecomesRoundedPasses)
{
    // The expected values fit twice the strength, rounded with halves going up and limited to 0 to
    // 16: 0.2 gives 0.4 and so 0, 0.25 gives 0.5 and so 1, 4.0 gives 8, while 100 and -3 end at
    // the limits.
    EXPECT_EQ(localSmoothIterations(0.2), 0);
    EXPECT_EQ(localSmoothIterations(0.25), 1);
    EXPECT_EQ(localSmoothIterations(4.0), 8);
    EXPECT_EQ(localSmoothIterations(100.0), 16);
    EXPECT_EQ(localSmoothIterations(-3.0), 0);
}

TEST(LocalSmoothEngine, ADabSmoothsOnlyInsideTheBrushAndAccumulatesDisplacement)
{
    auto mesh = grid(60, 1.0, 0.3);
    vtkNew<vtkPolyData> before;
    before->DeepCopy(mesh);
    Brush brush(8.0f, 4.0);
    LocalSmoothState state;
    state.beginStroke(&brush);
    state.attachDisplacement(mesh);
    const double centre[3] = {0.0, 0.0, 0.0};
    const auto moved = localSmoothDab(state, mesh, &brush, centre);
    ASSERT_FALSE(moved.empty());
    double roughBefore = 0.0;
    double roughAfter = 0.0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        double q[3];
        before->GetPoint(i, p);
        mesh->GetPoint(i, q);
        const double r = std::hypot(p[0], p[1]);
        if (r >= 8.0) {
            ASSERT_EQ(p[2], q[2]) << i; // outside the brush nothing moves at all
            ASSERT_EQ(p[0], q[0]) << i;
        } else if (r < 4.0) {
            // Roughness is the sum of |z| over the inner half of the radius. The ring from 4 to 8
            // is left unmeasured, since neither the exact match outside nor the halving inside is
            // required there.
            roughBefore += std::abs(p[2]);
            roughAfter += std::abs(q[2]);
        }
    }
    EXPECT_LT(roughAfter, roughBefore * 0.5);
    auto* displacement = vtkFloatArray::SafeDownCast(mesh->GetPointData()->GetArray("localSmoothDisplacement"));
    ASSERT_TRUE(displacement);
    EXPECT_GT(state.maxDisplacement, 0.0f);

    // A dab closer than 0.12 x radius to the last one does nothing; one further away does.
    const double near[3] = {0.5, 0.0, 0.0};
    // With radius 8 the least spacing is 0.96. This dab is 0.5 from the first and returns nothing;
    // the next, at x = 2, is beyond the limit from either position.
    EXPECT_TRUE(localSmoothDab(state, mesh, &brush, near).empty());
    const float firstMax = state.maxDisplacement;
    const double back[3] = {2.0, 0.0, 0.0};
    EXPECT_FALSE(localSmoothDab(state, mesh, &brush, back).empty());
    EXPECT_GE(state.maxDisplacement, firstMax);

    state.detachDisplacement(mesh);
    EXPECT_FALSE(mesh->GetPointData()->GetArray("localSmoothDisplacement"));
}

TEST(LocalSmoothEngine, BorderVerticesFollowTheBorderOnly)
{
    // A straight border edge with one vertex pushed out of line: smoothing along the border
    // pulls it back into the line; interior neighbours would drag it inwards instead.
    auto mesh = grid(20, 1.0, 0.0, false);
    // Id 10 is the middle of the 21 points in the bottom row, so it has one border neighbour on
    // each side, at (-1, -10) and (1, -10).
    const vtkIdType corner = 10; // bottom row, x = 0, y = -10
    double p[3];
    mesh->GetPoint(corner, p);
    mesh->GetPoints()->SetPoint(corner, p[0], p[1] - 0.5, 0.0);
    Brush brush(1.5f, 0.5); // one pass
    LocalSmoothState state;
    const double centre[3] = {p[0], p[1] - 0.5, 0.0};
    brush.x1 = 1.0; // full weight inside the whole radius
    localSmoothDab(state, mesh, &brush, centre);
    double q[3];
    mesh->GetPoint(corner, q);
    // The mean of the two border neighbours is (0, -10). They lie about 1.12 from the dab centre,
    // inside the radius of 1.5, so the same pass may move them too; the exact result needs vertex
    // 10 to be averaged from their positions before the pass. Its interior neighbours would have
    // lifted it above -10.
    EXPECT_NEAR(q[1], -10.0, 1e-9);
    EXPECT_NEAR(q[0], 0.0, 1e-9);
}

TEST(LocalRemeshEngine, RefusesBadInputAndQuadMeshes)
{
    auto mesh = grid(10, 2.0);
    LocalRemeshState state;
    RemeshDiff diff;
    const double centre[3] = {0, 0, 0};
    Brush zero(0.0f, 0.0);
    localRemeshDab(state, diff, mesh, &zero, 0.7, centre);
    EXPECT_TRUE(diff.isEmpty());
    Brush brush(6.0f, 0.0);
    localRemeshDab(state, diff, mesh, &brush, 0.0, centre);
    EXPECT_TRUE(diff.isEmpty());

    vtkNew<vtkPolyData> quads;
    // The quad mesh borrows the grid's points, so the cell type is what differs from the accepted
    // case. With 11 points in a row, 0, 1, 12, 11 run round one square.
    quads->SetPoints(mesh->GetPoints());
    vtkNew<vtkCellArray> cells;
    const vtkIdType quad[4] = {0, 1, 12, 11};
    cells->InsertNextCell(4, quad);
    quads->SetPolys(cells);
    localRemeshDab(state, diff, quads, &brush, 0.7, centre);
    EXPECT_TRUE(diff.isEmpty());
    // An empty diff alone would look like a dab that found nothing to do; the flag tells the
    // caller that the mesh itself was refused.
    EXPECT_TRUE(state.unsupported);
}

TEST(LocalRemeshEngine, RefinesTheCentreKeepsTheBorderAndTheDiffRebuildsTheResult)
{
    auto mesh = corpus::sphere(40.0, 40, 80); // edges of about 3 mm
    vtkNew<vtkFloatArray> coverage;
    coverage->SetName("localRemeshCoverage");
    // One zero per point. The array is added before the copy is made, so both meshes carry it and
    // the diff has something to extend.
    coverage->SetNumberOfTuples(mesh->GetNumberOfPoints());
    coverage->FillValue(0.0f);
    mesh->GetPointData()->AddArray(coverage);
    vtkNew<vtkPolyData> displayed;
    displayed->DeepCopy(mesh);
    const double areaBefore = liveArea(mesh);
    const vtkIdType pointsBefore = mesh->GetNumberOfPoints();

    Brush brush(10.0f, 0.0);
    LocalRemeshState state;
    state.reset(&brush);
    RemeshDiff diff;
    const double centre[3] = {40.0, 0.0, 0.0};
    localRemeshDab(state, diff, mesh, &brush, 0.7, centre);
    ASSERT_FALSE(diff.newPoints.empty());
    // The sphere has no border, so a split edge has two triangles, and both are replaced by two
    // smaller ones. That makes four added triangles for one new point.
    EXPECT_EQ(diff.addedTriangles.size(), diff.newPoints.size() * 4);
    applyRemeshDiff(displayed, diff);
    EXPECT_EQ(displayed->GetNumberOfPoints(), pointsBefore + static_cast<vtkIdType>(diff.newPoints.size()));
    auto* grown = vtkFloatArray::SafeDownCast(displayed->GetPointData()->GetArray("localRemeshCoverage"));
    ASSERT_TRUE(grown);
    // A point array shorter than the point list would make VTK read past its end, so the coverage
    // has to grow together with the points.
    EXPECT_EQ(grown->GetNumberOfTuples(), displayed->GetNumberOfPoints());

    // Splits keep the surface: the displayed surface has the same area (the removed
    // triangles are collapsed onto one vertex).
    EXPECT_NEAR(liveArea(displayed), areaBefore, areaBefore * 1e-9);
    // Points far from the dab have not moved.
    for (vtkIdType i = 0; i < pointsBefore; ++i) {
        double p[3];
        double q[3];
        mesh->GetPoint(i, p);
        displayed->GetPoint(i, q);
        if (std::hypot(p[0] - 40.0, p[1], p[2]) > 10.0) {
            ASSERT_EQ(p[0], q[0]);
        }
    }

    for (int i = 1; i <= 6; ++i) {
        // Steps of 0.04 rad on a radius of 40 are 1.6 apart, far less than the brush radius of 10,
        // so these dabs work largely on triangles that earlier dabs have already refined.
        const double next[3] = {40.0 * std::cos(i * 0.04), 40.0 * std::sin(i * 0.04), 0.0};
        localRemeshDab(state, diff, mesh, &brush, 0.7, next);
        applyRemeshDiff(displayed, diff);
    }
    auto result = state.buildResultMesh();
    ASSERT_TRUE(result);
    // A sphere has no rim, so a single boundary edge here would mean a crack between refined and
    // untouched triangles. The area may now differ by 1 percent, unlike the near-exact match after
    // the first dab.
    EXPECT_EQ(corpus::countEdges(result).boundary, 0);
    EXPECT_EQ(corpus::countEdges(result).nonManifold, 0);
    EXPECT_NEAR(liveArea(result), areaBefore, areaBefore * 0.01);
    EXPECT_GT(result->GetNumberOfCells(), mesh->GetNumberOfCells());
    ASSERT_TRUE(result->GetPointData()->GetArray("localRemeshCoverage"));
    ASSERT_TRUE(result->GetPointData()->GetNormals());
    double maxCoverage = 0.0;
    auto* resultCoverage = vtkFloatArray::SafeDownCast(result->GetPointData()->GetArray("localRemeshCoverage"));
    for (vtkIdType i = 0; i < resultCoverage->GetNumberOfTuples(); ++i) {
        maxCoverage = std::max(maxCoverage, static_cast<double>(resultCoverage->GetValue(i)));
    }
    EXPECT_NEAR(maxCoverage, state.maxCoverage, 1e-6);
}

TEST(LocalRemeshEngine, DabsTooCloseAreSkippedAndSplitColoursRoundUp)
{
    auto mesh = grid(20, 3.0);
    vtkNew<vtkUnsignedCharArray> colours;
    colours->SetName("Colors");
    colours->SetNumberOfComponents(3);
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        // The grid has 21 points in a row, so i % 21 is the column. An edge between neighbouring
        // columns joins 10 and 13.
        const unsigned char c = ((i % 21) % 2) ? 13 : 10; // alternating columns
        colours->InsertNextTuple3(c, c, c);
    }
    mesh->GetPointData()->SetScalars(colours);
    Brush brush(9.0f, 0.0);
    LocalRemeshState state;
    RemeshDiff diff;
    const double centre[3] = {0, 0, 0};
    localRemeshDab(state, diff, mesh, &brush, 0.7, centre);
    ASSERT_FALSE(diff.newColors.empty());
    EXPECT_EQ(diff.colorComponents, 3);
    bool sawMixed = false;
    for (const auto& c : diff.newColors) {
        // The mean of 10 and 13 is 11.5, which rounds up to 12; edges within one column give 10 or
        // 13 again. The value 11, from an edge between 10 and 12, is not accepted, so one dab must
        // not split such an edge.
        EXPECT_TRUE(c[0] == 10 || c[0] == 12 || c[0] == 13);
        sawMixed = sawMixed || c[0] == 12;
        // Colours come back with four entries even for a three-component source, the fourth filled
        // with 255.
        EXPECT_EQ(c[3], 255);
    }
    EXPECT_TRUE(sawMixed);
    // The border of the grid never moves.
    for (const auto& move : diff.movedVertices) {
        double p[3];
        mesh->GetPoint(move.id, p);
        EXPECT_LT(std::abs(p[0]), 29.0);
    }
    const double near[3] = {0.1 * 9.0, 0, 0};
    localRemeshDab(state, diff, mesh, &brush, 0.7, near);
    EXPECT_TRUE(diff.isEmpty());
    // A skipped dab empties the lists of the diff but still reports the colour layout.
    EXPECT_EQ(diff.colorComponents, 3);

    LocalRemeshState untouched;
    untouched.reset(&brush);
    // A state that has been reset but has seen no dab has no result to build and returns null.
    EXPECT_FALSE(untouched.buildResultMesh());
}
