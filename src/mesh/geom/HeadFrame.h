#pragma once

// The head's own axes from its landmarks. Pure functions; any thread.

#include "core/geometry/Vec3.h"
#include "mesh/geom/SurfaceCurves.h"

#include <optional>
#include <string>

namespace fendral::mesh::geom {

// Orthonormal frame with its origin at the ear midpoint: up = unit normal of
// (right - left) x (front - left), negated when the hint point lies more than tolerance
// below that plane; front = unit component of (front - origin) across up; side = unit
// (front x up), from the left ear to the right one unless up was negated. Vectors shorter
// than 1e-12 give zero axes.
AxisFrame computeHeadFrame(const core::Vec3& leftEar, const core::Vec3& rightEar, const core::Vec3& front,
                           const core::Vec3& hint, double tolerance);

// The head's named views in the aligned head frame (x the patient's right, y anterior, z up):
// the direction from the looked-at centre towards the camera and the camera's up. "front" +y,
// "back" -y, "right" +x, "left" -x (z up), "top" +z (y up); nothing for any other name.
struct NamedHeadView {
    core::Vec3 towardsCamera{};
    core::Vec3 viewUp{};
};
std::optional<NamedHeadView> namedHeadView(const std::string& name);

// Angle between two vectors in degrees; 180 when either is shorter than 1e-12.
double angleBetweenDeg(const core::Vec3& a, const core::Vec3& b);

// The unit vector, or the zero vector when shorter than 1e-12.
core::Vec3 unitOrZero(const core::Vec3& v);

} // namespace fendral::mesh::geom
