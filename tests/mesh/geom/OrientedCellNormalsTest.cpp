#include "mesh/geom/OrientedCellNormals.h"

#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmartPointer.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace fendral::mesh::geom {
namespace {

vtkSmartPointer<vtkPolyData> vtkOriented(vtkPolyData* surface)
{
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(surface);
    normals->ComputeCellNormalsOn();
    normals->ComputePointNormalsOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->SplittingOff();
    normals->Update();
    vtkSmartPointer<vtkPolyData> output = normals->GetOutput();
    return output;
}

// Every `every`-th polygon reversed (a scan whose triangles come wound either way).
vtkSmartPointer<vtkPolyData> withReversedCells(vtkSmartPointer<vtkPolyData> mesh, int every, std::uint32_t seed)
{
    std::mt19937 random(seed);
    for (vtkIdType c = 0; c < mesh->GetNumberOfPolys(); ++c) {
        if (random() % static_cast<unsigned>(every) == 0) {
            mesh->ReverseCell(c);
        }
    }
    return mesh;
}

// A fin: a third triangle on an edge two triangles of a strip already share, a pinch where two
// fans meet in one point, quads among the triangles and a point no polygon uses.
vtkSmartPointer<vtkPolyData> finPinchAndQuads()
{
    vtkSmartPointer<vtkPolyData> grid = corpus::flatGrid(6, 2.0);
    vtkPoints* points = grid->GetPoints();
    const vtkIdType fin = points->InsertNextPoint(4.0, 5.0, 7.0);
    const vtkIdType far = points->InsertNextPoint(-3.0, 2.0, 9.0);
    const vtkIdType unused = points->InsertNextPoint(50.0, 50.0, 50.0);
    (void)unused;
    const vtkIdType a = points->InsertNextPoint(20.0, 0.0, 3.0);
    const vtkIdType b = points->InsertNextPoint(22.0, 1.0, 3.0);
    const vtkIdType c = points->InsertNextPoint(21.0, 3.0, 4.0);
    const vtkIdType d = points->InsertNextPoint(19.0, 2.0, 3.5);
    vtkCellArray* polys = grid->GetPolys();
    vtkNew<vtkIdList> first;
    polys->GetCellAtId(3, first);
    const vtkIdType finCell[3] = {first->GetId(1), first->GetId(0), fin};
    polys->InsertNextCell(3, finCell);
    const vtkIdType pinch[3] = {first->GetId(2), far, fin};
    polys->InsertNextCell(3, pinch);
    const vtkIdType quad[4] = {a, b, c, d};
    polys->InsertNextCell(4, quad);
    const vtkIdType quadBack[4] = {a, d, far, b};
    polys->InsertNextCell(4, quadBack);
    grid->SetPolys(polys);
    return grid;
}

TEST(OrientedCellNormals, WindsAndNormalsAreVtksFilterCellForCellOnScanLikeSurfaces)
{
    struct Case {
        std::string name;
        std::function<vtkSmartPointer<vtkPolyData>()> make;
    };
    const std::vector<Case> cases = {
        {"noisy ellipsoid",
         [] {
             auto mesh = corpus::ellipsoid(60.0, 80.0, 50.0, 60, 90);
             corpus::addScanNoise(mesh, 0.3, 0.2, 3u);
             return mesh;
         }},
        {"one triangle in five wound back",
         [] {
             auto mesh = corpus::ellipsoid(60.0, 80.0, 50.0, 60, 90);
             corpus::addScanNoise(mesh, 0.3, 0.2, 4u);
             return withReversedCells(mesh, 5, 11u);
         }},
        {"two shells, one inside out",
         [] {
             auto inner = corpus::sphere(10.0, 20, 30);
             for (vtkIdType c = 0; c < inner->GetNumberOfPolys(); ++c) {
                 inner->ReverseCell(c);
             }
             return corpus::twoShells(corpus::sphere(40.0, 30, 40), inner);
         }},
        {"holes, slivers and needles",
         [] {
             return corpus::withSliversAndNeedles(corpus::punchHoles(corpus::sphere(50.0, 40, 60), {30, 2, 4}, 5u).mesh,
                                                  40, 7u);
         }},
        {"scan-like palm plate", [] { return withReversedCells(corpus::scanLikePalmPlate(60, 60, 3), 7, 2u); }},
        {"fin, pinch and quads", finPinchAndQuads},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vtkSmartPointer<vtkPolyData> surface = c.make();
        vtkNew<vtkDoubleArray> cellValues;
        cellValues->SetName("CellValue");
        cellValues->SetNumberOfTuples(surface->GetNumberOfCells());
        for (vtkIdType i = 0; i < surface->GetNumberOfCells(); ++i) {
            cellValues->SetValue(i, static_cast<double>(i) * 0.5);
        }
        surface->GetCellData()->AddArray(cellValues);
        const vtkSmartPointer<vtkPolyData> expected = vtkOriented(surface);
        const vtkSmartPointer<vtkPolyData> ours = orientedWithCellNormals(surface);
        ASSERT_TRUE(ours);
        ASSERT_EQ(ours->GetNumberOfPolys(), expected->GetNumberOfPolys());
        ASSERT_EQ(ours->GetNumberOfPoints(), expected->GetNumberOfPoints());
        vtkNew<vtkIdList> ourCorners;
        vtkNew<vtkIdList> expectedCorners;
        vtkIdType differentCells = 0;
        for (vtkIdType i = 0; i < ours->GetNumberOfPolys(); ++i) {
            ours->GetPolys()->GetCellAtId(i, ourCorners);
            expected->GetPolys()->GetCellAtId(i, expectedCorners);
            bool same = ourCorners->GetNumberOfIds() == expectedCorners->GetNumberOfIds();
            for (vtkIdType k = 0; same && k < ourCorners->GetNumberOfIds(); ++k) {
                same = ourCorners->GetId(k) == expectedCorners->GetId(k);
            }
            differentCells += same ? 0 : 1;
        }
        EXPECT_EQ(differentCells, 0);
        vtkDataArray* ourNormals = ours->GetCellData()->GetNormals();
        vtkDataArray* expectedNormals = expected->GetCellData()->GetNormals();
        ASSERT_TRUE(ourNormals);
        ASSERT_TRUE(expectedNormals);
        EXPECT_EQ(ourNormals->GetDataType(), expectedNormals->GetDataType());
        EXPECT_STREQ(ourNormals->GetName(), expectedNormals->GetName());
        vtkIdType differentNormals = 0;
        for (vtkIdType i = 0; i < ourNormals->GetNumberOfTuples(); ++i) {
            for (int k = 0; k < 3; ++k) {
                differentNormals += ourNormals->GetComponent(i, k) != expectedNormals->GetComponent(i, k) ? 1 : 0;
            }
        }
        EXPECT_EQ(differentNormals, 0);
        vtkDataArray* carried = ours->GetCellData()->GetArray("CellValue");
        ASSERT_TRUE(carried);
        EXPECT_EQ(carried->GetComponent(7, 0), 3.5);
        for (vtkIdType i = 0; i < ours->GetNumberOfPoints(); i += 13) {
            EXPECT_EQ(ours->GetPoint(i)[0], expected->GetPoint(i)[0]);
        }
    }
}

TEST(OrientedCellNormals, NullAndPolygonFreeSurfacesGiveWhatTheFilterGives)
{
    EXPECT_FALSE(orientedWithCellNormals(nullptr));
    vtkNew<vtkPolyData> lines;
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(0.0, 0.0, 0.0);
    points->InsertNextPoint(1.0, 0.0, 0.0);
    lines->SetPoints(points);
    vtkNew<vtkCellArray> cells;
    const vtkIdType line[2] = {0, 1};
    cells->InsertNextCell(2, line);
    lines->SetLines(cells);
    vtkSmartPointer<vtkPolyData> output = orientedWithCellNormals(lines);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->GetNumberOfPolys(), 0);
}

} // namespace
} // namespace fendral::mesh::geom
