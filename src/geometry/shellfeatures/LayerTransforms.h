#pragma once

// Mirror, rotation and scale of a design layer's surface about the centre of its bounding
// box, so that a layer turns or grows in place beside the head it was copied from. Pure
// functions over VTK data: the input is only read and every result is a new polydata of its
// own (same point precision as the input). Each costs one pass over the points (plus one
// over the cells for the mirror). Thread-safe for distinct inputs.

#include <vtkSmartPointer.h>

class vtkLinearTransform;
class vtkPolyData;

namespace fendral::geometry::shellfeatures {

// Null for a null polydata or transform; otherwise a deep copy of the transformed surface
// (normals transformed with it).
vtkSmartPointer<vtkPolyData> transformedCopy(vtkPolyData* polyData, vtkLinearTransform* transform);

// Reflection across the plane through the bounds centre normal to the axis (0 x, 1 y, 2 z;
// any other value means x). The triangles' point order is reversed and the normals are kept
// facing outwards, so the mirror image of a closed outward-facing surface faces outwards too
// and mirroring twice gives back the first point order. Null for a null polydata.
vtkSmartPointer<vtkPolyData> mirroredAboutBoundsCentre(vtkPolyData* polyData, int axis);

// Right-handed rotation by the angle in degrees about the line through the bounds centre
// parallel to x (axis 0), y (axis 1) or z (any other value). Null for a null polydata.
vtkSmartPointer<vtkPolyData> rotatedAboutBoundsCentre(vtkPolyData* polyData, int axis, double degrees);

// Uniform scale by the factor about the bounds centre; a factor of 0 or less (or not a
// number) is taken as 1. Null for a null polydata.
vtkSmartPointer<vtkPolyData> scaledAboutBoundsCentre(vtkPolyData* polyData, double factor);

} // namespace fendral::geometry::shellfeatures
