/*
 * Copies the polygons that reach a given level along the normal into a new mesh, whole and in
 * their original order, by first marking the points at or beyond the level and then testing each
 * polygon's corners against the marks.
 */
#include "geometry/toecap/ToeRegionCrop.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <vector>

namespace fendral::geometry::toecap {

vtkSmartPointer<vtkPolyData> polygonsReaching(vtkPolyData* mesh, const core::Vec3& origin, const core::Vec3& normal,
                                              double level)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // Missing input gives an empty mesh, not a null pointer.
    if (!mesh || !mesh->GetPoints() || !mesh->GetPolys()) {
        return out;
    }
    const vtkIdType n = mesh->GetNumberOfPoints();
    std::vector<char> beyond(static_cast<std::size_t>(n), 0);
    for (vtkIdType i = 0; i < n; ++i) {
        const double* p = mesh->GetPoint(i);
        // One marked corner is enough: with level -2, a triangle with corners at -5, -3 and -2 is
        // kept uncut.
        beyond[i] = core::dot(core::Vec3{p[0], p[1], p[2]} - origin, normal) >= level;
    }
    std::vector<vtkIdType> remap(static_cast<std::size_t>(n), -1);
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Matching the input's type keeps double coordinates from being rounded to VTK's default
    // float.
    points->SetDataType(mesh->GetPoints()->GetDataType());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    std::vector<vtkIdType> ids;
    auto cells = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* corners = nullptr;
        cells->GetCurrentCell(size, corners);
        bool reaches = false;
        for (vtkIdType k = 0; k < size && !reaches; ++k) {
            reaches = beyond[corners[k]] != 0;
        }
        if (!reaches) {
            continue;
        }
        ids.resize(static_cast<std::size_t>(size));
        for (vtkIdType k = 0; k < size; ++k) {
            vtkIdType& mapped = remap[corners[k]];
            // A point is copied at its first use only, so polygons that shared it still do.
            if (mapped < 0) {
                mapped = points->InsertNextPoint(mesh->GetPoint(corners[k]));
            }
            ids[k] = mapped;
        }
        polys->InsertNextCell(size, ids.data());
    }
    out->SetPoints(points);
    out->SetPolys(polys);
    return out;
}

} // namespace fendral::geometry::toecap
