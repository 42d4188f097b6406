#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <vector>

class vtkPolyData;

namespace fendral::scoliosis {

// Coordinate frames of a torso scan. After alignment the trunk stands along +Z, the patient
// faces +Y and +X is the patient's right; lengths are millimetres, angles degrees. Free
// functions without state; each reads at most about 40 000 sampled points except the
// pelvis-slab centroid of pelvicFrame, which reads every point. Not thread-hostile: they
// only read their inputs.

using Vec3 = std::array<double, 3>;
using Matrix4 = std::array<double, 16>; // row-major 4x4
inline constexpr double kDegPerRad = 57.29577951308232;

// Landmark indices in pick order: 0 C7, 1 ASIS-L, 2 ASIS-R, 3 Pubis, then the optional
// side pairs axilla, crest and trochanter (left first).
enum TorsoLandmarkId : int {
    c7 = 0,
    asisL,
    asisR,
    pubis,
    axillaL,
    axillaR,
    crestL,
    crestR,
    trochL,
    trochR,
};
inline constexpr int kTorsoLandmarkCount = 10;

// The user's picks: ten placed flags and ten points, in index order.
struct UserLandmarks {
    std::array<bool, kTorsoLandmarkCount> placed{};
    std::array<Vec3, kTorsoLandmarkCount> points{};

    bool hasRequired() const { return placed[c7] && placed[asisL] && placed[asisR]; }
};

// Display name of a landmark, "?" outside 0..9.
const char* landmarkName(int index);
// Partner on the other side (1<->2, 4<->5, 6<->7, 8<->9); others map to themselves.
int mirrorLandmark(int index);

// Principal-axis frame of a scan.
struct ScanFrame {
    Vec3 centre{0, 0, 0};
    Vec3 up{0, 0, 1};
    Vec3 xAxis{1, 0, 0};
    Vec3 yAxis{0, 1, 0};
    double minHeight = 0;
    double maxHeight = 0;
    double maxHalfWidth = 0;
    bool upTrusted = false; // |up.z| > 0.8: the scan's +Z is taken as up
    bool valid = false;

    // Whether a C7 candidate lies at a plausible height (an invalid frame accepts all).
    bool acceptsC7(const Vec3& point) const;
};

struct TorsoFrame {
    Vec3 origin{0, 0, 0};
    Vec3 xAxis{1, 0, 0};
    Vec3 yAxis{0, 1, 0};
    Vec3 zAxis{0, 0, 1};
    double pelvicObliquityDeg = 0;
    double trunkTiltDeg = 0;
    bool valid = false;
    // 0 none, 1 scan axes, 2 C7 vertical and back direction, 3 pelvis levelled by the ASIS
    // pair, 4 anterior pelvic plane with the pubis
    std::uint8_t stage = 0;
};

Vec3 normalizedOrZero(const Vec3& v);

struct Eigen3 {
    std::array<double, 3> values{};
    std::array<std::array<double, 3>, 3> vectors{}; // vectors[row][column], eigenvectors in columns
};
// Cyclic Jacobi diagonalisation of a symmetric 3x3 matrix.
Eigen3 jacobiEigen3(const std::array<std::array<double, 3>, 3>& symmetric);

// A null mesh or one with 9 points or fewer gives the default, invalid frame.
ScanFrame estimateScanFrame(vtkPolyData* mesh);

// Staged frame up to maxStage (2 for side fixing, 4 for camera, checks and alignment).
TorsoFrame buildTorsoFrame(vtkPolyData* mesh, const ScanFrame& scan, const UserLandmarks& landmarks, int maxStage);

// Frame from C7 and the ASIS pair (and the pubis when placed); mesh and upHint may be null.
// The returned stage is 0: the caller sets it.
TorsoFrame pelvicFrame(const UserLandmarks& landmarks, vtkPolyData* mesh, const Vec3* upHint);

// Carries scan coordinates into the frame: the frame origin becomes (0, 0, 0).
Matrix4 frameToMatrix(const TorsoFrame& frame);
Vec3 applyMatrix(const Matrix4& m, const Vec3& p);
UserLandmarks transformLandmarks(const Matrix4& m, const UserLandmarks& landmarks);
// A new, independent polydata; null for a null input.
vtkSmartPointer<vtkPolyData> transformPolyData(vtkPolyData* mesh, const Matrix4& m);

// Moves picks that lie on the wrong side of a stage-2 (or later) frame: a lone pick more
// than 10 from the midline on the wrong side moves to its partner index, a pair whose
// "right" point lies more than 10 left of its "left" point is swapped. Returns the indices
// that changed (none below stage 2).
std::vector<int> fixLandmarkSides(const TorsoFrame& frame, UserLandmarks& landmarks);

// How a scan stood before the alignment turned it upright.
enum class ScanReorientation : std::uint8_t { none, upsideDown, lying };
// A lean the alignment removed by less than this is reported as measured, not corrected.
inline constexpr double kTiltCorrectionThresholdDeg = 0.5;

// The rigid alignment of a scan from its landmarks: the frame must reach stage 3 or 4.
// On failure ok is false and nothing else is meaningful; the inputs are never changed.
// trunkTiltDeg is what the alignment can truthfully say about the trunk's lean (the long
// axis of the scan against the vertical): the amount it turned away when tiltCorrected,
// otherwise the lean as measured and left in the scan.
struct TorsoAlignment {
    bool ok = false;
    TorsoFrame frame;
    Matrix4 matrix{};
    vtkSmartPointer<vtkPolyData> alignedMesh;
    UserLandmarks landmarks;
    ScanReorientation reorientation = ScanReorientation::none;
    double trunkTiltDeg = 0;
    bool tiltCorrected = false;
};
TorsoAlignment computeTorsoAlignment(vtkPolyData* mesh, const ScanFrame& scan, const UserLandmarks& landmarks);

// Corrections past which an alignment is not applied without the person's word: a standing
// patient's pelvis leans by a few degrees and the trunk by a few more, so larger angles or a
// scan that has to be turned over or stood up point to misplaced landmarks or a scan that is
// not a standing trunk.
inline constexpr double kPlausiblePelvicObliquityDeg = 15.0;
inline constexpr double kPlausibleTrunkTiltDeg = 20.0;

// What of an alignment asks for a confirmation, with the angles it measured; all false for a
// failed alignment.
struct AlignmentDoubts {
    bool upsideDown = false;
    bool lying = false;
    bool obliquity = false; // pelvicObliquityDeg above kPlausiblePelvicObliquityDeg
    bool tilt = false; // trunkTiltDeg above kPlausibleTrunkTiltDeg
    double pelvicObliquityDeg = 0;
    double trunkTiltDeg = 0;

    bool any() const { return upsideDown || lying || obliquity || tilt; }
};
AlignmentDoubts alignmentDoubts(const TorsoAlignment& alignment);

} // namespace fendral::scoliosis
