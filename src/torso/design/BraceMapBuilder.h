#pragma once

#include "torso/design/BraceDesign.h"
#include "torso/design/BraceMapData.h"
#include "torso/design/MouldJob.h"

class vtkPolyData;

namespace fendral::scoliosis {

inline constexpr int kBraceMapColumns = 180; // 2 degrees each, column 0 at -180
inline constexpr double kBraceMapRowHeight = 5.0;

// The brace map of one mould result: the untrimmed brace's deviation and the scan's radial
// anomaly unrolled over the untrimmed surface's height range, the section radius per row and
// the anatomical and trim heights. Always returns an object; it stays empty with valid false
// when the mould failed, has no untrimmed surface or there is no scan. Pure.
BraceMapDataPtr buildBraceMapData(const MouldResult& mould, vtkPolyData* scan, const TorsoAxis& scanAxis,
                                  const BraceDesign& design, const CurveAnalysis& analysis);

} // namespace fendral::scoliosis
