#pragma once

#include "geometry/sculpt/Brush.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <vector>

class vtkPolyData;

namespace fendral::geometry::sculpt {

class SculptNeighbourhood;

// Reshapes the areas marked in the brush's regions on a deep copy of `input` and returns the
// copy; `input` is never changed. Raise pushes the area out by the brush's strength (mm), any
// type other than Raise or Smooth cuts it in, the edge of the area blends in through the
// parametric falloff and the area with a band around it is smoothed; Smooth relaxes the area
// once. A null input gives an empty polydata; no regions, no points or no region id inside the
// mesh give an unchanged copy. Cost: the copy and the point-to-cell links are linear in the
// mesh size; everything else only visits the area and its band. Safe to call from any thread
// as long as `input` does not change meanwhile.
//
// Vertical: the area moves along +Z only (the smoothing still moves all three coordinates).
vtkSmartPointer<vtkPolyData> sculptRegionsVertical(vtkPolyData* input, const Brush& brush);
// Along the surface normals (computed once, before anything moves); a vertex on the open border
// moves along the summed normals of its inner neighbours so the border follows the area.
vtkSmartPointer<vtkPolyData> sculptRegionsAlongNormals(vtkPolyData* input, const Brush& brush);

// How deep each vertex of a selection lies: the selection's vertices that touch an unselected
// vertex form ring 0, and rings grow inwards through cell neighbours.
struct SelectionDepths {
    // Depth of each selected vertex, in the selection's order; 0 for one no ring reached.
    std::vector<int> depth;
    std::vector<vtkIdType> borderRing;
    // The largest depth given; 0 when the border ring is empty.
    int deepest = 0;
};

// `selection` must be ascending without repeats; `selected` flags it per mesh point.
SelectionDepths selectionDepths(SculptNeighbourhood& neighbourhood, const std::vector<vtkIdType>& selection,
                                const std::vector<char>& selected);

// The depth from which a vertex moves by the full strength (the plateau): (int)((1 - m) * deepest).
int plateauDepth(int deepest, float transitionMultiplier);

// Share of the strength by which a vertex of the given depth moves: 1 on the plateau, the
// brush's parametric falloff of 1 - depth / D in the transition (D = plateauDepth, or 1 below 2).
double displacementWeight(int depth, int plateau, const Brush& brush);

// Blend factor of closing-smoothing pass e: max(0.4 - 0.06 e, 0.1).
double closingSmoothingFactor(int pass);

} // namespace fendral::geometry::sculpt
