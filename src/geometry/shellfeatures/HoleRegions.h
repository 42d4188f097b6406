#pragma once

// The cells of the surface a drawn hole region covers. Pure functions: nothing is changed.

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <unordered_set>

class vtkPolyData;

namespace fendral::tools::shellfeatures {

// One closed region as the hole layouts receive it: the sampled outline on the surface (a
// polyline polydata of its own) and a point on the side the region covers.
struct RegionLoop {
    vtkSmartPointer<vtkPolyData> outline;
    std::array<double, 3> seed{0.0, 0.0, 0.0};
};

// The ids of the mesh's cells on the seed's side of the outline; empty without a mesh or an
// outline, or when the outline does not separate the surface. Cost: linear in the mesh (see
// SplineLoopCutService). Thread-safe for a mesh no other thread writes.
std::unordered_set<vtkIdType> regionCellSet(vtkPolyData* mesh, const RegionLoop& loop);

} // namespace fendral::tools::shellfeatures
