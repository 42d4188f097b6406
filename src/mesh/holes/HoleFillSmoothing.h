#pragma once

#include <functional>

class vtkPolyData;

namespace fendral::mesh {

// Laplacian relaxation of the points flagged above 0.5 in the double point array
// "hole_fill_interior": each iteration moves every flagged point by factor towards the
// mean of its edge neighbours (an edge shared by two cells counts twice), all from the
// positions at the start of the iteration. Other points never move. Does nothing without
// that array. progress (may be empty) gets (iterations done, total) after each iteration.
// Changes the points in place. Cost: iterations times the number of cell edges.
void smoothHoleFillInterior(vtkPolyData* polyData, int iterations, double factor,
                            const std::function<void(int, int)>& progress);

} // namespace fendral::mesh
