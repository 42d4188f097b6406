#pragma once

#include "mesh/repair/RepairResult.h"

class vtkDataSet;

namespace fendral::mesh {

// The sampling grid of the voxel rebuild for a bounding box: 256 voxels along the
// longest side plus a margin of 5 % of it on every side.
struct VoxelGridPlan {
    int dimensions[3] = {0, 0, 0};
    double modelBounds[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    double voxelSize = 0.0;
    // Largest distance sampled, as a fraction of the model bounds' diagonal (at most 1).
    double maximumDistanceFraction = 0.0;
};

// False when the longest side is not positive.
bool planVoxelGrid(const double bounds[6], VoxelGridPlan& plan);

// A new closed surface rebuilt from a distance field sampled on the planned grid: the
// half-voxel offset surface, its largest component, with consistent outward normals.
// Cost: a fixed grid of up to 282 x 282 x 282 samples whatever the input size; expect
// seconds. The input is only read; a null or empty input, a flat bounding box or an empty
// surface fails with its key and builds nothing.
RepairResult rebuildByVoxelization(vtkDataSet* dataSet);

} // namespace fendral::mesh
