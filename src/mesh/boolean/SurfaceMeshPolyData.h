#pragma once

// A triangle surface mesh of CGAL's Surface_mesh kind (any point type) as VTK polydata, with
// the mesh's own vertex numbering; shared by the files that run CGAL's algorithms, so no CGAL
// header is needed here. Faces with other than three corners are left out. Collects the mesh's
// garbage first, so removed elements do not take ids. Cost: linear in the mesh.

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace fendral::mesh {

// toDouble(point, xyz) writes a point's coordinates as doubles.
template <typename SurfaceMesh, typename ToDouble>
vtkSmartPointer<vtkPolyData> surfaceMeshToPolyData(SurfaceMesh& mesh, ToDouble toDouble)
{
    mesh.collect_garbage();
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(mesh.number_of_vertices()));
    for (const auto v : mesh.vertices()) {
        double xyz[3];
        toDouble(mesh.point(v), xyz);
        points->SetPoint(static_cast<vtkIdType>(v.idx()), xyz);
    }
    vtkNew<vtkCellArray> polys;
    polys->AllocateExact(static_cast<vtkIdType>(mesh.number_of_faces()),
                         static_cast<vtkIdType>(3 * mesh.number_of_faces()));
    for (const auto f : mesh.faces()) {
        const auto first = mesh.halfedge(f);
        const auto second = mesh.next(first);
        const auto third = mesh.next(second);
        if (mesh.next(third) != first) {
            continue;
        }
        const vtkIdType corner[3] = {static_cast<vtkIdType>(mesh.target(first).idx()),
                                     static_cast<vtkIdType>(mesh.target(second).idx()),
                                     static_cast<vtkIdType>(mesh.target(third).idx())};
        polys->InsertNextCell(3, corner);
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(points);
    result->SetPolys(polys);
    return result;
}

} // namespace fendral::mesh
