#pragma once

#include <vtkSmartPointer.h>

#include <cstdint>

class vtkPolyData;

// Uniform remeshing of a triangle surface toward one target edge length (mm): cycles of
// split, collapse, Delaunay-gated flip, tangential relaxation and projection back onto the
// input surface. Boundary, non-manifold and inconsistently oriented edges lock their
// vertices; vertex colours (unsigned-char RGB/RGBA point arrays) are carried over.

struct RemeshOptions {
    int iterations = 2;            // cycles requested; large meshes run fewer (see below)
    double targetEdgeLength = 0.0; // 0 or less: the input's mean edge length
};

struct RemeshStats {
    double targetEdgeLength = 0.0;
    std::int64_t inputPoints = 0;
    std::int64_t inputCells = 0;
    std::int64_t outputPoints = 0;
    std::int64_t outputCells = 0;
};

// Returns a new polydata, never null (empty for a null input). The input's points and
// cells are not changed, though its cell lookup may be built. Refusals (no cells, no
// triangles, zero-length edges, empty result) return a deep copy of the input. With an
// automatic target, an input whose edge lengths are already uniform comes back as a copy.
// Cycles run: 1 above 1,000,000 triangles, at most 1 above 200,000, at most 2 above 80,000.
// Each cycle costs O(n log n) in the triangle count; splits stop at max(4,000,000,
// 8 x input triangles) triangles. Meant for a worker thread, on an input no other thread
// uses meanwhile; runs its parallel parts with vtkSMPTools.
vtkSmartPointer<vtkPolyData> isotropicRemesh(const RemeshOptions& options, vtkPolyData* input,
                                             RemeshStats* stats = nullptr);
