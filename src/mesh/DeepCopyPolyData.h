#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::mesh {

// A new polydata holding a deep copy of `source` (points, cells and data arrays), or an
// empty polydata when `source` is null. Never returns null.
vtkSmartPointer<vtkPolyData> deepCopyPolyData(vtkPolyData* source);

// A copy for an edit that moves points only: its own deep copy of the points (in their
// precision) and of the point, cell and field data, and cell arrays of its own over the
// connectivity and offsets buffers of `source`, which are shared, not copied. Neither side
// may then change those buffers in place while the other one is in use; a change of cells
// sets new cell arrays, as the whole-surface edits do. The cell arrays' traversal state is
// per copy, so the two may be read on different threads. An empty polydata when `source`
// is null; never null.
vtkSmartPointer<vtkPolyData> copySharingCells(vtkPolyData* source);

} // namespace fendral::mesh
