#pragma once

#include "core/geometry/Vec3.h"

#include <functional>
#include <vector>

// The shape rules of the crop curve, free of VTK objects: relaxing sampled points onto a
// surface and the stretch of samples a curve drag moves. Pure functions; thread-safe.

namespace fendral::geometry::crop {

// Closest surface point of a point; returns false (and leaves `closest` alone) when there is none.
using ClosestSurfacePoint = std::function<bool(const core::Vec3& point, core::Vec3& closest)>;

// Pulls the free samples (pinned false) onto the surface: first 85 % of the way, then ten
// passes of neighbour smoothing (a quarter towards the mean of both neighbours, cyclic
// for a closed curve, clamped at the ends of an open one) each followed by half the way
// back to the surface. Pinned samples never move. Nothing for 2 samples or fewer.
void relaxSamplesOntoSurface(std::vector<core::Vec3>& samples, const std::vector<bool>& pinned, bool closed,
                             const ClosestSurfacePoint& closest);

// Sample indices strictly between two anchors, counted forward modulo m (wrapping through 0).
std::vector<int> segmentIndicesBetween(int previousAnchor, int nextAnchor, int m);

// Weights of a stretch of k samples held at position `grabbed` (clamped to 0..k-1): 1 at the
// grabbed sample, falling as a half cosine to 0 just beyond both ends of the stretch.
std::vector<double> segmentWeights(int k, int grabbed);

// Where a marker goes into a closed loop of markers: the position (index of the later end,
// or the end of the list for the closing segment) of the loop segment nearest to the point.
// 0 for an empty loop, the end for a single marker.
int findLoopInsertIndex(const std::vector<core::Vec3>& loop, const core::Vec3& point);

} // namespace fendral::geometry::crop
