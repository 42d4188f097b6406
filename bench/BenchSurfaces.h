#pragma once

// Test surfaces shared by the geometry benchmarks, and their conversion to CGAL's surface
// mesh for the comparison runs.

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>

#include <vector>

namespace bench {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using SurfaceMesh = CGAL::Surface_mesh<Kernel::Point_3>;

// A closed latitude-longitude sphere of radius 100 mm with about one million triangles.
inline vtkSmartPointer<vtkPolyData> millionTriangleSphere()
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetRadius(100.0);
    source->SetThetaResolution(1000);
    source->SetPhiResolution(502);
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(source->GetOutputPort());
    clean->Update();
    auto sphere = vtkSmartPointer<vtkPolyData>::New();
    sphere->DeepCopy(clean->GetOutput());
    return sphere;
}

// The triangles of polyData as a CGAL surface mesh (every polygon must be a triangle).
inline SurfaceMesh toSurfaceMesh(vtkPolyData* polyData)
{
    SurfaceMesh mesh;
    std::vector<SurfaceMesh::Vertex_index> vertices;
    vertices.reserve(static_cast<std::size_t>(polyData->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        vertices.push_back(mesh.add_vertex(Kernel::Point_3(p[0], p[1], p[2])));
    }
    auto cells = vtk::TakeSmartPointer(polyData->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        mesh.add_face(vertices[ids[0]], vertices[ids[1]], vertices[ids[2]]);
    }
    return mesh;
}

// The faces of a CGAL surface mesh as polydata with double points (removed elements skipped):
// the conversion back a caller of CGAL's algorithms pays to hand on VTK's mesh again.
inline vtkSmartPointer<vtkPolyData> toPolyData(const SurfaceMesh& mesh)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->Allocate(static_cast<vtkIdType>(mesh.number_of_vertices()));
    std::vector<vtkIdType> index(mesh.number_of_vertices() + mesh.number_of_removed_vertices());
    for (SurfaceMesh::Vertex_index v : mesh.vertices()) {
        const Kernel::Point_3& p = mesh.point(v);
        index[v] = points->InsertNextPoint(p.x(), p.y(), p.z());
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateEstimate(static_cast<vtkIdType>(mesh.number_of_faces()), 3);
    std::vector<vtkIdType> corners;
    for (SurfaceMesh::Face_index f : mesh.faces()) {
        corners.clear();
        for (SurfaceMesh::Vertex_index v : vertices_around_face(mesh.halfedge(f), mesh)) {
            corners.push_back(index[v]);
        }
        polys->InsertNextCell(static_cast<vtkIdType>(corners.size()), corners.data());
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetPolys(polys);
    return polyData;
}

} // namespace bench
