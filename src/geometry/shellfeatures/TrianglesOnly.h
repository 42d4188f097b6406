#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::geometry::shellfeatures {

// The surface's polygons and strips as triangles, vertex and line cells dropped; the input is
// not changed.
vtkSmartPointer<vtkPolyData> trianglesOnly(vtkPolyData* surface);

} // namespace fendral::geometry::shellfeatures
