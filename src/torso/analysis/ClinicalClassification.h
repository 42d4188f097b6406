#pragma once

#include "torso/analysis/ClinicalData.h"
#include "torso/analysis/SurfaceCurveAnalysis.h"

#include <cstdint>
#include <vector>

namespace fendral::scoliosis {

// The clinical reading of a curve analysis: radiograph values merged over the surface
// measurement, Lenke curve type with its modifiers, Rigo type and a brace indication by
// the SRS bracing criteria. Pure functions.

// The radiograph and growth values the classification reads are the clinical record's
// (ClinicalData, its RadiographCurve list).
using ClinicalFindings = ClinicalData;

struct BraceIndication {
    // 0 none, 1 observation, 2 consider bracing, 3 brace indicated, 4 borderline, 5 surgical
    int level = 0;
    double decisiveCobb = 0;
    bool fromRadiograph = false;
    bool immature = false;
    // SRS criteria: 0 no data, 1 met, 2 not met
    std::uint8_t ageCriterion = 0, risserCriterion = 0, cobbCriterion = 0, treatmentCriterion = 0,
                 menarcheCriterion = 0;
};

// Surface analysis of an aligned, estimated torso: curves, ATR profile, largest ATR and the
// lumbar modifier.
CurveAnalysis analyseSurface(vtkPolyData* alignedMesh, const TorsoLandmarks& torso);

CurveAnalysis applyRadiograph(const CurveAnalysis& surface, const ClinicalFindings& clinical);
std::uint8_t lenkeType(const CurveAnalysis& analysis);
std::uint8_t rigoClass(const CurveAnalysis& analysis);
BraceIndication braceIndication(const CurveAnalysis& analysis, const ClinicalFindings& clinical);
// applyRadiograph, then the PT structural flag, Lenke and Rigo (or the clinician's Rigo).
CurveAnalysis classify(const CurveAnalysis& surface, const ClinicalFindings& clinical);

} // namespace fendral::scoliosis
