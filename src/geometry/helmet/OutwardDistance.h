#pragma once

// Signed distance to a scan whose winding may face either way: negative inside, positive
// outside, judged on an outward-oriented copy of the surface.

#include <vtkSmartPointer.h>

#include <vector>

class vtkDataSet;
class vtkImplicitPolyDataDistance;
class vtkPolyData;

namespace fendral::tools::helmet {

// A distance function ready to evaluate (from one thread at a time), its input set in a
// one-thread scope. Null for a null surface. Costs one normals pass over the surface.
vtkSmartPointer<vtkImplicitPolyDataDistance> outwardSignedDistanceTo(vtkPolyData* surface);

// The signed distance of every query point to the surface, on every vtkSMPTools thread with
// one evaluator each; the same values on any thread count. Empty for a null query, zeros for
// a null surface.
std::vector<double> outwardSignedDistances(vtkDataSet* query, vtkPolyData* surface);

} // namespace fendral::tools::helmet
