#pragma once

#include "geometry/splint/RimLoops.h"

#include <vtkSmartPointer.h>

class vtkActor;
class vtkPolyData;

namespace fendral::tools::splint {

// Unpickable overlay actors: a line drawn over the coincident shell surface, a sphere marker.
// Null for a null polyline or a radius of 0 or less.
vtkSmartPointer<vtkActor> makeRimLineActor(vtkPolyData* polyline, const geometry::splint::RimVector& colour,
                                           double width);
vtkSmartPointer<vtkActor> makeRimMarkerActor(const geometry::splint::RimVector& centre, double radius,
                                             const geometry::splint::RimVector& colour);

} // namespace fendral::tools::splint
