#pragma once

#include "core/geometry/Vec3.h"
#include "geometry/shellfeatures/UnwrapLayoutFinish.h"

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

class vtkPolyData;

// Unrolls an open triangulated surface onto the plane keeping edge lengths as far as it can:
// a Tutte embedding (outer border on a circle, holes closed by temporary fans) as the start,
// then as-rigid-as-possible iterations with one pinned vertex and a free border, then the
// scale, distortion and orientation stage of UnwrapLayoutFinish.h.
// Each sparse system is factorised once (simplicial LDL^T, approximate minimum degree
// ordering); an iteration costs one right-hand side and one pair of triangular solves.
// Stateless; meant for a worker thread; reads the cancel flag between stages.

namespace fendral::geometry::shellfeatures {

// Translation keys of the failures.
inline constexpr const char* kFlattenEmptyKey = "hsd_flatten_err_empty";
inline constexpr const char* kFlattenClosedKey = "hsd_flatten_err_closed";
inline constexpr const char* kFlattenSolverKey = "hsd_flatten_err_solver";
inline constexpr const char* kFlattenCancelledKey = "hsd_flatten_err_cancelled";

inline constexpr int kUnwrapMaxIterations = 400;

struct UnwrapResult {
    bool ok = false;
    std::vector<FlatPoint> points; // per compact vertex (order of first use by a triangle), mm
    std::vector<int> outerLoop; // the longest border loop (3D length), in traversal order
    std::vector<std::vector<int>> holeLoops; // the other border loops
    double meanDistortionPercent = 0.0;
    double peakDistortionPercent = 0.0;
    std::string statusKey; // empty on success
};

// How far an unwrap has come, 0..1: called on the unwrapping thread after the starting layout
// and after every iteration.
using UnwrapProgress = std::function<void(double fraction)>;

// `iterations` is clamped to 1..kUnwrapMaxIterations; `cancel` may be null and is read
// after the starting layout, after the iteration matrix is factorised and before every
// iteration. On failure only ok (false) and statusKey are set. The input is not changed.
UnwrapResult unwrapSurface(vtkPolyData* surface, int iterations, const std::atomic<bool>* cancel,
                           const UnwrapProgress& progress = {});

// Closed border loops of a triangle list: boundary half-edges (their undirected edge used
// by one triangle) chained from start to end vertex, loops of fewer than three vertices
// dropped, loops in the order they were started.
std::vector<std::vector<int>> findBoundaryLoops(const std::vector<MeshTriangle>& triangles);

// 3D length of a closed loop, last vertex joined to the first.
double loopLength(const std::vector<int>& loop, const std::vector<core::Vec3>& vertices);

// A triangle in its own plane (corner 0 at the origin, corner 1 on +x) with the cotangent
// weights of its edges 0 (corners 0-1), 1 (1-2) and 2 (2-0).
struct TriangleFrame {
    std::array<FlatPoint, 3> corners{};
    std::array<double, 3> weights{};
};

// With clampWeights every weight is at least 1e-6; a degenerate triangle (zero first edge)
// gives an all-zero frame, a zero-area one weights of 1e-6.
TriangleFrame makeTriangleFrame(const core::Vec3& p0, const core::Vec3& p1, const core::Vec3& p2, bool clampWeights);

} // namespace fendral::geometry::shellfeatures
