#pragma once

#include <vtkType.h>

#include <vector>

class vtkPoints;
class vtkPolyData;

namespace fendral::tools {

// The cells of `mesh` enclosed by the closed loop through `loop` (points on or near the
// surface, in loop order), ascending ids. The loop is followed along mesh edges (Dijkstra) and
// the smaller of the two regions it cuts the surface into is the inside; a cell is inside when
// the mean of its points' signed selection distances is negative. Empty for a null or cell-less
// mesh, a null loop or fewer than 3 loop points, or when the selection yields nothing. Reads
// the mesh only; cost is that of vtkSelectPolyData (about linear in the mesh size). Any thread,
// one mesh per call.
std::vector<vtkIdType> selectCellsInsideLoop(vtkPolyData* mesh, vtkPoints* loop);

} // namespace fendral::tools
