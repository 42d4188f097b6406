#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <vector>

class vtkActor;
class vtkPolyData;
class vtkRenderer;

namespace fendral::tools {

// A translucent blue, unpickable actor showing the given cells of `mesh` (extracted into a
// surface of their own), or null for no mesh or no cells. GUI thread (it builds a mapper).
vtkSmartPointer<vtkActor> makeRegionHighlight(vtkPolyData* mesh, const std::vector<vtkIdType>& cells, double opacity);

// Takes the highlight actors out of the renderer (may be null) and forgets them.
void removeRegionHighlight(std::vector<vtkSmartPointer<vtkActor>>& actors, vtkRenderer* renderer);

// Replaces the highlight actors by one showing `cells` of `mesh` (none for no cells).
void replaceRegionHighlight(std::vector<vtkSmartPointer<vtkActor>>& actors, vtkRenderer* renderer, vtkPolyData* mesh,
                            const std::vector<vtkIdType>& cells, double opacity);

} // namespace fendral::tools
