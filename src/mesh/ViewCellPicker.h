#pragma once

#include <vtkSmartPointer.h>

class vtkCellPicker;

namespace fendral::mesh {

// A cell picker whose Pick(x, y, z, renderer) finds what vtkCellPicker's finds (the same
// actor, cell, sub-cell, parametric coordinates, position, normal and picked props, to the
// last bit) and leaves the renderer's world, view and display points alone. vtkCellPicker
// converts the pick point through those points, which marks the renderer modified, so a hover
// that picks made the 3D view draw its whole scene again on the next paint.
//
// It forms the same ray (camera position through the pick point, from the near to the far
// clipping plane) with mesh::worldToDisplay / mesh::displayToWorld, and hands it to VTK's own
// intersection through a renderer of its own that shares the picked renderer's camera,
// viewport and window for the pick, so the pick tolerance in world units is VTK's too. Props
// come from the pick list when PickFromList is on, otherwise from the renderer's view props,
// as vtkCellPicker does. The other pick forms (Pick3DPoint, Pick3DRay) are vtkCellPicker's.
// GUI thread only, like the renderer.
vtkSmartPointer<vtkCellPicker> newViewCellPicker();

} // namespace fendral::mesh
