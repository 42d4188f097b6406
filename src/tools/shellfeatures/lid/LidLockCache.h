#pragma once

// The process-wide store of the two finished lock meshes (built on the solid shell by the
// volume step) that the export reads: one slot for the right-side lock, one for the left.
// Every function is guarded by one mutex and may be called from any thread; callers get their
// own smart pointer to the stored mesh.

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::tools::shellfeatures {

void clearLidLockGeometry();
void setLidLockGeometry(bool right, vtkSmartPointer<vtkPolyData> mesh);
// Null when the slot is empty.
vtkSmartPointer<vtkPolyData> lidLockGeometry(bool right);

} // namespace fendral::tools::shellfeatures
