#include "mesh/geom/RepeatedTriangles.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <vector>

using namespace fendral;

namespace {

// Four points, a line first, then triangles: the second and fourth repeat the first's corners
// (turned, and in another order), the third is another face; each cell carries its own number.
vtkSmartPointer<vtkPolyData> surfaceWithRepeats()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const std::array<double, 3>& p : std::vector<std::array<double, 3>>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) {
        points->InsertNextPoint(p.data());
    }
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(points);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType line[2] = {0, 3};
    lines->InsertNextCell(2, line);
    surface->SetLines(lines);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const std::vector<vtkIdType>& face : std::vector<std::vector<vtkIdType>>{{0, 1, 2}, {0, 2, 1}, {0, 1, 3}, {2, 0, 1}}) {
        polys->InsertNextCell(3, face.data());
    }
    surface->SetPolys(polys);
    auto numbers = vtkSmartPointer<vtkIntArray>::New();
    numbers->SetName("cell");
    for (int c = 0; c < 5; ++c) {
        numbers->InsertNextValue(c);
    }
    surface->GetCellData()->AddArray(numbers);
    return surface;
}

} // namespace

TEST(RepeatedTriangles, CopiesInAnyOrderAreLeftOutWithTheirCellDataAndNothingElseIs)
{
    const auto surface = surfaceWithRepeats();
    EXPECT_EQ(mesh::repeatedTriangles(surface->GetPolys()), (std::vector<char>{0, 1, 0, 1}));

    const auto kept = mesh::withoutRepeatedTriangles(surface);
    ASSERT_NE(kept, surface);
    EXPECT_EQ(kept->GetPoints(), surface->GetPoints());
    EXPECT_EQ(kept->GetNumberOfLines(), 1);
    ASSERT_EQ(kept->GetNumberOfPolys(), 2);
    auto* numbers = vtkIntArray::SafeDownCast(kept->GetCellData()->GetArray("cell"));
    ASSERT_NE(numbers, nullptr);
    ASSERT_EQ(numbers->GetNumberOfTuples(), 3);
    EXPECT_EQ(numbers->GetValue(0), 0); // the line
    EXPECT_EQ(numbers->GetValue(1), 1); // the first triangle
    EXPECT_EQ(numbers->GetValue(2), 3); // the other face
    EXPECT_EQ(surface->GetNumberOfPolys(), 4);

    // Nothing repeats once the copies are gone, so the surface comes back itself.
    EXPECT_EQ(mesh::withoutRepeatedTriangles(kept), kept);
    EXPECT_EQ(mesh::withoutRepeatedTriangles(nullptr), nullptr);
}
