#pragma once

#include <cstdint>

class vtkPolyData;

namespace fendral::geometry::surface {

// Whether a scan is rough enough to recommend smoothing.
struct SmoothingAnalysis {
    bool needsSmoothing = false;
    // Mean umbrella offset divided by the median edge length.
    double roughness = 0.0;
    // Points whose umbrella offset exceeds the spike threshold.
    std::int32_t spikeCount = 0;
    std::int32_t pointCount = 0;
};

// Measures the roughness of a surface from the umbrella offsets of its inner points. Smoothing is
// recommended when the roughness exceeds 0.045 or more than 0.5 % of the measured points are
// spikes. The mesh is only read. Cost: linear in the size of the mesh.
SmoothingAnalysis analyzeSmoothingNeed(vtkPolyData* mesh);

} // namespace fendral::geometry::surface
