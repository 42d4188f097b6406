#pragma once

class vtkPolyData;

namespace fendral::geometry::surface {

// Flattens isolated spikes of a scan in place: in each pass every inner point whose umbrella
// offset exceeds max(0.15 x median edge length, 3 x median offset) moves to the mean of its
// neighbours (all means taken before any point of the pass moves). Stops after `passes` passes
// or at the first pass that finds no spike. Points on an open rim never move.
// Returns the number of point moves made. Cost: one adjacency build, then linear work per pass.
int removeSpikes(vtkPolyData* mesh, int passes);

} // namespace fendral::geometry::surface
