#pragma once

// Ventilation openings of a splint: a greedy dart throwing over the mesh vertices. The
// candidates are visited in an order shuffled from a Mersenne Twister seeded with 42, so the
// same mesh and parameters always give the same openings in the same order. A candidate
// becomes an opening when its elliptical footprint (half sizes along the opening's u and v
// axes, the frame of PatternCuttingService) keeps the spacing to every opening placed so far
// and the border offset to every point of the mesh's open border. Each opening's normal is
// refined at the end by a plane fit over the points within its larger half size.
//
// Pure functions over their arguments: any thread, on a polydata no other thread modifies.
// Cost: one hash-grid query per candidate for the openings and, for candidates that pass it,
// one point-locator query for the border, so a layout is linear in the candidate count.

#include "tools/cutting/PatternCuttingService.h"

#include <vtkType.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

class vtkPolyData;

namespace fendral::tools::splint {

struct OpeningLayoutParams {
    double spacing = 3.0; // gap between the footprints of two openings (mm)
    double borderOffset = 0.0; // gap between a footprint and the open border (mm); 0 or less: none
    double halfWidth = 1.5; // along u (mm)
    double halfHeight = 1.5; // along v (mm)
};

// Uniform draw of 0..bound - 1 from 32-bit outputs by rejection: an output x is kept when
// floor(x / bound) < floor((2^32 - 1) / bound) or (2^32 - 1) mod bound == bound - 1; k = x mod
// bound. bound must be at least 1.
std::uint32_t drawBelow(std::mt19937& generator, std::uint32_t bound);

// Shuffles ids in place: for i from 1 to size - 1, k = drawBelow(i + 1), swap ids i and k.
void shuffleCandidates(std::vector<vtkIdType>& ids, std::mt19937& generator);

// The openings over the points named by allowedIds (empty: every point), in the order they were
// accepted; every PatternPoint has radius -1 (the pattern's half sizes apply). Without point
// normals they are computed (consistent, auto-oriented, not split). progress (may be empty)
// gets 5, 15, rising values up to 95; stop (may be null) makes the call return an empty list.
// Empty for a null polydata or one without points.
std::vector<PatternPoint> layoutOpenings(vtkPolyData* polydata, const std::vector<vtkIdType>& allowedIds,
                                         const OpeningLayoutParams& params,
                                         const std::function<void(int)>& progress = {},
                                         const std::atomic<bool>* stop = nullptr);

// The ids of the mesh points on open boundary edges (edges of one polygon only), each once,
// ascending. Coincident points are not merged: a seam of duplicated points counts as border.
// Linear in the polygon corners.
std::vector<vtkIdType> boundaryPointIds(vtkPolyData* polydata);

// Replaces each opening's normal by the normal of the plane fitted to the mesh points within
// radius of its centre when more than two such points exist and the fit turns the normal by
// at most 60 degrees (oriented to the old normal). Positions never change.
void refineNormals(vtkPolyData* polydata, std::vector<PatternPoint>& openings, double radius);

} // namespace fendral::tools::splint
