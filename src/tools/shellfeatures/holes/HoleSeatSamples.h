#pragma once

// Where the lid's buckle locks sit, as surface points the hole layouts keep clear of.

#include "tools/shellfeatures/lid/LidEvents.h"

#include <array>
#include <vector>

class vtkPolyData;

namespace fendral::tools::shellfeatures {

// For each lock in order: the points origin + u·along + v·across of its frame for
// u = -9, -6, ..., 9 (outer) and v = -26, -23, ..., 25 (inner), each moved to its closest
// point on the surface: 126 points covering the 18 x 51 mm seat footprint. Empty without a
// surface or cells. Cost: one cell locator build plus a closest-point query per point.
// Pure; thread-safe for a surface no other thread writes.
std::vector<std::array<double, 3>> lockSeatSamplePoints(vtkPolyData* surface,
                                                        const std::vector<LidLockPlacement>& locks);

} // namespace fendral::tools::shellfeatures
