#pragma once

// How a finished shell sits on the head: per head point the distance to the shell along the
// ray from the shell's centre, negative where the point lies in the wall.

#include "geometry/helmet/HelmetCheckRecords.h"

#include <vector>

class vtkPolyData;

namespace fendral::tools::helmet::validation {

struct OrientedShellMesh;

// The fit report of the head against the shell. clearanceByPoint receives one value per head
// point (NaN where not measured) when at least 100 points were measured; otherwise the report
// is the default one and clearanceByPoint is left as it was.
HelmetFitReport analyzeShellFit(const OrientedShellMesh& oriented, vtkPolyData* head,
                                std::vector<double>& clearanceByPoint);

} // namespace fendral::tools::helmet::validation
