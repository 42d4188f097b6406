#pragma once

#include "torso/design/BraceDesign.h"
#include "torso/analysis/SurfaceCurveAnalysis.h"

#include <string>
#include <vector>

namespace fendral::scoliosis {

// The built-in brace templates and the generator that composes a complete design from a
// template, the curve analysis and the clinical data. Designs are composed for right-convex
// curves; designMirroredToCurves fits them to the patient's sides (and is its own inverse
// for a given analysis). Pure functions.

struct BraceTemplateInfo {
    std::string id;
    std::string titleKey;
    std::string descriptionKey;
};

std::vector<BraceTemplateInfo> builtinBraceTemplates();

// An id that matches no built-in template generates the "rigo_cheneau" design.
BraceDesign designFromTemplate(const std::string& templateId, const CurveAnalysis& analysis,
                               const ClinicalData& clinical);

BraceDesign designMirroredToCurves(const BraceDesign& design, const CurveAnalysis& analysis);
inline BraceDesign designForCurves(const BraceDesign& design, const CurveAnalysis& analysis)
{
    return designMirroredToCurves(design, analysis);
}

BracePad makePad(const std::string& name, int kind, int group, int anchor, double offsetZ, double angle, double width,
                 double height, double depth, double tilt, double plateau);
// The pad the pads page adds: group by level (before clamping), level 1..17.
BracePad customPad(int kind, double angle, int level);

} // namespace fendral::scoliosis
