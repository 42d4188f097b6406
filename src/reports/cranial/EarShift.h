#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

// The estimated ear shift (tragus position difference) of an aligned head. Both tragus points
// lie on the x axis of the head frame, so the ears cannot show the shift; instead the turn of
// the skull's back-to-front line away from +y, taken between the centroids of the 15 most
// anterior and the 15 most posterior points of the band max(5, 0.10 h) <= z <= 0.75 h
// (h = head height), is turned into an offset across the head's width.

namespace fendral::reports::cranialreport::internal {

struct TpdEstimate {
    bool valid = false;
    double angleDeg = 0.0; // positive when the front lies towards +x (right)
    double offsetMm = 0.0; // never negative
    bool rightForward = false;
};

// Not valid for a null or empty mesh, a head below 30 mm, a width below 60 mm, centroids less
// than 40 mm apart or a turn beyond 25 degrees (a badly aligned scan); the limits themselves
// pass. Reads the mesh only; any thread.
TpdEstimate estimateTpd(const vtkSmartPointer<vtkPolyData>& head, double headHeightMm, double widthMm);

} // namespace fendral::reports::cranialreport::internal
