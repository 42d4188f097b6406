#pragma once

#include <array>
#include <optional>

// The head frame of three landmarks and the checks on a stored alignment matrix.

class vtkPolyData;

namespace fendral::geometry::head {

using Vec3 = std::array<double, 3>;
// A 4 x 4 matrix row by row: element (row, column) = m[4 * row + column].
using Matrix4 = std::array<double, 16>;

// The rigid transform into the landmark head frame: origin at the midpoint of the ears, +x
// towards the right ear, +y towards the nasion (at right angles to x), +z = x cross y (up).
// Nothing when the ears coincide or the nasion lies on the ear line.
std::optional<Matrix4> landmarkHeadFrame(const Vec3& leftEar, const Vec3& rightEar, const Vec3& nasion);

// |distance(nasion, left ear) - distance(nasion, right ear)|: a nasion placed off the
// midline shows as a difference; above warnLimitMm the placement should be checked.
struct MidlineCheck {
    double earDistanceDifference = 0.0;
    bool warning = false;
};
constexpr double kMidlineWarnLimitMm = 5.0;
MidlineCheck midlineCheck(const Vec3& leftEar, const Vec3& rightEar, const Vec3& nasion);

Matrix4 identityMatrix();
Matrix4 multiply(const Matrix4& a, const Matrix4& b);
Vec3 transformPoint(const Matrix4& m, const Vec3& p);

// Moves every point of polyData by m in place and marks it modified; nothing for a null
// surface or one without points.
void transformPolyDataPoints(vtkPolyData* polyData, const Matrix4& m);
// Every element within tolerance of the identity.
bool isIdentity(const Matrix4& m, double tolerance = 1e-3);
// A rotation (orthonormal, determinant +1) plus a translation, bottom row (0, 0, 0, 1),
// all finite, within the tolerance.
bool isRigid(const Matrix4& m, double tolerance = 1e-4);

} // namespace fendral::geometry::head
