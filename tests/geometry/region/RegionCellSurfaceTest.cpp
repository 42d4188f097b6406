#include "geometry/region/RegionCellSurface.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

using namespace fendral;

namespace {

// A strip of three triangles over points 0..4, a vertex on point 2 and a line 3-4, with the
// point's index as point data and the cell's id as cell data.
vtkSmartPointer<vtkPolyData> mixedSurface()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 5; ++i)
        points->InsertNextPoint(i, i % 2, 0.0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType triangles[3][3] = {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}};
    for (const auto& t : triangles)
        polys->InsertNextCell(3, t);
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType vertex[1] = {2};
    verts->InsertNextCell(1, vertex);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType line[2] = {3, 4};
    lines->InsertNextCell(2, line);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetVerts(verts);
    mesh->SetLines(lines);
    mesh->SetPolys(polys);
    auto pointTag = vtkSmartPointer<vtkIntArray>::New();
    pointTag->SetName("point_tag");
    for (int i = 0; i < 5; ++i)
        pointTag->InsertNextValue(100 + i);
    mesh->GetPointData()->AddArray(pointTag);
    auto cellTag = vtkSmartPointer<vtkIntArray>::New();
    cellTag->SetName("cell_tag");
    for (vtkIdType i = 0; i < mesh->GetNumberOfCells(); ++i)
        cellTag->InsertNextValue(static_cast<int>(i));
    mesh->GetCellData()->AddArray(cellTag);
    return mesh;
}

} // namespace

TEST(RegionCellSurface, KeepsTheGivenCellsWithTheirPointsAndDataOnly)
{
    vtkSmartPointer<vtkPolyData> mesh = mixedSurface();
    // VTK numbers the vertex 0, the line 1 and the triangles 2, 3, 4.
    vtkSmartPointer<vtkPolyData> out = geometry::region::extractCellSurface(mesh, {4, 99, 1, -1, 2});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetNumberOfCells(), 3) << "ids outside the mesh are skipped";
    EXPECT_EQ(out->GetNumberOfPolys(), 2);
    EXPECT_EQ(out->GetNumberOfLines(), 1);
    EXPECT_EQ(out->GetNumberOfVerts(), 0);
    EXPECT_EQ(out->GetNumberOfPoints(), 5) << "triangles 0-1-2 and 2-3-4 use every point";
    auto* cellTag = vtkIntArray::SafeDownCast(out->GetCellData()->GetArray("cell_tag"));
    ASSERT_TRUE(cellTag);
    // The line comes first in the output, then the triangles in the order given.
    EXPECT_EQ(cellTag->GetValue(0), 1);
    EXPECT_EQ(cellTag->GetValue(1), 4);
    EXPECT_EQ(cellTag->GetValue(2), 2);
    auto* pointTag = vtkIntArray::SafeDownCast(out->GetPointData()->GetArray("point_tag"));
    ASSERT_TRUE(pointTag);
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType cell = 0; cell < out->GetNumberOfCells(); ++cell) {
        out->GetCellPoints(cell, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            const double* p = out->GetPoint(ids->GetId(k));
            // Each point keeps its own coordinates and tag: the tag says where it came from.
            const int source = pointTag->GetValue(ids->GetId(k)) - 100;
            EXPECT_DOUBLE_EQ(p[0], source);
            EXPECT_DOUBLE_EQ(p[1], source % 2);
        }
    }

    vtkSmartPointer<vtkPolyData> one = geometry::region::extractCellSurface(mesh, {3});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->GetNumberOfPoints(), 3) << "only the points the cells use";
    EXPECT_FALSE(geometry::region::extractCellSurface(mesh, {}));
    EXPECT_FALSE(geometry::region::extractCellSurface(mesh, {5, 7}));
    EXPECT_FALSE(geometry::region::extractCellSurface(nullptr, {0}));
}
