/*
 * Condenses a mesh into a roughness ratio and a spike count, from which it decides whether
 * smoothing is worthwhile. Offsets are set against the median edge length, so the verdict does not
 * depend on the units or scale of the scan.
 */
#include "geometry/surface/SmoothingAnalysis.h"

#include "geometry/surface/MeshAdjacency.h"

#include <vtkPolyData.h>

#include <numeric>

namespace fendral::geometry::surface {

SmoothingAnalysis analyzeSmoothingNeed(vtkPolyData* mesh)
{
    SmoothingAnalysis result;
    // The early exits return a result that recommends nothing. Here the point count is still 0 as
    // well; the later exits carry the real one.
    if (mesh == nullptr || mesh->GetPoints() == nullptr || mesh->GetNumberOfPoints() <= 3 ||
        mesh->GetNumberOfCells() == 0) {
        return result;
    }
    result.pointCount = static_cast<std::int32_t>(mesh->GetNumberOfPoints());

    MeshAdjacency adjacency;
    if (!buildMeshAdjacency(mesh, adjacency)) {
        return result;
    }
    const double medianEdge = medianOf(adjacency.edgeLengths);
    if (!(medianEdge > 0.0)) {
        return result;
    }
    std::vector<double> offsets;
    std::vector<double> computed;
    umbrellaOffsets(pointPositions(mesh), adjacency, offsets, computed);
    if (computed.empty()) {
        return result;
    }

    const double meanOffset =
        std::accumulate(computed.begin(), computed.end(), 0.0) / static_cast<double>(computed.size());
    result.roughness = meanOffset / medianEdge;
    // The median offset hardly moves when a few points stick out, so spikes do not raise the
    // threshold that is meant to find them.
    const double threshold = spikeThreshold(medianEdge, medianOf(computed));
    for (double offset : computed) {
        if (offset > threshold && offset > 0.0) {
            ++result.spikeCount;
        }
    }
    const double spikeShare = static_cast<double>(result.spikeCount) / static_cast<double>(computed.size());
    // With a median edge of 2 mm, a mean offset of 0.1 mm gives a roughness of 0.05 and is enough
    // by itself.
    result.needsSmoothing = result.roughness > 0.045 || spikeShare > 0.005;
    return result;
}

} // namespace fendral::geometry::surface
