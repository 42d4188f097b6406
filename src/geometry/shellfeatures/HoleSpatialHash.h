#pragma once

// A uniform 3D hash grid of item indices for the ventilation-hole layouts: the placed holes
// (spacing test) and the obstacle points (clearance). A point falls into the cell
// (floor(x/s), floor(y/s), floor(z/s)); a query visits the 27 cells around the query point's
// cell, so it finds every item closer than the cell size s (and some farther ones). Cells
// whose keys coincide share one list, which only adds items to a query's answer.
//
// Inserting costs amortised O(1); a query costs the items of 27 cells. Not thread-safe for
// writes; concurrent queries on an unchanged grid are fine.

#include "core/geometry/Vec3.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace fendral::geometry::shellfeatures {

class HoleSpatialHash {
public:
    // cellSize below 1e-6 (or not a number) is raised to 1e-6.
    explicit HoleSpatialHash(double cellSize);

    double cellSize() const { return cellSize_; }

    void insert(const core::Vec3& point, std::size_t index);

    // Calls visit(index) for every item listed in the 27 cells around point.
    template <typename Visit> void forEachNear(const core::Vec3& point, Visit&& visit) const
    {
        const std::int64_t ix = cellIndex(point[0]);
        const std::int64_t iy = cellIndex(point[1]);
        const std::int64_t iz = cellIndex(point[2]);
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    const auto found = cells_.find(cellKey(ix + dx, iy + dy, iz + dz));
                    if (found == cells_.end()) {
                        continue;
                    }
                    for (const std::size_t index : found->second) {
                        visit(index);
                    }
                }
            }
        }
    }

    // The cell index of one coordinate: floor(coordinate / cell size) as a 32-bit integer;
    // values outside that range (and not-a-number) become -2147483648.
    std::int64_t cellIndex(double coordinate) const;

    static std::int64_t cellKey(std::int64_t ix, std::int64_t iy, std::int64_t iz);

private:
    double cellSize_;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> cells_;
};

} // namespace fendral::geometry::shellfeatures
