#pragma once

// A value per point smoothed over a neighbourhood in space without going below the value at
// any point: for offsets whose distances must stay above a floor (a surface kept clear of a
// scan) but whose neighbours must not differ by the floor's noise.

#include "core/geometry/Vec3.h"

#include <vector>

namespace fendral::geometry::surface {

// Each value is first replaced by the largest value within `radius` of its point, then
// averaged over the points within `radius` with weights falling smoothly to zero there. Every
// point lies within reach of each point it averages, so the result is never below the input
// at any point; a value constant over twice the radius stays as it was, and the result
// follows the input's peaks by up to their height within the radius. The result varies
// smoothly from point to point however the input jumps. Returns the values unchanged for a
// radius not above zero and an empty result when the sizes differ. Costs O(n k) for k points
// within the radius, on the calling thread.
std::vector<double> smoothAboveFloor(const std::vector<core::Vec3>& points, const std::vector<double>& values,
                                     double radius);

} // namespace fendral::geometry::surface
