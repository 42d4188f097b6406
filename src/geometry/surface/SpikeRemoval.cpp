/*
 * Pulls points that stick out of a surface back to the mean of their neighbours, over several
 * passes. The adjacency is built once and holds throughout, since points move but cells do not
 * change. The passes work on a copy of the positions, which is written back to the mesh at the
 * end.
 */
#include "geometry/surface/SpikeRemoval.h"

#include "geometry/surface/MeshAdjacency.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace fendral::geometry::surface {

int removeSpikes(vtkPolyData* mesh, int passes)
{
    if (mesh == nullptr || mesh->GetPoints() == nullptr || mesh->GetNumberOfPoints() <= 3 ||
        mesh->GetNumberOfCells() == 0 || passes <= 0) {
        return 0;
    }
    MeshAdjacency adjacency;
    if (!buildMeshAdjacency(mesh, adjacency)) {
        return 0;
    }
    // Measured once, before the first pass, and kept; only the offset part of the threshold is
    // renewed in each pass.
    const double medianEdge = medianOf(adjacency.edgeLengths);
    if (!(medianEdge > 0.0)) {
        return 0;
    }

    std::vector<double> positions = pointPositions(mesh);
    std::vector<double> offsets;
    std::vector<double> computed;
    std::vector<vtkIdType> moved;
    std::vector<double> targets;
    int total = 0;
    for (int pass = 0; pass < passes; ++pass) {
        umbrellaOffsets(positions, adjacency, offsets, computed);
        if (computed.empty()) {
            break;
        }
        const double threshold = spikeThreshold(medianEdge, medianOf(computed));
        moved.clear();
        targets.clear();
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            const vtkIdType degree = adjacency.neighbourCount(static_cast<vtkIdType>(i));
            // The negated comparison also skips NaN offsets. With a single neighbour the mean
            // would be that neighbour itself, and the point would collapse onto it.
            if (!(offsets[i] > threshold) || degree < 2) {
                continue;
            }
            double mean[3];
            neighbourMean(positions, adjacency, i, mean);
            moved.push_back(static_cast<vtkIdType>(i));
            targets.insert(targets.end(), mean, mean + 3);
        }
        if (moved.empty()) {
            break;
        }
        for (std::size_t m = 0; m < moved.size(); ++m) {
            for (std::size_t axis = 0; axis < 3; ++axis) {
                positions[3 * static_cast<std::size_t>(moved[m]) + axis] = targets[3 * m + axis];
            }
        }
        // Counts moves rather than points: a point flattened in two passes adds 2.
        total += static_cast<int>(moved.size());
    }

    if (total > 0) {
        vtkPoints* points = mesh->GetPoints();
        const vtkIdType n = points->GetNumberOfPoints();
        for (vtkIdType i = 0; i < n; ++i) {
            points->SetPoint(i, &positions[3 * static_cast<std::size_t>(i)]);
        }
        // SetPoint does not mark the points as changed, so without these calls VTK could go on
        // using cached bounds and old pipeline results.
        points->Modified();
        mesh->Modified();
    }
    return total;
}

} // namespace fendral::geometry::surface
