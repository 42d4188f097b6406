#include "mesh/MeasuredCrossings.h"

#include "mesh/ExportGate.h"
#include "mesh/repair/RepairTestMeshes.h"
#include "mesh/repair/SelfIntersectionTest.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <functional>
#include <string>
#include <vector>

using namespace fendral;

namespace {

vtkSmartPointer<vtkPolyData> crossingsTestCopy(vtkPolyData* mesh)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    return copy;
}

// The triangles of mesh with the first one's corners turned (the same triangle, wound the
// other way) or handed to the strips instead of the polygons.
vtkSmartPointer<vtkPolyData> crossingsTestFirstTriangle(vtkPolyData* mesh, bool asStrip)
{
    auto copy = crossingsTestCopy(mesh);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto strips = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType cell = 0;
    mesh->GetPolys()->InitTraversal();
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    while (mesh->GetPolys()->GetNextCell(size, ids)) {
        if (cell++ == 0) {
            const vtkIdType turned[3] = {ids[0], ids[2], ids[1]};
            (asStrip ? strips : polys)->InsertNextCell(3, asStrip ? ids : turned);
        } else {
            polys->InsertNextCell(size, ids);
        }
    }
    copy->SetPolys(polys);
    copy->SetStrips(strips);
    return copy;
}

} // namespace

// A carried count holds for the surface it was counted on and any deep copy of it, and for
// nothing else: a point moved by a tenth of a micrometre, a triangle turned or read as a strip.
TEST(MeasuredCrossings, HoldOnlyForTheSurfaceTheyWereCountedOn)
{
    const vtkSmartPointer<vtkPolyData> sphere = repairtest::sphere(5.0, 0, 0, 0, 12);
    const mesh::MeasuredCrossings counted = mesh::measuredCrossings(sphere, 4);
    ASSERT_TRUE(counted.known());
    EXPECT_EQ(mesh::crossingPairsIfUnchanged(counted, sphere), 4);
    EXPECT_EQ(mesh::crossingPairsIfUnchanged(counted, crossingsTestCopy(sphere)), 4)
        << "a deep copy is the same surface";

    struct SurfaceEdit {
        std::string what;
        std::function<vtkSmartPointer<vtkPolyData>()> make;
    };
    const std::vector<SurfaceEdit> edits{
        {"a point moved by 0.1 micrometre",
         [&] {
             auto moved = crossingsTestCopy(sphere);
             double p[3];
             moved->GetPoint(7, p);
             p[0] += 1e-4;
             moved->GetPoints()->SetPoint(7, p);
             return moved;
         }},
        {"a triangle wound the other way", [&] { return crossingsTestFirstTriangle(sphere, false); }},
        {"a triangle read as a strip", [&] { return crossingsTestFirstTriangle(sphere, true); }},
        {"another sphere", [] { return repairtest::sphere(5.0, 0, 0, 0, 14); }},
        {"no surface", [] { return vtkSmartPointer<vtkPolyData>(); }},
    };
    for (const SurfaceEdit& edit : edits) {
        EXPECT_EQ(mesh::crossingPairsIfUnchanged(counted, edit.make()), -1) << edit.what;
    }
    EXPECT_FALSE(mesh::measuredCrossings(sphere, -1).known()) << "an unmeasured count is carried as unknown";
    EXPECT_EQ(mesh::crossingPairsIfUnchanged({}, sphere), -1);
}

// The export gate takes a carried count instead of testing the surface again, and tests a
// surface edited since the count was taken: a clean sphere pushed through itself crosses.
TEST(MeasuredCrossings, TheExportGateCountsAnEditedSurfaceAgain)
{
    const vtkSmartPointer<vtkPolyData> sphere = repairtest::sphere(5.0, 0, 0, 0, 12);
    const mesh::MeasuredCrossings clean =
        mesh::measuredCrossings(sphere, mesh::detectSelfIntersections(sphere, {}).intersectingPairs);
    ASSERT_EQ(clean.pairs, 0);

    // The gate's copy of the surface it was counted on: the carried count is the measure (a
    // count the test could not have given shows that no test ran).
    EXPECT_EQ(mesh::checkForExport(crossingsTestCopy(sphere), {}, {}, clean).measure.crossingPairs, 0);
    EXPECT_EQ(mesh::checkForExport(crossingsTestCopy(sphere), {}, {}, mesh::measuredCrossings(sphere, 3))
                  .measure.crossingPairs,
              3);

    // One pole pushed through the far side: the carried count no longer holds.
    auto pushed = crossingsTestCopy(sphere);
    double pole[3];
    pushed->GetPoint(0, pole);
    pushed->GetPoints()->SetPoint(0, -1.6 * pole[0], -1.6 * pole[1], -1.6 * pole[2]);
    const std::int64_t crossings = mesh::detectSelfIntersections(pushed, {}).intersectingPairs;
    ASSERT_GT(crossings, 0);
    const mesh::ExportVerdict verdict = mesh::checkForExport(pushed, {}, {}, clean);
    EXPECT_EQ(verdict.measure.crossingPairs, crossings);
    EXPECT_FALSE(verdict.passed());
}
