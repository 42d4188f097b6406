#pragma once

#include "torso/analysis/ClinicalClassification.h"
#include "torso/analysis/SurfaceCurveAnalysis.h"

#include <QString>

namespace fendral::scoliosis::ui {

// The rich texts of the analysis page's result labels. Pure functions of their inputs and
// the current UI language.

// One row of the surface table for a region (its translated name, the effective and the
// surface-only curve).
QString surfaceCurveRow(const QString& regionText, const SpinalCurve& effective, const SpinalCurve& surface);
// A coloured check, cross or question mark for a criterion state (1 met, 2 not met).
QString criterionMark(int state);
QString rigoClassText(int rigoClass);
const char* indicationKey(int kind);
QString lenkeText(int type);
// The SRS bracing criteria hold: the first four met and menarche not "not met".
bool srsCriteriaMet(const BraceIndication& indication);
// The key of the criteria line's verdict: met, not met (a criterion fails) or incomplete
// (none fails but some value was not entered).
const char* srsSummaryKey(const BraceIndication& indication);
// The whole indication label.
QString indicationText(const BraceIndication& indication, bool radiographUsed);

} // namespace fendral::scoliosis::ui
