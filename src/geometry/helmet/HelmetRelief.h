#pragma once

// Relief values of the growth target carried onto a helmet target as the point array
// "HelmetReliefMm", by index when the target is the source with its points moved (same point
// count and the same cells, point for point) and by nearest source point otherwise (a
// decimated target, or another mesh that merely has as many points). Calling thread only; the
// target's point data is changed; the cell comparison is linear in the mesh size.

#include <vector>

class vtkPolyData;

namespace fendral::tools::helmet {

inline constexpr const char* kHelmetReliefArray = "HelmetReliefMm";

struct HelmetReliefResult {
    bool ok = false; // the array was written
    double rangeMinMm = 0.0; // always 0
    double rangeMaxMm = 0.0; // max(1, upper reference) when ok
};

// `values` holds one relief value per source point. Refused, with the target untouched, when
// a mesh is missing or empty or the value count differs from the source's point count.
// Entries are NaN where no source point is found.
HelmetReliefResult computeHelmetRelief(vtkPolyData* target, vtkPolyData* source, const std::vector<float>& values,
                                       double upperReferenceMm);

} // namespace fendral::tools::helmet
