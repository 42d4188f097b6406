#pragma once

// Subdivides, level by level, the triangles of a surface that the zero level of an
// implicit field crosses or may cross, leaving the rest alone, so that a clip along that
// level follows it closely on a coarse scan.

#include <vtkSmartPointer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class vtkPolyData;

namespace fendral::mesh::geom {

// A sphere around one feature of the field (for the pattern cutter, one per opening).
struct GuardSphere {
    double centre[3];
    double radius;
};

// Negative inside the features; called from several threads at once.
using ScalarField = std::function<double(const double point[3])>;

// Runs body(i) for i in [0, items): on the calling thread with fewer than 2 threads or
// fewer than 8192 items, otherwise in chunks of ceil(items / threads), the first on the
// calling thread and one new thread for each other. Every chunk reads the cancel flag at
// every 4096th index and stops when it is set. Returns false when it was.
bool parallelForChunks(std::size_t items, int threads, const std::atomic<bool>* cancel,
                       const std::function<void(std::size_t)>& body);

// Up to levels passes; a pass splits every triangle whose corners' field signs differ,
// whose edge midpoints or centroid show another sign (tested when the triangle is large
// against the corners' values), or, when some feature is smaller than the longest edge,
// that may hide a guard sphere; triangles whose longest edge is at most minEdge are never
// split. Neighbours are split to match, so no edge keeps a dangling midpoint. A pass whose
// result would exceed triangleBudget triangles is not made. The result has double points
// and triangles only (no attributes); null when the surface has no triangle, there is no
// sphere, or cancel was set. The surface is only read.
vtkSmartPointer<vtkPolyData> clipPolyDataByField(vtkPolyData* surface, const std::vector<GuardSphere>& spheres,
                                                 const ScalarField& field, double minEdge, int levels,
                                                 std::int64_t triangleBudget, const std::atomic<bool>* cancel,
                                                 int threads);

} // namespace fendral::mesh::geom
