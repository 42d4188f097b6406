#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::mesh {

// A copy of the surface whose every closed piece is wound one way and faces outwards (VTK's
// consistency pass and auto-orientation), points and cells otherwise as they were, without
// normals arrays. Meant for closed, manifold pieces; null for a null input. Any thread.
vtkSmartPointer<vtkPolyData> orientedOutward(vtkPolyData* surface);

} // namespace fendral::mesh
