/*
 * Turns a mesh into a point graph with rim flags and edge lengths, then measures how far points
 * stand off from their neighbours. buildMeshAdjacency comes first, since the offset and mean
 * functions read its graph and flags; they also need a position array from the same mesh, as point
 * ids index both without a range check. The offsets it collects and the edge lengths can each be
 * reduced by medianOf, and the two medians are what spikeThreshold takes. Nothing is kept between
 * calls: results live in the caller's containers.
 */
#include "geometry/surface/MeshAdjacency.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace fendral::geometry::surface {

namespace {

double distance(const std::vector<double>& positions, vtkIdType a, vtkIdType b)
{
    const double* p = &positions[3 * static_cast<std::size_t>(a)];
    const double* q = &positions[3 * static_cast<std::size_t>(b)];
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

} // namespace

std::vector<double> pointPositions(vtkPolyData* mesh)
{
    std::vector<double> positions;
    vtkPoints* points = mesh != nullptr ? mesh->GetPoints() : nullptr;
    if (points == nullptr) {
        return positions;
    }
    const vtkIdType n = points->GetNumberOfPoints();
    positions.resize(3 * static_cast<std::size_t>(n));
    for (vtkIdType i = 0; i < n; ++i) {
        points->GetPoint(i, &positions[3 * static_cast<std::size_t>(i)]);
    }
    return positions;
}

bool buildMeshAdjacency(vtkPolyData* mesh, MeshAdjacency& adjacency)
{
    // Lengths are appended below, so a reused object must be emptied first or it would keep edges
    // of the previous mesh.
    adjacency = MeshAdjacency{};
    const vtkIdType n = mesh != nullptr ? mesh->GetNumberOfPoints() : 0;
    if (n <= 0) {
        return false;
    }
    adjacency.graph = mesh::buildPointAdjacency(mesh, mesh::AdjacencyCells::EveryCell);
    const mesh::PointAdjacency& graph = adjacency.graph;
    const std::vector<double> positions = pointPositions(mesh);
    const auto count = static_cast<std::size_t>(n);
    adjacency.boundary.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        for (auto k = static_cast<std::size_t>(graph.offsets[i]); k < static_cast<std::size_t>(graph.offsets[i + 1]);
             ++k) {
            const vtkIdType j = graph.neighbours[k];
            if (graph.edgeUses[k] == 1) {
                adjacency.boundary[i] = 1;
            }
            // An edge is listed at both of its ends; taking it from the lower id counts it once.
            // Edge 2-5 is measured at point 2 and passed over at point 5.
            if (static_cast<vtkIdType>(i) < j) {
                adjacency.edgeLengths.push_back(distance(positions, static_cast<vtkIdType>(i), j));
            }
        }
    }
    return !adjacency.edgeLengths.empty();
}

void umbrellaOffsets(const std::vector<double>& positions, const MeshAdjacency& adjacency,
                     std::vector<double>& perPoint, std::vector<double>& computed)
{
    const std::size_t count = adjacency.boundary.size();
    perPoint.assign(count, 0.0);
    computed.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const vtkIdType degree = adjacency.neighbourCount(static_cast<vtkIdType>(i));
        if (adjacency.boundary[i] != 0 || degree < 2) {
            continue;
        }
        double mean[3];
        neighbourMean(positions, adjacency, i, mean);
        const double* p = &positions[3 * i];
        const double dx = p[0] - mean[0];
        const double dy = p[1] - mean[1];
        const double dz = p[2] - mean[2];
        perPoint[i] = std::sqrt(dx * dx + dy * dy + dz * dz);
        // This second copy holds no placeholder zeros, which would pull a median down, and can be
        // reordered while perPoint stays indexed by point id.
        computed.push_back(perPoint[i]);
    }
}

double medianOf(std::vector<double>& values)
{
    if (values.empty()) {
        return 0.0;
    }
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1) {
        return upper;
    }
    // After the selection nothing before the middle exceeds it, so the largest value there is the
    // other middle one. For 4, 1, 3, 2 the upper is 3, the lower 2 and the result 2.5.
    const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return 0.5 * (lower + upper);
}

double spikeThreshold(double medianEdgeLength, double medianOffset)
{
    // The edge-length term keeps the threshold above zero on a flat mesh, where the median offset
    // is 0. With a median edge of 2.0, an offset median of 0.05 gives 0.3 and one of 0.2 gives
    // 0.6.
    return std::max(0.15 * medianEdgeLength, 3.0 * medianOffset);
}

void neighbourMean(const std::vector<double>& positions, const MeshAdjacency& adjacency, std::size_t i, double mean[3])
{
    mean[0] = mean[1] = mean[2] = 0.0;
    const vtkIdType degree = adjacency.neighbourCount(static_cast<vtkIdType>(i));
    // A point without neighbours gets the origin as its mean, which avoids dividing by zero;
    // callers must check the degree to tell the two apart.
    if (degree <= 0) {
        return;
    }
    const mesh::PointAdjacency& graph = adjacency.graph;
    for (vtkIdType k = graph.offsets[i]; k < graph.offsets[i + 1]; ++k) {
        const double* q = &positions[3 * static_cast<std::size_t>(graph.neighbours[static_cast<std::size_t>(k)])];
        mean[0] += q[0];
        mean[1] += q[1];
        mean[2] += q[2];
    }
    for (int c = 0; c < 3; ++c) {
        mean[c] /= static_cast<double>(degree);
    }
}

} // namespace fendral::geometry::surface
