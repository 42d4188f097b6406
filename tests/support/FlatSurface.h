#pragma once

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <vector>

namespace fendral::test {

// The points (in id order) and the polygons' corners of a surface, for comparing two bit for
// bit: equal only when every coordinate and every corner id is.
struct FlatSurface {
    std::vector<double> points;
    std::vector<vtkIdType> corners; // per polygon its corner count, then its corners
    bool operator==(const FlatSurface& other) const { return points == other.points && corners == other.corners; }
};

// Empty for a null surface.
inline FlatSurface flatSurfaceOf(vtkPolyData* mesh)
{
    FlatSurface flat;
    if (!mesh)
        return flat;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        flat.points.insert(flat.points.end(), p, p + 3);
    }
    vtkNew<vtkIdList> ids;
    if (vtkCellArray* polys = mesh->GetPolys()) {
        for (polys->InitTraversal(); polys->GetNextCell(ids);) {
            flat.corners.push_back(ids->GetNumberOfIds());
            for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
                flat.corners.push_back(ids->GetId(k));
        }
    }
    return flat;
}

} // namespace fendral::test
