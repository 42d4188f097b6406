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

// The patient's head frame of the three landmarks: origin at the midpoint of the ears, anterior
// towards the nasion (the midline), up the normal of their plane (towards the vault for ears on
// their own sides), right = anterior x up. Unlike the landmark frame, whose y stands square to
// the ear line, its anterior follows the midline, so the ears' own front-back difference shows
// in it. Nothing when the ears coincide or the nasion lies on the ear line.
struct PatientHeadFrame {
    Vec3 origin{};
    Vec3 right{};
    Vec3 anterior{};
    Vec3 up{};
};
std::optional<PatientHeadFrame> patientHeadFrame(const Vec3& leftEar, const Vec3& rightEar, const Vec3& nasion);

// The ear shift (tragus position difference) of the placed landmarks: the right ear minus the
// left along the patient's anterior, positive when the right ear lies forward, and the turn of
// the ear line from the patient's right in degrees (same sign). The same for any pose of the
// head; not valid without a frame.
struct EarShift {
    bool valid = false;
    double shiftMm = 0.0;
    double angleDeg = 0.0;
};
EarShift earShiftOfLandmarks(const Vec3& leftEar, const Vec3& rightEar, const Vec3& nasion);

// |distance(nasion, left ear) - distance(nasion, right ear)|: a nasion placed off the
// midline shows as a difference; above warnLimitMm the placement should be checked.
struct MidlineCheck {
    double earDistanceDifference = 0.0;
    bool warning = false;
};
constexpr double kMidlineWarnLimitMm = 5.0;
MidlineCheck midlineCheck(const Vec3& leftEar, const Vec3& rightEar, const Vec3& nasion);

// Whether the landmarks give an upright head. The cranial vault lies above the plane of the
// ears and the nasion, so in the landmark frame the surface's centre (area-weighted, over the
// triangles within one ear distance of the ear midpoint, so shoulders or a stand in the scan
// weigh little) must not lie below that plane. Ears placed left for right, or a nasion placed
// behind the ears, turn the frame over: the head would come out standing on its vertex.
// Undecided when there is no frame or no surface near the ears; a centre within
// kLandmarkSidesMarginShare of the ear distance of the plane counts as upright. Reads the
// surface only; any thread.
enum class LandmarkSides { Upright, UpsideDown, Undecided };
struct LandmarkSidesCheck {
    LandmarkSides sides = LandmarkSides::Undecided;
    double centreHeightMm = 0.0; // height of the surface's centre above the landmark plane
};
constexpr double kLandmarkSidesMarginShare = 0.05;
LandmarkSidesCheck landmarkSidesCheck(const Vec3& leftEar, const Vec3& rightEar, const Vec3& nasion, vtkPolyData* head);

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
