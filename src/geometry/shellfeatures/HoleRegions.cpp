/*
 * Wraps the cell list that the spline loop cut returns for one region in a hash set, so testing
 * whether a cell belongs takes constant time on average.
 */
#include "geometry/shellfeatures/HoleRegions.h"

#include "geometry/crop/SplineLoopCut.h"

#include <vtkPolyData.h>

#include <vector>

namespace fendral::tools::shellfeatures {

std::unordered_set<vtkIdType> regionCellSet(vtkPolyData* mesh, const RegionLoop& loop)
{
    if (!mesh || !loop.outline) {
        return {};
    }
    const std::vector<vtkIdType> cells =
        geometry::crop::SplineLoopCutService::cellsOnSeedSide(mesh, loop.outline, loop.seed.data());
    return std::unordered_set<vtkIdType>(cells.begin(), cells.end());
}

} // namespace fendral::tools::shellfeatures
