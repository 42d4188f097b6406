#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::mesh {

// Cell array that tells the wall-thickness step which cells belong to the anchor
// extension (1) and which to the scan (0).
inline constexpr const char* kAnchorExtensionPartArray = "AnchorExtensionPart";

// A shallow copy of the surface whose cells carry "AnchorExtensionPart": added with the
// value for every cell when missing, left as it is when present. An empty polydata for a
// null input.
vtkSmartPointer<vtkPolyData> extractAnchorExtensionPart(vtkPolyData* surface, unsigned char value);

// A shallow copy of the surface with point normals: its own when it has them, otherwise
// computed without splitting or reorienting, so points and cells keep their order. An
// empty polydata for a null input.
vtkSmartPointer<vtkPolyData> withPointNormals(vtkPolyData* surface);

} // namespace fendral::mesh
