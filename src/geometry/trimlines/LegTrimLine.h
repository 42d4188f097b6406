#pragma once

#include "core/geometry/Vec3.h"
#include "geometry/trimlines/TrimLineStrategy.h"

#include <vector>

class vtkPolyData;

namespace fendral::geometry::trimlines {

struct LegTrimLine {
    std::vector<core::Vec3> points; // closed, first point not repeated
    bool ok = false;
};

// The closed trim line of a lower-leg orthosis or mould from one point picked just below the
// knee on the anterior face. Around the leg's axis (world z through the mesh centroid) a
// height profile (front, sides, back with a dip either side of it) based at the reference
// height raised by upOffset percent of the mesh height is laid on the scan with radial rays
// every 3 degrees, smoothed on the surface and resampled to sampleCount points.
// Profile heights stay 6 mm inside the mesh's height range. Fails (ok false) for a missing
// mesh, fewer than 10 points or fewer than 12 projected points. Pure; O(points + rays log).
class LegTrimLineService {
public:
    static LegTrimLine generate(vtkPolyData* mesh, const core::Vec3& reference, const LegTrimParams& params);
};

} // namespace fendral::geometry::trimlines
