#pragma once

#include <cstdint>

class vtkPolyData;

namespace fendral::mesh {

// A crossing count (pairs of triangles that cross, as detectSelfIntersections counts them)
// carried beside the surface it was measured on, so a later check of the same surface need
// not test it again. It holds only while the surface keeps the points and cells it was
// measured with: the fingerprint of those is kept with the count and compared at use, so a
// carried count never describes a surface edited since.
struct MeasuredCrossings {
    std::int64_t pairs = -1; // -1: not measured
    std::uint64_t fingerprint = 0;
    bool known() const { return pairs >= 0; }
};

// A 64-bit hash of the point positions (as doubles, in id order) and of every cell's point
// ids (vertices, lines, polygons, strips in order): a deep copy has the same, any moved point
// or changed cell almost surely another. 0 for null. Cost: one pass over points and cells.
std::uint64_t surfaceFingerprint(vtkPolyData* surface);

// The count measured on surface, with its fingerprint; unknown for pairs < 0 or null.
MeasuredCrossings measuredCrossings(vtkPolyData* surface, std::int64_t pairs);

// The carried count when surface is the one it was measured on; -1 otherwise.
std::int64_t crossingPairsIfUnchanged(const MeasuredCrossings& carried, vtkPolyData* surface);

} // namespace fendral::mesh
