#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::mesh {

// A new polydata holding a deep copy of `source` (points, cells and data arrays), or an
// empty polydata when `source` is null. Never returns null.
vtkSmartPointer<vtkPolyData> deepCopyPolyData(vtkPolyData* source);

} // namespace fendral::mesh
