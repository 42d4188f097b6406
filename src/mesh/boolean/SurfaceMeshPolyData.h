#pragma once

// A triangle surface mesh of CGAL's Surface_mesh kind (any point type) as VTK polydata, with
// the mesh's own vertex numbering or in position order; shared by the files that run CGAL's
// algorithms, so no CGAL header is needed here. Faces with other than three corners are left
// out. Collects the mesh's garbage first, so removed elements do not take ids.

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <vector>

namespace fendral::mesh {

// emit(a, b, c) for each triangle, its corners' vertex indices in the face's order.
template <typename SurfaceMesh, typename Emit> void forEachTriangleOf(const SurfaceMesh& mesh, Emit emit)
{
    for (const auto f : mesh.faces()) {
        const auto first = mesh.halfedge(f);
        const auto second = mesh.next(first);
        const auto third = mesh.next(second);
        if (mesh.next(third) != first) {
            continue;
        }
        emit(static_cast<vtkIdType>(mesh.target(first).idx()), static_cast<vtkIdType>(mesh.target(second).idx()),
             static_cast<vtkIdType>(mesh.target(third).idx()));
    }
}

// toDouble(point, xyz) writes a point's coordinates as doubles. Cost: linear in the mesh.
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
    forEachTriangleOf(mesh, [&polys](vtkIdType a, vtkIdType b, vtkIdType c) {
        const vtkIdType corner[3] = {a, b, c};
        polys->InsertNextCell(3, corner);
    });
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(points);
    result->SetPolys(polys);
    return result;
}

// As above, numbered by position rather than as the mesh numbers its vertices: the points in
// order of their doubles (two at one double position in the order tieLess(vertexA, vertexB)
// gives), each triangle turned to start at its lowest corner (its winding kept) and the
// triangles sorted. The same surface then comes out the same however its vertices and faces
// were numbered. Cost: two sorts.
template <typename SurfaceMesh, typename ToDouble, typename TieLess>
vtkSmartPointer<vtkPolyData> surfaceMeshToPolyDataInPositionOrder(SurfaceMesh& mesh, ToDouble toDouble, TieLess tieLess)
{
    mesh.collect_garbage();
    const std::size_t count = mesh.number_of_vertices();
    std::vector<std::array<double, 3>> at(count);
    for (const auto v : mesh.vertices()) {
        toDouble(mesh.point(v), at[v.idx()].data());
    }
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return at[a] != at[b] ? at[a] < at[b] : tieLess(a, b); });
    std::vector<vtkIdType> idOf(count);
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(count));
    for (std::size_t k = 0; k < count; ++k) {
        idOf[order[k]] = static_cast<vtkIdType>(k);
        points->SetPoint(static_cast<vtkIdType>(k), at[order[k]].data());
    }
    std::vector<std::array<vtkIdType, 3>> triangles;
    triangles.reserve(mesh.number_of_faces());
    forEachTriangleOf(mesh, [&](vtkIdType a, vtkIdType b, vtkIdType c) {
        std::array<vtkIdType, 3> t{idOf[static_cast<std::size_t>(a)], idOf[static_cast<std::size_t>(b)],
                                   idOf[static_cast<std::size_t>(c)]};
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        triangles.push_back(t);
    });
    std::sort(triangles.begin(), triangles.end());
    vtkNew<vtkCellArray> polys;
    polys->AllocateExact(static_cast<vtkIdType>(triangles.size()), static_cast<vtkIdType>(3 * triangles.size()));
    for (const auto& t : triangles) {
        polys->InsertNextCell(3, t.data());
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(points);
    result->SetPolys(polys);
    return result;
}

} // namespace fendral::mesh
