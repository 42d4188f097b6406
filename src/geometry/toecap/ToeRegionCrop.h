#pragma once

#include "core/geometry/Vec3.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::geometry::toecap {

// The polygons of the mesh with at least one corner at n·(p − o) >= level, with only the
// points they use: what a clip at that level or beyond can see, so the toe box's clips and
// connectivity passes run on the toes instead of the whole scan. One pass over the points and
// one over the polygons; the mesh is not modified. Any thread.
vtkSmartPointer<vtkPolyData> polygonsReaching(vtkPolyData* mesh, const core::Vec3& origin, const core::Vec3& normal,
                                              double level);

} // namespace fendral::geometry::toecap
