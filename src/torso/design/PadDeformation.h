#pragma once

#include "torso/design/BraceDesign.h"
#include "torso/analysis/SurfaceCurveAnalysis.h"
#include "torso/analysis/TorsoAxis.h"

#include <cstdint>
#include <vector>

class vtkPolyData;

namespace fendral::scoliosis {

// The pads of a brace design as ellipses on the torso surface and the displacement they
// give every surface point along its outward normal (negative presses, positive leaves
// room). Overlapping pads do not add up: the deepest pressure and the widest relief win.
// Pure; the field is one parallel pass over the points.

// Height of a pad's anchor on the (corrected) landmarks; 0 for an unknown anchor.
double padAnchorHeight(const BracePad& pad, const TorsoLandmarks& landmarks, const CurveAnalysis& analysis);
// Anchor height plus offsetZ, one per pad in pad order.
std::vector<double> padCentreHeights(const std::vector<BracePad>& pads, const TorsoLandmarks& landmarks,
                                     const CurveAnalysis& analysis);

struct PadDisplacement {
    double displacement = 0.0; // mm, clamped to -20..35
    int padIndex = -1; // the pad of the largest magnitude (the earlier one on ties), -1 none
};
PadDisplacement padDisplacementAt(const std::vector<BracePad>& pads, const std::vector<double>& centreHeights,
                                  double angleDeg, double z, double radius);

struct PadDisplacementField {
    std::vector<float> displacement;
    std::vector<std::int16_t> padIndex;
};
// One entry per surface point (angle and radius about the axis); empty without a point set.
PadDisplacementField padDisplacementField(vtkPolyData* surface, const TorsoAxis& axis,
                                          const std::vector<BracePad>& pads, const TorsoLandmarks& landmarks,
                                          const CurveAnalysis& analysis);

// The design with pad `index` moved to a picked point: its angle about the axis wrapped into
// (-180, 180] (a pick at -180 stores +180) and its offsetZ grown by the point's height minus
// the pad's centre height. Unchanged without such a pad or centre height.
BraceDesign designWithPadAt(const BraceDesign& design, int index, const Vec3& point, const TorsoAxis& axis,
                            const std::vector<double>& padHeights);

} // namespace fendral::scoliosis
