#pragma once

#include "core/geometry/Vec3.h"
#include "geometry/trimlines/TrimLineStrategy.h"

#include <vector>

class vtkPolyData;

namespace fendral::geometry::trimlines {

struct HelmetLines {
    std::vector<core::Vec3> points; // on success the last point repeats the first
    bool ok = false;
};

struct CrownCircle {
    core::Vec3 centre{};
    core::Vec3 normal{}; // unit, pointing to world +z's side
    bool valid = false;
};

// The closed trim line of a cranial helmet from the ear landmarks (and the front and back
// markers when present). A height profile around the head's vertical axis (forehead
// plateau, two ear pockets, nape point, optional front tabs dropping below ear level in
// front of the pockets) is laid on the largest connected region of the scan by one
// horizontal ray per 1.5 degrees, then smoothed on the surface. Wherever the profile or a tab
// would come within 6 mm of the surface's open rim (OpenRimHeights) the line is held that far
// above it, and crossings of the line with itself (untangleAroundAxis) are taken out, so the
// crop gets a simple loop on the surface. Fails (ok false, no points)
// for a missing mesh or ear, ears outside their azimuth windows (swapped or head not
// aligned) or a curve of 8 points or fewer. Pure; builds its locators once per call.
class HelmetLinesService {
public:
    static HelmetLines generateFromLandmarks(vtkPolyData* mesh, const TrimLandmarks& landmarks,
                                             const TrimParams& params);
};

// The crown circle proposed with a helmet line: on the loop's Newell normal (turned to +z)
// through the loop's centroid, at heightFraction (clamped 0.4..0.9) of the mesh's largest
// rise above the loop plane. Invalid for a missing mesh, fewer than 3 loop points, a
// degenerate normal or a rise below 1 mm.
CrownCircle computeCrownCircle(vtkPolyData* mesh, const std::vector<core::Vec3>& loop, double heightFraction);

} // namespace fendral::geometry::trimlines
