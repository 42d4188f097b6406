/*
 * Builds a small mesh by hand, with a polygon, a broken cell and a line, and checks which
 * triangles, points and heights the soup takes from it, for float and double coordinates. A second
 * test covers a null mesh and one with points but no polygons.
 */
#include "mesh/geom/TriangleSoup.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>

using namespace fendral::mesh;

namespace {

vtkSmartPointer<vtkPolyData> pentagonWithBrokenCell(int pointType)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(pointType);
    for (int i = 0; i < 5; ++i) {
        // Heights run from -0.5 to 0.5 in steps of 0.25, which float holds exactly, so both point
        // types give the same range.
        points->InsertNextPoint(std::cos(i * 1.2566), std::sin(i * 1.2566), 0.25 * i - 0.5);
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType pentagon[5] = {0, 1, 2, 3, 4};
    // Corner 7 does not exist among the five points, so this cell must yield no triangle.
    const vtkIdType broken[3] = {0, 1, 7};
    polys->InsertNextCell(5, pentagon);
    polys->InsertNextCell(3, broken);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType line[2] = {0, 2};
    lines->InsertNextCell(2, line);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    mesh->SetLines(lines);
    return mesh;
}

} // namespace

TEST(TriangleSoup, FansPolygonsAndLeavesOutOtherCellsAndBrokenOnes)
{
    for (int type : {VTK_FLOAT, VTK_DOUBLE}) {
        SCOPED_TRACE(type);
        auto mesh = pentagonWithBrokenCell(type);
        const TriangleSoup soup = triangleSoupOf(mesh);
        ASSERT_EQ(soup.points.size(), 5u);
        // Five corners fan out from corner 0 into 5 - 2 = 3 triangles.
        EXPECT_EQ(soup.triangles, (std::vector<std::array<std::size_t, 3>>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}));
        double p[3];
        // Read back from the mesh, so the float run compares with the already rounded coordinate.
        mesh->GetPoint(3, p);
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(soup.points[3][static_cast<std::size_t>(k)], p[k]);
        }
        const auto [low, high] = heightRange(soup);
        EXPECT_DOUBLE_EQ(low, -0.5);
        EXPECT_DOUBLE_EQ(high, 0.5);
    }
}

TEST(TriangleSoup, IsEmptyWithoutPointsOrPolygons)
{
    EXPECT_TRUE(triangleSoupOf(nullptr).empty());
    auto pointsOnly = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 2);
    pointsOnly->SetPoints(points);
    const TriangleSoup soup = triangleSoupOf(pointsOnly);
    EXPECT_TRUE(soup.empty());
    // The point is kept, so emptiness goes by the triangles.
    EXPECT_EQ(soup.points.size(), 1u);
    EXPECT_TRUE(std::isinf(heightRange(TriangleSoup{}).first));
}
