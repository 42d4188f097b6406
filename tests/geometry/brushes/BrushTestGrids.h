#pragma once

// Open planar grids for the local brush engines' tests and the points a brush of a given
// radius reaches on them.

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>

#include <cstdint>
#include <random>
#include <vector>

namespace brushtest {

// An open square grid of (n + 1)^2 points in the plane z = 0 (spacing h, centred on the
// origin), two triangles per square, z noise of up to noise, point normals +z.
inline vtkSmartPointer<vtkPolyData> grid(int n, double h, double noise = 0.0, bool withNormals = true)
{
    std::mt19937 random(4u);
    std::uniform_real_distribution<double> jitter(-noise, noise);
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            points->InsertNextPoint((i - n / 2.0) * h, (j - n / 2.0) * h, noise > 0.0 ? jitter(random) : 0.0);
        }
    }
    vtkNew<vtkCellArray> polys;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const vtkIdType a = j * (n + 1) + i;
            const vtkIdType b = a + 1;
            const vtkIdType c = a + n + 1;
            const vtkIdType d = c + 1;
            const vtkIdType t1[3] = {a, b, d};
            const vtkIdType t2[3] = {a, d, c};
            polys->InsertNextCell(3, t1);
            polys->InsertNextCell(3, t2);
        }
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    if (withNormals) {
        vtkNew<vtkFloatArray> normals;
        normals->SetNumberOfComponents(3);
        normals->SetName("Normals");
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
            normals->InsertNextTuple3(0, 0, 1);
        }
        mesh->GetPointData()->SetNormals(normals);
    }
    return mesh;
}

inline std::vector<std::int64_t> within(vtkPolyData* mesh, const double centre[3], double radius)
{
    vtkNew<vtkStaticPointLocator> locator;
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    vtkNew<vtkIdList> ids;
    locator->FindPointsWithinRadius(radius, centre, ids);
    std::vector<std::int64_t> out;
    for (vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i) {
        out.push_back(ids->GetId(i));
    }
    return out;
}

} // namespace brushtest
