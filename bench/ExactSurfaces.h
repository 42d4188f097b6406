#pragma once

// A closed polydata as an exact-kernel surface mesh orientated to bound a volume, the way the
// benchmarks hand the same surfaces to CGAL's corefinement directly (no repair).

#include "mesh/boolean/ExactCorefinement.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <array>
#include <vector>

namespace bench {

inline fendral::mesh::exact::SurfaceMesh toExactSurfaceMesh(vtkPolyData* polyData)
{
    std::vector<fendral::mesh::exact::Point> points;
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        points.emplace_back(p[0], p[1], p[2]);
    }
    std::vector<std::array<std::size_t, 3>> triangles;
    vtkNew<vtkIdList> ids;
    for (polyData->GetPolys()->InitTraversal(); polyData->GetPolys()->GetNextCell(ids);) {
        triangles.push_back({static_cast<std::size_t>(ids->GetId(0)), static_cast<std::size_t>(ids->GetId(1)),
                             static_cast<std::size_t>(ids->GetId(2))});
    }
    fendral::mesh::exact::SurfaceMesh mesh;
    fendral::mesh::exact::soupToMesh(points, triangles, mesh);
    fendral::mesh::exact::orientToBoundAVolume(mesh);
    return mesh;
}

} // namespace bench
