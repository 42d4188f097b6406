#include "geometry/volume/SurfacePreparation.h"

#include "WallTestSupport.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <array>

using namespace fendral;
using namespace fendral::geometry::volume;

TEST(SurfacePreparation, CompactUnusedPointsRenumbersByFirstUse)
{
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    vtkNew<vtkDoubleArray> tag;
    tag->SetName("tag");
    for (int i = 0; i < 10; ++i) {
        points->InsertNextPoint(i, 2.0 * i, 0.0);
        tag->InsertNextValue(100.0 + i);
    }
    vtkNew<vtkDoubleArray> cellTag;
    cellTag->SetName("cellTag");
    vtkNew<vtkCellArray> polys;
    const vtkIdType a[3] = {5, 3, 9};
    const vtkIdType b[3] = {9, 3, 1};
    polys->InsertNextCell(3, a);
    polys->InsertNextCell(3, b);
    cellTag->InsertNextValue(7.0);
    cellTag->InsertNextValue(8.0);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    mesh->GetPointData()->AddArray(tag);
    mesh->GetCellData()->AddArray(cellTag);

    const auto compact = compactUnusedPoints(mesh);
    ASSERT_EQ(compact->GetNumberOfPoints(), 4);
    const std::array<int, 4> old{5, 3, 9, 1};
    auto* compactTag = vtkDoubleArray::SafeDownCast(compact->GetPointData()->GetArray("tag"));
    ASSERT_NE(compactTag, nullptr);
    for (vtkIdType i = 0; i < 4; ++i) {
        EXPECT_EQ(test::pointAt(compact, i)[0], old[static_cast<std::size_t>(i)]);
        EXPECT_EQ(compactTag->GetValue(i), 100.0 + old[static_cast<std::size_t>(i)]);
    }
    vtkNew<vtkIdList> ids;
    compact->GetCellPoints(1, ids);
    EXPECT_EQ(ids->GetId(0), 2);
    EXPECT_EQ(ids->GetId(1), 1);
    EXPECT_EQ(ids->GetId(2), 3);
    EXPECT_EQ(compact->GetCellData()->GetArray("cellTag")->GetTuple1(1), 8.0);

    // Every point used and first met in id order: an equal copy, not the input itself.
    vtkNew<vtkCellArray> inOrderPolys;
    const vtkIdType c[3] = {0, 1, 2};
    const vtkIdType d[3] = {2, 1, 3};
    inOrderPolys->InsertNextCell(3, c);
    inOrderPolys->InsertNextCell(3, d);
    vtkNew<vtkPoints> fourPoints;
    fourPoints->SetDataTypeToDouble();
    for (int i = 0; i < 4; ++i) {
        fourPoints->InsertNextPoint(i % 2, i / 2, 0.5 * i);
    }
    auto grid = vtkSmartPointer<vtkPolyData>::New();
    grid->SetPoints(fourPoints);
    grid->SetPolys(inOrderPolys);
    const auto copy = compactUnusedPoints(grid);
    ASSERT_NE(copy.Get(), grid.Get());
    ASSERT_EQ(copy->GetNumberOfPoints(), grid->GetNumberOfPoints());
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
        EXPECT_EQ(test::pointAt(copy, i), test::pointAt(grid, i));
    }
}
