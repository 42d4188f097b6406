#pragma once

#include "core/geometry/Vec3.h"
#include "geometry/insoles/FootAlignment.h"

#include <optional>

namespace fendral::geometry::insoles {

// The motion of the three-marker sole alignment: the plane through heel H, first metatarsal
// head F and fifth metatarsal head L turned flat, its normal pointing away from the foot
// (towards the side opposite `inside`, a point within the foot such as the scan's centroid;
// this is what makes a left and a right foot come out the same way up) mapped to -z, the
// heel-to-forefoot direction to -y, the markers' mean height to 0, turning about `centre`.
// With `invert` the normal goes to +z and the forefoot to +y (half a turn about x). None
// when the markers are collinear. Pure; any thread.
std::optional<Matrix4> soleAlignmentMatrix(const core::Vec3& heel, const core::Vec3& firstMetatarsal,
                                           const core::Vec3& fifthMetatarsal, const core::Vec3& centre,
                                           const core::Vec3& inside, bool invert);

Matrix4 multiplyMatrix4(const Matrix4& a, const Matrix4& b);
Matrix4 invertRigidMatrix4(const Matrix4& m);

} // namespace fendral::geometry::insoles
