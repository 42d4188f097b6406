#pragma once

#include "geometry/head/SliceContourMetrics.h"

#include <vtkSmartPointer.h>

#include <array>
#include <string>

class vtkPolyData;

// The cranial measures of a head's widest slice. Diagonals are taken 30 degrees either side
// of the AP axis (diagonal 1 at 60, diagonal 2 at 120 degrees from +x):
//   CVA  = longer diagonal - shorter diagonal (mm)
//   CVAI = CVA / shorter diagonal x 100 (%)
//   CI   = ML width / AP length x 100 (%)

namespace fendral::geometry::head {

// 0 when either diagonal is not above 1e-6 mm.
double cranialVaultAsymmetry(double diagonal1, double diagonal2);
double cranialVaultAsymmetryIndex(double diagonal1, double diagonal2);
// 0 when either width is not above 1e-6 mm.
double cephalicIndex(double mlWidth, double apLength);

// Severity of a positional asymmetry by CVAI: 0 below 3.5 %, 1 below 6.25 %, 2 below
// 8.75 %, 3 below 11 %, 4 from 11 % on.
int cvaiClass(double cvaiPercent);
// 0 dolichocephalic (CI below 75), 1 normal (below 90), 2 brachycephalic (90 or more).
int cephalicIndexClass(double ci);

struct AsymmetryMetrics {
    double diagonal1 = 0.0;
    double diagonal2 = 0.0;
    double cva = 0.0;
    double cvai = 0.0;
    bool valid = false;
};

AsymmetryMetrics asymmetryOfSlice(const SliceContourMetrics& slice);
// From the cached widest slice; invalid when there is none or a diagonal is not above 0.
AsymmetryMetrics computeAsymmetryMetrics(const vtkSmartPointer<vtkPolyData>& mesh);

// The ear landmarks (tragus points) of an aligned head (+y anterior, +x the head's right, +z
// up) and the nasion placed with them.
struct EarLandmarks {
    bool leftKnown = false;
    bool rightKnown = false;
    bool nasionKnown = false;
    std::array<double, 3> left{0.0, 0.0, 0.0};
    std::array<double, 3> right{0.0, 0.0, 0.0};
    std::array<double, 3> nasion{0.0, 0.0, 0.0};
};

// Right ear minus left ear front to back (AP) and along z (vertical); the ears' midpoint from
// the midline x = 0. AP is the ear shift along the patient's anterior of the three landmarks
// (earShiftOfLandmarks) when the nasion is known, else along y. Valid when both ears are known.
struct EarOffsets {
    double apOffset = 0.0;
    double verticalOffset = 0.0;
    double midlineOffset = 0.0;
    bool valid = false;
};
EarOffsets computeEarOffsets(const EarLandmarks& ears);

struct SynostosisScreenResult {
    bool screened = false;
    bool suspected = false; // lambdoid or sagittal
    bool lambdoidSuspected = false;
    bool lambdoidRightSide = false;
    bool sagittalSuspected = false; // CI below 75
    std::string explanation;
};

// An ear more than this far behind the other on the flattened side points to a fused
// lambdoid suture rather than positional flattening, which pushes that ear forward.
constexpr double kLambdoidEarShiftMm = 3.0;

// Needs positive diagonals and CI; flags a sagittal synostosis for CI below 75 and a
// lambdoid one when CVAI is 3.5 % or more and the ear on the flat side (the side whose
// posterior diagonal end is shorter) sits more than 3 mm behind the other.
SynostosisScreenResult synostosisPreScreen(double cvai, double ci, double diagonal1, double diagonal2,
                                           const EarOffsets& ears);

struct CranialDeformityAssessment {
    double cvai = 0.0;
    double cva = 0.0;
    double diagonal1 = 0.0;
    double diagonal2 = 0.0;
    double sliceHeight = 0.0; // mm above the automatic base
    double cephalicIndex = 0.0;
    double headLength = 0.0; // AP
    double headWidth = 0.0; // ML
    double circumference = 0.0;
    bool earLandmarksValid = false;
    double tragusShiftAp = 0.0; // |right - left| along AP, the ear shift
    EarOffsets earOffsets;
    int cvaiClass = 0;
    int ciClass = 1;
    SynostosisScreenResult synostosis;
    bool valid = false;
};

CranialDeformityAssessment assessSlice(const SliceContourMetrics& slice, const EarLandmarks& ears);
// Measures the widest slice of the head (cached scan).
CranialDeformityAssessment assessCranialDeformity(const vtkSmartPointer<vtkPolyData>& mesh, const EarLandmarks& ears);
// Measures mesh where reference was cut (its base and height above it): a head reshaped from a
// scan, compared with the scan on the scan's own slice. Invalid for an invalid reference.
CranialDeformityAssessment assessOnSliceOf(const vtkSmartPointer<vtkPolyData>& mesh,
                                           const SliceContourMetrics& reference, const EarLandmarks& ears);

} // namespace fendral::geometry::head
