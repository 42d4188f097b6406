#pragma once

#include "mesh/io/MeshFileReaders.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::mesh {

// The polydata of a mesh a reader returned: float points, its polygons, and the point
// attributes it carries ("Normals", "RGB" or "RGBA" as the active scalars, "TCoords").
// Moves the arrays out of mesh. Costs one copy of each array.
vtkSmartPointer<vtkPolyData> toPolyData(RawMesh&& mesh);

} // namespace fendral::mesh
