#pragma once

#include <vector>

class vtkRenderer;

namespace fendral::viewport {

// Geometry of grabbing and sliding the measurement lines of a head slice, in the slice
// plane (x, y; millimetres).
namespace head_slicer_lines {

// Line kinds: 1 Rmax, 2 Rmin, 3 AP, 4 ML, 5 diagonal 1, 6 diagonal 2.
constexpr int kRmax = 1;
constexpr int kRmin = 2;
constexpr int kAp = 3;
constexpr int kMl = 4;
constexpr int kDiagonal1 = 5;
constexpr int kDiagonal2 = 6;

// Lines farther than this from the cursor are not grabbed; within the end radius the
// nearer end counts instead of the segment.
constexpr double kGrabDistanceMm = 8.0;
constexpr double kEndGrabDistanceMm = 14.0;
// A dragged end stops this short of the slice centre.
constexpr double kCentreStopMm = 0.5;

struct Candidate {
    int kind = 0;
    double p1[2] = {0.0, 0.0};
    double p2[2] = {0.0, 0.0};
};

struct Grab {
    int kind = 0; // 0: nothing grabbed
    int end = 0; // 1 Point1, 2 Point2
};

// The best line under the cursor; candidates in test order, ties keep the earlier one.
Grab pickLine(double cx, double cy, const std::vector<Candidate>& candidates);

// Signed offset of the dragged end from the slice centre along the line: an offset on the
// other side of the centre than the grabbed end is held kCentreStopMm short of it.
double dragOffset(double offset, int side);

// The point of the plane z = const under a display position; false when there is no
// renderer or the view ray runs parallel to the plane.
bool displayToPlaneZ(vtkRenderer* renderer, double x, double y, double z, double out[3]);

} // namespace head_slicer_lines

} // namespace fendral::viewport
