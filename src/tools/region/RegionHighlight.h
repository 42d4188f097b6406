#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <vector>

class vtkActor;
class vtkPolyData;

namespace fendral::tools {

// A translucent blue, unpickable actor showing the given cells of `mesh` (extracted into a
// surface of their own), or null for no mesh or no cells. GUI thread (it builds a mapper).
vtkSmartPointer<vtkActor> makeRegionHighlight(vtkPolyData* mesh, const std::vector<vtkIdType>& cells, double opacity);

} // namespace fendral::tools
