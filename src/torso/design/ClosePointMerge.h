#pragma once

#include <vtkSmartPointer.h>

#include <atomic>

class vtkPolyData;

namespace fendral::scoliosis {

// The surface's polygons with every point that lies within `tolerance` of an earlier kept
// point merged into the earliest such one (in the order of the point ids), as
// vtkCleanPolyData merges with a tolerance; a corner repeated by a merge is dropped, a
// polygon left with fewer than three corners too, and so are the points no polygon uses. Only
// polygons are kept (no point or cell data). Null once `cancel` is set: it is read every few
// thousand points and polygons, so a stop is answered within milliseconds.
vtkSmartPointer<vtkPolyData> mergeClosePoints(vtkPolyData* surface, double tolerance,
                                              const std::atomic<bool>* cancel = nullptr);

} // namespace fendral::scoliosis
