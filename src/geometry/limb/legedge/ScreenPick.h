#pragma once

namespace fendral::geometry::legedge {

// A point as the view shows it: display x, y in pixels and depth (smaller is nearer).
struct ScreenPoint {
    double x = 0.0;
    double y = 0.0;
    double depth = 0.0;
};

// The index of the point under the cursor: the nearest on screen within `radius`, then,
// within that distance plus the depth tolerance, the one nearest to the viewer (so the far
// side of a shell is not picked through the near side). −1 when none is within the radius,
// for no points or a radius not greater than 0. Linear in the points.
int pickScreenPoint(const ScreenPoint* points, int count, double x, double y, double radius, double depthTolerance);

struct DragAngle {
    double degrees = 0.0;
    bool blocked = true;
};

// The change of curl angle for a drag of (dx, dy) pixels along a handle that moves
// `screenPerDegree` pixels per degree on screen: the drag projected on that direction at
// 1 / |vector| degrees per pixel, never faster than maxDegreesPerPixel. Blocked (0°) without a
// vector, with a non-positive maximum, or a handle shorter on screen than minScreenLength.
DragAngle dragToAngle(double dx, double dy, const double* screenPerDegree, double maxDegreesPerPixel,
                      double minScreenLength);

} // namespace fendral::geometry::legedge
