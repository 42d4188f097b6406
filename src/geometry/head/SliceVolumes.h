#pragma once

#include <vtkSmartPointer.h>

#include <utility>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::head {

// The head volume between consecutive boundary heights, whole and in the quadrants around
// the vertical axis through the origin: q1 x >= 0, y >= 0 (anterior-right), q2 x <= 0,
// y >= 0, q3 x <= 0, y <= 0, q4 x >= 0, y <= 0. One entry per interval (mm³).
struct SliceVolumes {
    std::vector<double> heights;
    std::vector<double> volumes;
    std::vector<double> q1;
    std::vector<double> q2;
    std::vector<double> q3;
    std::vector<double> q4;
};

// The table's boundaries: the slice heights plus the base (0 when the mesh's z range holds
// 0, else its bottom), ascending, a height less than 1e-4 mm above the last one kept
// counting as the same boundary.
std::vector<double> sliceVolumeBoundaries(std::vector<double> sliceHeights, std::pair<double, double> zRange);

// Each interval clamped to the z range; one that collapses gets 0 everywhere. Pure; costs a
// band cut of the mesh per interval. Any thread, on a mesh no other thread changes.
SliceVolumes computeSliceVolumes(vtkSmartPointer<vtkPolyData> mesh, const std::vector<double>& heights,
                                 std::pair<double, double> zRange);

} // namespace fendral::geometry::head
