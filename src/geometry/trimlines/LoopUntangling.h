#pragma once

// Taking the self-crossings out of a closed curve that goes once around a vertical axis, as
// a trim line around a head does. Pure; any thread.

#include "core/geometry/Vec3.h"
#include "mesh/geom/SurfaceCurves.h"

#include <vector>

namespace fendral::geometry::trimlines {

// The curve seen unrolled around the axis (azimuth times the mean distance from the axis
// across, height along the frame's up axis) without self-crossings: where two segments cross,
// the shorter of the two stretches between them (by length) is dropped and the crossing
// point, on the earlier segment, takes its place; repeated until none crosses. `loop` is
// closed without repeating its first point. A curve of fewer than 4 points or one that does
// not go round the axis comes back unchanged. Cost O(n^2) per crossing taken out.
std::vector<core::Vec3> untangleAroundAxis(const std::vector<core::Vec3>& loop, const mesh::geom::AxisFrame& frame,
                                           double centreSide, double centreFront);

} // namespace fendral::geometry::trimlines
