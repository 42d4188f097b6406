#pragma once

// Closed curves laid on a surface: resampling, smoothing on the surface, and the radial
// projection of a height profile around a vertical axis. Pure functions of their inputs:
// they never change the mesh, build their own locators and may run on any thread.

#include "core/geometry/Vec3.h"

#include <functional>
#include <utility>
#include <vector>

class vtkPolyData;

namespace fendral::mesh::geom {

using Polyline = std::vector<core::Vec3>;

// An orthonormal frame around a body part: side, front and up axes and an origin.
struct AxisFrame {
    core::Vec3 side{1.0, 0.0, 0.0};
    core::Vec3 front{0.0, 1.0, 0.0};
    core::Vec3 up{0.0, 0.0, 1.0};
    core::Vec3 origin{};
};

// count points evenly spaced by arc length along the closed polyline, starting at its first
// point, without a repeated closing point; a last point within 1e-9 (squared) of the first is
// dropped first. Empty for fewer than 3 points, count below 3 or a perimeter below 1e-9.
Polyline resampleClosedPolyline(const Polyline& points, int count);

// For a polyline whose last point repeats the first (more than 3 points, passes > 0): each
// pass blends every open point towards the mean of its two cyclic neighbours by blend
// (clamped to 0..1) and moves it to the closest point of the mesh; the last point is then
// the first again. Anything else comes back unchanged. Builds one cell locator per call.
Polyline snapPolylineToSurface(const Polyline& points, vtkPolyData* mesh, int passes, double blend);

// The angle modulo 360, in [0, 360).
double wrapDegrees360(double angleDeg);

// Linear interpolation of (angle, value) pairs sorted by angle, wrapping from the last pair
// to the first + 360; 0 for an empty profile.
double interpolatePeriodicProfile(double angleDeg, const std::vector<std::pair<double, double>>& profile);

struct CurveProjectionSettings {
    double angleStep = 1.5; // degrees, at least 0.25
    double rayLengthFactor = 2.0;
    bool closeLoop = true;
};

// One point per azimuth b = 0, step, 2 step ... below 360 (0 along the front axis, 90 along
// the side axis): the first surface hit of a horizontal ray cast from far outside towards the
// axis point (origin + side centreSide + front centreFront + up height(b)). Without a hit the
// point lies on that ray at the last hit's distance from the axis (0.4 R before any hit, R
// being half the bounding-box diagonal times rayLengthFactor). With closeLoop the first
// point is appended again. Empty for a missing mesh, a mesh without points or no profile.
Polyline projectCurveOnSurface(vtkPolyData* mesh, const AxisFrame& frame, double centreSide, double centreFront,
                               const std::function<double(double)>& heightAt, const CurveProjectionSettings& settings);

} // namespace fendral::mesh::geom
