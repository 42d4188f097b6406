#pragma once

// Signed distance to a scan whose winding may face either way: negative inside, positive
// outside, judged on an outward-oriented copy of the surface.

#include <vtkSmartPointer.h>

class vtkImplicitPolyDataDistance;
class vtkPolyData;

namespace fendral::tools::helmet {

// A distance function ready to evaluate (from one thread at a time), its input set in a
// one-thread scope. Null for a null surface. Costs one normals pass over the surface.
vtkSmartPointer<vtkImplicitPolyDataDistance> outwardSignedDistanceTo(vtkPolyData* surface);

} // namespace fendral::tools::helmet
