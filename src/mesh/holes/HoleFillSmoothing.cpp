/*
 * Relaxes the flagged points of a patch in memory, then writes them back to the point array. The
 * edge graph and the list of movable points are built once, so the topology and the flags must
 * stay fixed during the run. Each iteration first computes every new position from the old ones,
 * then stores them all.
 */
#include "mesh/holes/HoleFillSmoothing.h"

#include "mesh/geom/PointAdjacency.h"
#include "mesh/holes/HoleFillPatch.h"

#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>

#include <array>
#include <vector>

namespace fendral::mesh {

void smoothHoleFillInterior(vtkPolyData* polyData, int iterations, double factor,
                            const std::function<void(int, int)>& progress)
{
    if (!polyData || !polyData->GetPoints()) {
        return;
    }
    // The cast gives null both for a missing array and for one that does not hold doubles, so
    // either leaves the points untouched.
    auto* flags = vtkDoubleArray::SafeDownCast(polyData->GetPointData()->GetArray(kHoleFillInteriorArray));
    if (!flags) {
        return;
    }
    vtkPoints* points = polyData->GetPoints();
    const vtkIdType pointCount = points->GetNumberOfPoints();

    // Each neighbour weighs as many times as cells use its edge with the point.
    const PointAdjacency graph = buildPointAdjacency(polyData, AdjacencyCells::EveryCell);

    std::vector<vtkIdType> moving;
    // The second bound keeps a flag array shorter than the point list from being read past its
    // end. A point without neighbours is left out because its weight would stay zero and divide
    // the mean below.
    for (vtkIdType id = 0; id < pointCount && id < flags->GetNumberOfTuples(); ++id) {
        if (flags->GetValue(id) > 0.5 && graph.degree(id) > 0) {
            moving.push_back(id);
        }
    }

    // The positions are read once and kept here between iterations; each iteration's moved
    // points are rounded as the point array would store them, so the result is the one that
    // writing them back every iteration would give.
    const bool storedAsDouble = vtkDoubleArray::FastDownCast(points->GetData()) != nullptr;
    const bool storedAsFloat = vtkFloatArray::FastDownCast(points->GetData()) != nullptr;
    std::vector<std::array<double, 3>> positions(static_cast<std::size_t>(pointCount));
    for (vtkIdType id = 0; id < pointCount; ++id) {
        points->GetPoint(id, positions[static_cast<std::size_t>(id)].data());
    }
    std::vector<std::array<double, 3>> moved(moving.size());
    for (int iteration = 1; iteration <= iterations; ++iteration) {
        for (std::size_t m = 0; m < moving.size(); ++m) {
            const auto row = static_cast<std::size_t>(moving[m]);
            std::array<double, 3> mean{0.0, 0.0, 0.0};
            double weight = 0.0;
            // Two consecutive offsets bound the point's slice, and the same k indexes both its
            // neighbours and their use counts.
            for (auto k = static_cast<std::size_t>(graph.offsets[row]);
                 k < static_cast<std::size_t>(graph.offsets[row + 1]); ++k) {
                const double uses = graph.edgeUses[k];
                for (int axis = 0; axis < 3; ++axis) {
                    mean[axis] += uses * positions[static_cast<std::size_t>(graph.neighbours[k])][axis];
                }
                weight += uses;
            }
            const auto& p = positions[row];
            // On one axis, with p at 3 and neighbours at 0 (two uses) and 3 (one use), the mean is
            // 3 / 3 = 1; factor 0.5 moves the point to 2.
            for (int axis = 0; axis < 3; ++axis) {
                mean[axis] /= weight;
                moved[m][axis] = p[axis] + factor * (mean[axis] - p[axis]);
            }
        }
        // Storing waits for the loop above to finish, otherwise later points would average
        // neighbours already moved in this iteration.
        for (std::size_t m = 0; m < moving.size(); ++m) {
            auto& stored = positions[static_cast<std::size_t>(moving[m])];
            if (storedAsDouble) {
                stored = moved[m];
            } else if (storedAsFloat) {
                for (int axis = 0; axis < 3; ++axis) {
                    stored[axis] = static_cast<float>(moved[m][axis]);
                }
            } else {
                // For other storage types the array itself does the rounding, by a write and a
                // read back.
                points->SetPoint(moving[m], moved[m].data());
                points->GetPoint(moving[m], stored.data());
            }
        }
        if (progress) {
            progress(iteration, iterations);
        }
    }
    for (vtkIdType id : moving) {
        points->SetPoint(id, positions[static_cast<std::size_t>(id)].data());
    }
    // SetPoint does not update the modification time, so VTK has to be told here.
    points->Modified();
}

} // namespace fendral::mesh
