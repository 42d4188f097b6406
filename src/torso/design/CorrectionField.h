#pragma once

#include "torso/design/BraceDesign.h"
#include "torso/analysis/SurfaceCurveAnalysis.h"
#include "torso/analysis/TorsoAxis.h"

#include <vtkSmartPointer.h>

#include <array>

class vtkPolyData;

namespace fendral::scoliosis {

// The cubic ease t^2 (3 - 2t) of x between a and b (a step at b when |b - a| < 1e-6).
double smoothStep(double a, double b, double x);
// 0 at lo and hi, 1 at the peak; for lo < x < hi.
double bump(double lo, double peak, double hi, double x);

// The six signed amplitudes: thoracicShiftX, sagittalShiftY, thoracicRotation (deg),
// lumbarShiftX, lumbarRotation (deg), pelvisShiftX.
std::array<double, 6> signedCorrection(const CurveAnalysis& analysis, const BraceCorrection& correction);

// The smooth deformation that moves a torso towards its corrected posture: at every height
// a lateral and sagittal shift and a rotation about the centre line, strongest at each
// curve's apex and fading to nothing at C7, the curve transition and the pelvis. With the
// pelvis locked everything at and below the ASIS level stays where it is (no pelvis shift).
// An immutable value: build and use it on any thread. apply costs a few multiplications
// per point; applyToPolyData one pass over the points of its own copy.
class CorrectionField {
public:
    CorrectionField(const TorsoAxis& axis, const TorsoLandmarks& landmarks, const CurveAnalysis& analysis,
                    const BraceCorrection& correction);

    struct Value {
        double dx = 0.0;
        double dy = 0.0;
        double rotation = 0.0; // radians, counter-clockwise seen from above
        double centerX = 0.0;
        double centerY = 0.0;
    };
    Value evaluate(double z) const;
    Vec3 apply(const Vec3& point) const;
    // A deep copy with every point mapped (cells, point and cell data copied, no cell links);
    // null for no input or an input without points. The input is never changed.
    vtkSmartPointer<vtkPolyData> applyToPolyData(vtkPolyData* input) const;
    TorsoAxis correctedAxis() const;
    // Every point mapped; a missing point (all three coordinates 0) stays missing.
    TorsoLandmarks correctedLandmarks(const TorsoLandmarks& landmarks) const;

    double thoracicShiftX = 0.0;
    double sagittalShiftY = 0.0;
    double thoracicRotation = 0.0;
    double lumbarShiftX = 0.0;
    double lumbarRotation = 0.0;
    double pelvisShiftX = 0.0;
    bool lockPelvis = true;
    double pelvisFadeLength = 40.0;
    double topZ = 0.0;
    double thoracicApexZ = 0.0;
    double transitionZ = 0.0;
    double lumbarApexZ = 0.0;
    double pelvisZ = 0.0;
    TorsoAxis axis;
    bool identity = true;

    // Equal fields map every point to the same place.
    friend bool operator==(const CorrectionField& a, const CorrectionField& b);
};

} // namespace fendral::scoliosis
