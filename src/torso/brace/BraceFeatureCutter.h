#pragma once

#include "torso/design/BraceFeatureLayout.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::scoliosis {

// Cuts the ventilation holes and strap slots of a layout out of the brace surface before its
// wall is built, so every opening goes through the whole wall. The surface is refined near the
// features first (so a coarse scan still gets round holes), then clipped along the zero level
// of the features' distance field. Pure; the input is only read. Cost: one hash-grid lookup of
// 27 cells per point, plus the refinement near the features (at most 6 passes, 8M triangles).

using fendral::scoliosis::BraceFeature;
using fendral::scoliosis::BraceFeatureLayout;

// Signed distance of a point from a feature's cutting body (negative inside): a circle (kind 0),
// a regular hexagon with one corner along up (1) or a stadium along up (2), reaching the
// larger of its half sizes and 4 mm to either side of the surface.
double featureDistance(const BraceFeature& feature, const double point[3]);

// The features entered by the grid cell of their centres, for the nearest-feature field.
class FeatureGrid {
public:
    explicit FeatureGrid(const std::vector<BraceFeature>& features);

    // The smallest feature distance over the features of the point's cell and its 26
    // neighbours, never above the cell size.
    double field(const double point[3]) const;
    double cellSize() const { return cell_; }

    // 64-bit, so cell indices of any size never wrap into another cell's key.
    static std::uint64_t cellKey(std::int64_t ix, std::int64_t iy, std::int64_t iz);

private:
    const std::vector<BraceFeature>& features_;
    double cell_ = 0.001;
    std::unordered_map<std::uint64_t, std::vector<int>> cells_;
};

// The reach of a feature: its half diagonal plus its larger half size.
double featureReach(const BraceFeature& feature);

struct BraceFeatureCutter {
    // An empty polydata for a null surface, a copy when the layout has no feature, null once
    // cancel (may be null) is set.
    static vtkSmartPointer<vtkPolyData> cut(vtkPolyData* surface, const BraceFeatureLayout& layout,
                                            const std::atomic<bool>* cancel);
};

} // namespace fendral::geometry::scoliosis
