#pragma once

#include "core/geometry/Vec3.h"

#include <array>

class vtkRenderer;

namespace fendral::mesh {

// Conversions between a renderer's world coordinates and its display coordinates (pixels of
// the render window from its lower left corner, and depth: 0 at the near clipping plane, 1 at
// the far). They give what VTK's conversions through the viewport's own world and display
// points give (SetWorldPoint, WorldToDisplay, GetDisplayPoint and the reverse), without
// setting those points: setting them marks the renderer modified, and the 3D view would then
// draw the whole scene again on its next paint though nothing visible changed.
//
// Both read the active camera and the render window's current size. The renderer must not be
// null; without a render window the step between view and display coordinates is left out. A
// point the camera cannot project (on the camera's plane) comes back as VTK leaves it, without
// the homogeneous divide. Each call forms the camera's composite projection (and inverts it for
// displayToWorld), as VTK's own conversions do. GUI thread only, like the renderer.

// The display point of a world point.
core::Vec3 worldToDisplay(vtkRenderer* renderer, const double world[3]);

// The world point at display (x, y) and depth.
core::Vec3 displayToWorld(vtkRenderer* renderer, double x, double y, double depth);

// The display point whose view ray passes through the centre of pixel (x, y) as the renderer
// draws it, which is where a hardware pick looks. The renderer draws its viewport between whole
// pixels (its fractional corners rounded), while the conversions above take the fractional
// corners: in a viewport that is not the whole window the two differ by up to a pixel.
std::array<double, 2> drawnPixelCentre(vtkRenderer* renderer, int x, int y);

} // namespace fendral::mesh
