/*
 * Checks the smoothing of a per-point float field over a mesh, which changes the field in place
 * and returns a report. Short chains of points make edge lengths, iteration counts and single
 * steps computable by hand, while a damaged sphere compares a run on the default threads with one
 * on a single thread. The helpers build the chain and the field separately, so a test can pair a
 * mesh with a field that does not fit it.
 */
#include "geometry/helmet/ScalarFieldSmoothing.h"

#include "ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

// Points along x, `spacing` apart, joined by two-point line cells (or by vertices only).
vtkSmartPointer<vtkPolyData> smoothingChain(int count, double spacing, bool lines)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (int i = 0; i < count; ++i) {
        points->InsertNextPoint(spacing * i, 0.0, 0.0);
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    if (lines) {
        // Neighbouring points share a cell, so every edge is exactly one spacing long and the mean
        // edge length is known. Fewer than two points give no cells.
        for (vtkIdType i = 0; i + 1 < count; ++i) {
            const vtkIdType ids[2] = {i, i + 1};
            cells->InsertNextCell(2, ids);
        }
        mesh->SetLines(cells);
    } else {
        for (vtkIdType i = 0; i < count; ++i) {
            // One-point cells have no edges, which leaves every point without neighbours.
            cells->InsertNextCell(1, &i);
        }
        mesh->SetVerts(cells);
    }
    return mesh;
}

// One value per tuple, and as many tuples as values given; the length is not tied to a mesh, which
// the mismatch test uses.
vtkSmartPointer<vtkFloatArray> smoothingField(const std::vector<float>& values)
{
    auto field = vtkSmartPointer<vtkFloatArray>::New();
    field->SetNumberOfTuples(static_cast<vtkIdType>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        field->SetValue(static_cast<vtkIdType>(i), values[i]);
    }
    return field;
}

} // namespace

TEST(ScalarFieldSmoothing, IterationCountFollowsTheSmoothingWidthAndItsCap)
{
    struct Case {
        double spacing;
        int iterations;
        bool capped;
    };
    // The expected counts follow width squared / (factor * edge squared): 64 / 0.8 = 80 at 1 mm.
    // At 0.25 mm it would be 1280, cut to the cap of 512 and flagged. At 100 mm it falls far below
    // 1, but one step is still made.
    for (const Case& c : {Case{1.0, 80, false}, Case{0.25, 512, true}, Case{100.0, 1, false}}) {
        auto chain = smoothingChain(5, c.spacing, true);
        auto field = smoothingField({0, 0, 1, 0, 0});
        const auto report = geom::smoothPointScalarField(chain, field, geom::ScalarFieldSmoothParams{8.0, 0.8, 512});
        EXPECT_TRUE(report.valid);
        EXPECT_NEAR(report.meanEdgeLengthMm, c.spacing, 1e-12);
        EXPECT_EQ(report.iterations, c.iterations) << c.spacing;
        EXPECT_EQ(report.iterationsCapped, c.capped) << c.spacing;
    }
}

TEST(ScalarFieldSmoothing, OneStepMovesEveryPointTowardsItsNeighboursMean)
{
    auto chain = smoothingChain(3, 1.0, true);
    auto field = smoothingField({0.0f, 3.0f, 0.0f});
    const auto report = geom::smoothPointScalarField(chain, field, geom::ScalarFieldSmoothParams{0.5, 0.5, 512});
    ASSERT_EQ(report.iterations, 1);
    // With factor 0.5 each point moves halfway to its neighbours' mean: the ends from 0 towards 3,
    // the middle from 3 towards 0. All points must read the values from before the step; updating
    // in place from point 0 would give the middle 1.875.
    EXPECT_FLOAT_EQ(field->GetValue(0), 1.5f);
    EXPECT_FLOAT_EQ(field->GetValue(1), 1.5f);
    EXPECT_FLOAT_EQ(field->GetValue(2), 1.5f);

    // A polygon repeating a point id: the point is not its own neighbour.
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(0, 1, 0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // The repeated id forms an edge from point 1 to itself.
    const vtkIdType ids[4] = {0, 1, 1, 2};
    polys->InsertNextCell(4, ids);
    auto triangle = vtkSmartPointer<vtkPolyData>::New();
    triangle->SetPoints(points);
    triangle->SetPolys(polys);
    auto values = smoothingField({0.0f, 4.0f, 0.0f});
    geom::smoothPointScalarField(triangle, values, geom::ScalarFieldSmoothParams{0.1, 1.0, 1});
    // Factor 1 replaces a value by its neighbours' mean. Point 1 sees only the zeros at 0 and 2;
    // counting itself would give 4/3. Point 0 sees 4 and 0, hence 2.
    EXPECT_FLOAT_EQ(values->GetValue(1), 0.0f);
    EXPECT_FLOAT_EQ(values->GetValue(0), 2.0f);
}

TEST(ScalarFieldSmoothing, RejectsMismatchedFieldsAndLeavesIsolatedPointsAlone)
{
    auto chain = smoothingChain(4, 1.0, true);
    auto shortField = smoothingField({1, 2, 3});
    auto twoComponents = vtkSmartPointer<vtkFloatArray>::New();
    twoComponents->SetNumberOfComponents(2);
    twoComponents->SetNumberOfTuples(4);
    twoComponents->Fill(1.0);
    // Three values for four points, two components per point, no mesh and no field: each is
    // refused with a zeroed report, and the short field keeps its values.
    for (auto report :
         {geom::smoothPointScalarField(chain, shortField, {}), geom::smoothPointScalarField(chain, twoComponents, {}),
          geom::smoothPointScalarField(nullptr, shortField, {}), geom::smoothPointScalarField(chain, nullptr, {})}) {
        EXPECT_FALSE(report.valid);
        EXPECT_EQ(report.iterations, 0);
        EXPECT_EQ(report.meanEdgeLengthMm, 0.0);
        EXPECT_FALSE(report.iterationsCapped);
    }
    EXPECT_EQ(shortField->GetValue(2), 3.0f);

    auto vertices = smoothingChain(4, 1.0, false);
    auto field = smoothingField({1, 5, 2, 7});
    const auto report = geom::smoothPointScalarField(vertices, field, {});
    EXPECT_TRUE(report.valid);
    // Without edges there is no length to average, so 1 is reported instead of 0, which keeps the
    // iteration formula from dividing by zero. The call still counts as valid.
    EXPECT_EQ(report.meanEdgeLengthMm, 1.0);
    EXPECT_EQ(field->GetValue(1), 5.0f);
    EXPECT_EQ(field->GetValue(3), 7.0f);
}

TEST(ScalarFieldSmoothing, ScanLikeSurfaceGivesTheSameFieldOnAnyThreadCount)
{
    auto sphere = corpus::sphere(60.0, 60, 120);
    corpus::addScanNoise(sphere, 0.3, 0.1, 8);
    auto scan = corpus::twoShells(
        corpus::withSliversAndNeedles(corpus::punchHoles(sphere, corpus::HoleLayout{10, 2, 2}, 6).mesh, 15, 4),
        corpus::sphere(8.0, 8, 16));
    auto makeField = [&] {
        auto field = vtkSmartPointer<vtkFloatArray>::New();
        field->SetNumberOfTuples(scan->GetNumberOfPoints());
        for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
            // A hard step at z = 30 gives the smoothing an edge to soften and fixes the value
            // range at 2..8.
            field->SetValue(i, scan->GetPoint(i)[2] > 30.0 ? 8.0f : 2.0f);
        }
        return field;
    };
    auto parallel = makeField();
    const auto report = geom::smoothPointScalarField(scan, parallel, geom::ScalarFieldSmoothParams{8.0, 0.8, 512});
    auto serial = makeField();
    // The one-thread limit holds only inside this scope; the run above used the default thread
    // setting.
    vtkSMPTools::LocalScope(vtkSMPTools::Config{1}, [&] {
        geom::smoothPointScalarField(scan, serial, geom::ScalarFieldSmoothParams{8.0, 0.8, 512});
    });
    ASSERT_TRUE(report.valid);
    EXPECT_GT(report.iterations, 1);
    float lowest = 100.0f;
    float highest = -100.0f;
    for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
        // Exact equality, not a tolerance: the way points are divided among threads must not
        // change even the last bit, so sums may not depend on that division.
        ASSERT_EQ(parallel->GetValue(i), serial->GetValue(i)) << i;
        lowest = std::min(lowest, parallel->GetValue(i));
        highest = std::max(highest, parallel->GetValue(i));
    }
    // A convex blend: the step is softened but stays within the original values.
    EXPECT_GE(lowest, 2.0f);
    EXPECT_LE(highest, 8.0f);
    // An untouched field would also pass the range checks, as it holds only 2 and 8. Counting
    // values well between them shows that the step really was blended.
    int between = 0;
    for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
        between += parallel->GetValue(i) > 2.5f && parallel->GetValue(i) < 7.5f ? 1 : 0;
    }
    EXPECT_GT(between, 100);
}
