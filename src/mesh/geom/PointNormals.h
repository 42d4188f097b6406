#pragma once

#include <vtkSmartPointer.h>

class vtkFloatArray;
class vtkPolyData;

namespace fendral::mesh {

// The point normals of the surface's polygons, each cell turned consistently with its
// neighbours (not turned outward as a whole) and no point split, so the normals match the
// surface's points one to one. Null for a null surface or when the normals do not cover every
// point with three components. Reads the surface only; linear in its size; any thread on a
// surface nobody writes meanwhile.
vtkSmartPointer<vtkFloatArray> consistentPointNormals(vtkPolyData* surface);

} // namespace fendral::mesh
