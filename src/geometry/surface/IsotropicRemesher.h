#pragma once

#include "core/Result.h"
#include "geometry/surface/LongestEdgeRefinement.h"

#include <vtkSmartPointer.h>

#include <cstdint>

class vtkPolyData;

// Uniform remeshing of a triangle surface toward one target edge length (mm): cycles of
// split, collapse, Delaunay-gated flip, tangential relaxation and projection back onto the
// input surface. Boundary, non-manifold and inconsistently oriented edges lock their
// vertices; vertex colours (unsigned-char RGB/RGBA point arrays) are carried over.

namespace fendral::geometry::surface {

struct RemeshOptions {
    int iterations = 2; // cycles requested; large meshes run fewer (see below)
    // 0 or less: automatic, triangles of the input's average size (reported as its mean edge
    // length), so about as many as it has (see isotropicRemesh).
    double targetEdgeLength = 0.0;
    // Asked between the passes of every cycle, inside each pass and between the stages that
    // read the input and hand back the result (its cancelled also from
    // the parallel passes' threads, so it must be safe to call from any thread, as reading an
    // atomic flag is); a stop returns the cancelled key and nothing.
    GeometryJobControl control;
};

struct RemeshStats {
    double targetEdgeLength = 0.0;
    std::int64_t inputPoints = 0;
    std::int64_t inputCells = 0;
    std::int64_t outputPoints = 0;
    std::int64_t outputCells = 0;
    int cyclesRequested = 0; // RemeshOptions::iterations as given
    int cyclesRun = 0; // fewer than requested when the surface's size capped them
};

// Translation keys of the refusals.
inline constexpr const char* kRemeshNoCellsKey = "sys_remesh_no_cells";
inline constexpr const char* kRemeshNoTrianglesKey = "sys_remesh_no_triangles";
inline constexpr const char* kRemeshAlreadyUniformKey = "sys_remesh_already_uniform";
inline constexpr const char* kRemeshZeroEdgesKey = "sys_remesh_zero_edges";
inline constexpr const char* kRemeshResultEmptyKey = "sys_remesh_result_empty";
inline constexpr const char* kRemeshCancelledKey = "sys_remesh_cancelled";

// A new polydata, or null with the key of the refusal.
using RemeshResult = core::Result<vtkSmartPointer<vtkPolyData>>;

// Refuses a null input or one without cells, one without usable triangles (none left after
// triangulation, none with three distinct points, or more points than the remesher indexes),
// one whose edges all have zero length and an empty result; with an automatic target it also
// refuses an input whose edge lengths are already uniform (stats then hold its counts and mean
// edge). On a refusal nothing is returned and the input's points and cells are unchanged,
// as they are on success (its cell lookup may be built).
// With the automatic target the result keeps the input's triangle count within about 2 %: the
// split and collapse lengths follow from the surface's area over that count, and after the
// cycles the longest edges are split or the shortest collapsed, as many as the count is off.
// Cycles run: 1 above 1,000,000 triangles, at most 1 above 200,000, at most 2 above 80,000;
// stats says how many were asked for and how many ran, so a cap is never silent.
// Each cycle costs O(n log n) in the triangle count; splits stop at max(4,000,000,
// 8 x input triangles) triangles. Meant for a worker thread, on an input no other thread
// uses meanwhile; runs its parallel parts with vtkSMPTools and, when that has more than one
// thread, builds the input's distance tree on a thread of its own beside the first passes.
// The result does not depend on the thread count.
RemeshResult isotropicRemesh(const RemeshOptions& options, vtkPolyData* input, RemeshStats* stats = nullptr);

} // namespace fendral::geometry::surface
