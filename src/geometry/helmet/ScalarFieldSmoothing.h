#pragma once

// Diffusion of a per-point scalar over a surface's cell neighbourhoods, sized by a smoothing
// width in millimetres: N = ceil((sigma / mean edge)^2 / lambda) explicit Laplacian steps,
// capped. Neighbour lists are built once in compressed form; each step reads the previous
// step's buffer only, so the result does not depend on the thread count.

#include <cstdint>

class vtkFloatArray;
class vtkPolyData;

namespace fendral::tools::helmet::geom {

struct ScalarFieldSmoothParams {
    double sigmaMm = 8.0;
    double lambda = 0.8;
    std::int32_t maxIterations = 512;
};

// All false or 0 when the input is rejected.
struct ScalarFieldSmoothReport {
    bool valid = false;
    std::int32_t iterations = 0;
    double meanEdgeLengthMm = 0.0;
    bool iterationsCapped = false;
};

// Smooths `field` (one component, one tuple per mesh point) in place. Rejected, with the field
// untouched, when either is null or the shapes differ; a mesh whose cells give no point a
// neighbour leaves the field untouched too. Builds the mesh's cells. The steps run as
// vtkSMPTools parallel loops; cost O(iterations x neighbour entries).
ScalarFieldSmoothReport smoothPointScalarField(vtkPolyData* mesh, vtkFloatArray* field,
                                               const ScalarFieldSmoothParams& params);

} // namespace fendral::tools::helmet::geom
