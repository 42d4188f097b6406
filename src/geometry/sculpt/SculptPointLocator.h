#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;
class vtkStaticPointLocator;

namespace fendral::geometry::sculpt {

// A static point locator built over the polydata's points, or null when it has none. Building
// costs O(n log n); the polydata must not change meanwhile, so it may run on a worker over a
// snapshot.
vtkSmartPointer<vtkStaticPointLocator> buildPointLocator(vtkPolyData* polyData);

} // namespace fendral::geometry::sculpt
