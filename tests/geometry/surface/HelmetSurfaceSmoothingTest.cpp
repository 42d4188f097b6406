/*
 * Checks the smoothing of helmet surfaces, which remeshes a surface evenly, evens out its noise
 * and returns a new mesh with point normals, or an error key when the input cannot be used. The
 * helpers build flat grids, faceless spheres and open domes, and measure edge length, facing and
 * rim. Noisy inputs are compared with their results by spread and radius, while refused inputs are
 * checked for the right key. The input's coordinates are recorded before the call wherever the
 * test must show that they did not change.
 */
#include "geometry/surface/HelmetSurfaceSmoothing.h"

#include "geometry/surface/IsotropicRemesher.h"
#include "support/SmoothingTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::surface;

namespace {

using namespace smoothing_test;

// A flat triangulated grid of columns x rows points, 5 mm apart.
vtkSmartPointer<vtkPolyData> gridOfPoints(int columns, int rows)
{
    // Points are stored row by row, so the point in column i of row j has the id j * columns + i;
    // the faces below rely on this order.
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            points->InsertNextPoint(i * 5.0, j * 5.0, 0.0);
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int j = 0; j + 1 < rows; ++j) {
        for (int i = 0; i + 1 < columns; ++i) {
            // With 10 columns, the square at i = 2, j = 1 has a = 12 and gives the triangles 12,
            // 13, 23 and 12, 23, 22. Both run the same way round, so the whole grid faces +z.
            const vtkIdType a = j * columns + i;
            const vtkIdType first[3] = {a, a + 1, a + columns + 1};
            const vtkIdType second[3] = {a, a + columns + 1, a + columns};
            polys->InsertNextCell(3, first);
            polys->InsertNextCell(3, second);
        }
    }
    auto grid = vtkSmartPointer<vtkPolyData>::New();
    grid->SetPoints(points);
    grid->SetPolys(polys);
    return grid;
}

// The points of a sphere joined only by lines (or only by vertex cells), no faces.
vtkSmartPointer<vtkPolyData> sphereWithoutFaces(bool asLines)
{
    vtkSmartPointer<vtkPolyData> sphere = icosphere(30.0, 2);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
        if (asLines) {
            // The remainder joins the last point back to the first, which makes the lines one
            // closed loop and keeps the id in range.
            const vtkIdType line[2] = {i, (i + 1) % sphere->GetNumberOfPoints()};
            cells->InsertNextCell(2, line);
        } else {
            cells->InsertNextCell(1, &i);
        }
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    // The points are shared with the sphere, not copied; its faces stay behind because the result
    // is a new mesh.
    result->SetPoints(sphere->GetPoints());
    if (asLines) {
        result->SetLines(cells);
    } else {
        result->SetVerts(cells);
    }
    return result;
}

// Walks round each cell, so an edge between two cells counts twice and a rim edge once. A mesh
// without edges gives 0 instead of a division by zero.
double meanEdgeLength(vtkPolyData* mesh)
{
    double sum = 0.0;
    vtkIdType edges = 0;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            double a[3];
            double b[3];
            mesh->GetPoint(ids->GetId(k), a);
            mesh->GetPoint(ids->GetId((k + 1) % ids->GetNumberOfIds()), b);
            sum += std::sqrt(vtkMath::Distance2BetweenPoints(a, b));
            ++edges;
        }
    }
    return edges > 0 ? sum / static_cast<double>(edges) : 0.0;
}

// The side the point normals face, as the number of points whose normal points away from
// the origin (all of them for an outward closed surface around it, none for an inward one).
vtkIdType outwardNormalCount(vtkPolyData* mesh, const std::vector<double>& normals)
{
    vtkIdType outward = 0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        // The normals lie flat in one vector, three numbers per point, so point i starts at 3 * i
        // and the vector must hold three times the point count. A normal at a right angle to the
        // position does not count as outward.
        if (vtkMath::Dot(p, &normals[3 * i]) > 0.0) {
            ++outward;
        }
    }
    return outward;
}

// A helmet-like open dome: the cells of a noisy sphere that lie wholly above z = -10, so
// its rim is a jagged polyline.
vtkSmartPointer<vtkPolyData> noisyDome(double radius)
{
    vtkSmartPointer<vtkPolyData> sphere = icosphere(radius, 4);
    addRadialNoise(sphere, 0.5);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < sphere->GetNumberOfCells(); ++c) {
        sphere->GetCellPoints(c, ids);
        bool above = true;
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            // One corner at or below -10 is enough to drop the cell. Cells are left out whole and
            // not cut at the plane, which is what makes the rim jagged.
            above = above && sphere->GetPoint(ids->GetId(k))[2] > -10.0;
        }
        if (above) {
            polys->InsertNextCell(ids);
        }
    }
    auto dome = vtkSmartPointer<vtkPolyData>::New();
    // All points of the sphere come along, including those that no remaining cell uses, so the
    // dome's point count says nothing about its size.
    dome->SetPoints(sphere->GetPoints());
    dome->SetPolys(polys);
    return dome;
}

// Returns the open edges as line cells, one per edge, so the cell count is the number of rim edges
// and is 0 for a closed surface. The other edge kinds are switched off explicitly, as
// vtkFeatureEdges extracts some of them by default and they would be counted too.
vtkSmartPointer<vtkPolyData> rim(vtkPolyData* surface)
{
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(surface);
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    return edges->GetOutput();
}

TEST(HelmetSurfaceSmoothing, NoisyHeadComesBackEvenlyMeshedSmoothRoundAndWithConsistentNormals)
{
    constexpr double radius = 40.0;
    vtkSmartPointer<vtkPolyData> head = icosphere(radius, 4);
    addRadialNoise(head, 1.0);
    const std::vector<double> before = coordinates(head);
    const vtkIdType cellsBefore = head->GetNumberOfCells();
    const double noisySpread = radialSpread(head);

    vtkSmartPointer<vtkPolyData> smooth = smoothHelmetSurface(head).value;

    ASSERT_NE(smooth, nullptr);
    EXPECT_NE(smooth.Get(), head.Get());
    EXPECT_EQ(coordinates(head), before) << "the input must stay as it was";
    EXPECT_EQ(head->GetNumberOfCells(), cellsBefore);

    ASSERT_GT(smooth->GetNumberOfPolys(), 0);
    // Equal counts mean that the result holds polygons only, with no stray vertices, lines or
    // strips.
    EXPECT_EQ(smooth->GetNumberOfCells(), smooth->GetNumberOfPolys());
    EXPECT_NEAR(meanEdgeLength(smooth), 2.0, 0.4);
    // The spread alone could also fall if the head shrank, so the mean radius is held as well, to
    // within 2 percent: 0.8 mm at a radius of 40.
    EXPECT_LT(radialSpread(smooth), 0.25 * noisySpread);
    EXPECT_NEAR(meanRadius(smooth), radius, 0.02 * radius);

    vtkDataArray* normals = smooth->GetPointData()->GetNormals();
    ASSERT_NE(normals, nullptr);
    ASSERT_EQ(normals->GetNumberOfTuples(), smooth->GetNumberOfPoints());
    // Consistent normals keep the side the input's faces chose.
    std::vector<double> resultNormals(3 * static_cast<std::size_t>(smooth->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < smooth->GetNumberOfPoints(); ++i) {
        normals->GetTuple(i, &resultNormals[3 * i]);
    }
    // The input's facing is measured, not assumed. Then the result must agree at every point: all
    // normals outward, or none, so a single flipped normal fails.
    const bool inputFacesOutward = outwardNormalCount(head, unitNormals(head)) == head->GetNumberOfPoints();
    const vtkIdType outward = outwardNormalCount(smooth, resultNormals);
    EXPECT_EQ(outward, inputFacesOutward ? smooth->GetNumberOfPoints() : 0);
}

TEST(HelmetSurfaceSmoothing, OpenHelmetLikeDomeStaysOpenAndGetsSmoother)
{
    vtkSmartPointer<vtkPolyData> dome = noisyDome(40.0);
    vtkSmartPointer<vtkPolyData> smooth = smoothHelmetSurface(dome).value;
    ASSERT_NE(smooth, nullptr);
    // A closed result would have no rim edges, so having more than the input shows both that the
    // dome is still open and that its rim was divided more finely.
    EXPECT_GT(rim(smooth)->GetNumberOfCells(), rim(dome)->GetNumberOfCells());
    EXPECT_LT(radialSpread(smooth), 0.5 * radialSpread(dome));
}

// The mesh comes from a function, which may return null, and the key is the error expected for it.
struct UnusableInput {
    std::string name;
    std::function<vtkSmartPointer<vtkPolyData>()> build;
    const char* key;
};

TEST(HelmetSurfaceSmoothing, UnusableInputsFailWithTheirReasonAndStayAsTheyWere)
{
    // The cases fail at successive checks: 9 x 11 = 99 points is one short of the 100 needed, the
    // faceless spheres have enough points but no polygons, and the collapsed grid has both but no
    // edge longer than zero. That last key belongs to the remesher and comes through unchanged.
    const UnusableInput cases[] = {
        {"null", [] { return vtkSmartPointer<vtkPolyData>(); }, kHelmetSmoothTooFewPointsKey},
        {"empty", [] { return vtkSmartPointer<vtkPolyData>::New(); }, kHelmetSmoothTooFewPointsKey},
        {"99 points", [] { return gridOfPoints(9, 11); }, kHelmetSmoothTooFewPointsKey},
        {"only lines", [] { return sphereWithoutFaces(true); }, kHelmetSmoothNoFacesKey},
        {"only vertices", [] { return sphereWithoutFaces(false); }, kHelmetSmoothNoFacesKey},
        {"every point in one spot",
         [] {
             vtkSmartPointer<vtkPolyData> grid = gridOfPoints(10, 10);
             for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
                 // Only the points move; the grid keeps its triangles, so it still counts as
                 // having faces.
                 grid->GetPoints()->SetPoint(i, 5.0, 5.0, 5.0);
             }
             return grid;
         },
         kRemeshZeroEdgesKey},
    };
    for (const UnusableInput& input : cases) {
        SCOPED_TRACE(input.name);
        vtkSmartPointer<vtkPolyData> mesh = input.build();
        // The null case has nothing to record, so every read of the mesh, here and after the call,
        // is guarded.
        const std::vector<double> before = mesh ? coordinates(mesh) : std::vector<double>{};
        const vtkIdType cells = mesh ? mesh->GetNumberOfCells() : 0;
        const HelmetSmoothResult result = smoothHelmetSurface(mesh);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.errorKey, input.key);
        EXPECT_EQ(result.value, nullptr);
        if (mesh) {
            EXPECT_EQ(coordinates(mesh), before);
            EXPECT_EQ(mesh->GetNumberOfCells(), cells);
        }
    }
}

// One point more than the largest refused grid.
TEST(HelmetSurfaceSmoothing, HundredPointFlatSurfaceIsProcessedAndStaysFlat)
{
    vtkSmartPointer<vtkPolyData> grid = gridOfPoints(10, 10);
    ASSERT_EQ(grid->GetNumberOfPoints(), 100);
    vtkSmartPointer<vtkPolyData> smooth = smoothHelmetSurface(grid).value;
    ASSERT_NE(smooth, nullptr);
    // The grid's 9 x 9 squares make 162 triangles with sides of 5 mm or more; remeshing to edges
    // of about 2 mm must give more.
    EXPECT_GT(smooth->GetNumberOfPolys(), grid->GetNumberOfPolys());
    double bounds[6];
    smooth->GetBounds(bounds);
    // Entries 4 and 5 of the bounds are the lowest and highest z, so both near 0 means no point
    // left the plane.
    EXPECT_NEAR(bounds[4], 0.0, 1e-9);
    EXPECT_NEAR(bounds[5], 0.0, 1e-9);
}

} // namespace
