#pragma once

#include <array>
#include <cstdint>
#include <vector>

// A uniform voxel grid over a triangle soup that answers "which triangle does this segment
// cross first": the segment walks the voxels in order (3D DDA) and stops at the first voxel
// whose triangles hold a crossing no farther than the voxel's far side. Building costs
// O(n) in the triangles (each listed in the voxels its bounding box overlaps); a query costs
// about the triangles of the voxels the segment crosses up to its first hit. Queries are
// read-only and may run on several threads at once.

namespace fendral::mesh {

class TriangleHitGrid {
public:
    using Point = std::array<double, 3>;
    using Triangle = std::array<std::int64_t, 3>; // point indices; a negative one marks "not a triangle"

    TriangleHitGrid(const std::vector<Point>& points, const std::vector<Triangle>& triangles);

    // Index of the triangle the segment from `from` to `to` crosses nearest to `from` (the
    // lower index on a tie), or -1. Crossings within `tolerance` of a triangle's edges count.
    // hitParameter (may be null) hears where on the segment it is crossed: 0 at `from`, 1 at `to`.
    std::int64_t firstHit(const Point& from, const Point& to, double tolerance, double* hitParameter = nullptr) const;

private:
    bool crossing(std::int64_t triangle, const Point& from, const Point& direction, double tolerance, double& t) const;

    const std::vector<Point>& points_;
    const std::vector<Triangle>& triangles_;
    Point origin_{};
    double voxel_ = 1.0;
    std::array<int, 3> dims_{1, 1, 1};
    std::vector<std::int64_t> firstEntry_; // per voxel, into entries_; one more than voxels
    std::vector<std::int64_t> entries_;
};

} // namespace fendral::mesh
