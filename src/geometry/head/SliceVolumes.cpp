/*
 * Turns slice heights into sorted boundaries and measures the head volume in the band between each
 * neighbouring pair. computeSliceVolumes takes its heights in the order given, without sorting or
 * merging them, so they should come from sliceVolumeBoundaries.
 */
#include "geometry/head/SliceVolumes.h"

#include "geometry/head/HeadSliceGeometry.h"

#include <vtkPolyData.h>

#include <algorithm>

namespace fendral::geometry::head {

namespace {

constexpr double kSameBoundaryMm = 1e-4;

} // namespace

std::vector<double> sliceVolumeBoundaries(std::vector<double> sliceHeights, std::pair<double, double> zRange)
{
    const auto [zMin, zMax] = zRange;
    sliceHeights.push_back(zMin <= 0.0 && 0.0 <= zMax ? 0.0 : zMin);
    std::sort(sliceHeights.begin(), sliceHeights.end());
    std::vector<double> boundaries;
    for (double height : sliceHeights) {
        // The gap is measured from the last height kept, not the last one seen: of 10, 10.00006
        // and 10.00012 the first and third stay.
        if (boundaries.empty() || height - boundaries.back() >= kSameBoundaryMm)
            boundaries.push_back(height);
    }
    return boundaries;
}

SliceVolumes computeSliceVolumes(vtkSmartPointer<vtkPolyData> mesh, const std::vector<double>& heights,
                                 std::pair<double, double> zRange)
{
    SliceVolumes result;
    result.heights = heights;
    if (heights.size() < 2)
        return result;
    const mesh::TriangleSoup soup = mesh ? mesh::triangleSoupOf(mesh.Get()) : mesh::TriangleSoup{};
    for (size_t i = 0; i + 1 < heights.size(); ++i) {
        const double lo = std::max(zRange.first, heights[i]);
        const double hi = std::min(zRange.second, heights[i + 1]);
        BandVolumes band;
        // A collapsed band still gets its entry, so volumes[i] keeps matching heights[i] and
        // heights[i + 1].
        if (lo < hi && !soup.empty())
            band = bandVolumes(soup, lo, hi, 0.0, 0.0);
        result.volumes.push_back(band.total);
        result.q1.push_back(band.quadrants[0]);
        result.q2.push_back(band.quadrants[1]);
        result.q3.push_back(band.quadrants[2]);
        result.q4.push_back(band.quadrants[3]);
    }
    return result;
}

} // namespace fendral::geometry::head
