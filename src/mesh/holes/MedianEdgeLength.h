#pragma once

class vtkPolyData;

namespace fendral::mesh {

// The typical edge length of a mesh: the upper median of the lengths of every cell's
// edges (an edge shared by two cells counts once per cell). 1.0 for a mesh without edges
// or when the median is not above 1e-9. Cost: one pass plus a selection over the edges.
double medianEdgeLength(vtkPolyData* polyData);

} // namespace fendral::mesh
