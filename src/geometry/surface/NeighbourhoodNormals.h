#pragma once

// Normals averaged over a neighbourhood in space, for surfaces offset by millimetres along
// them (the shell wall, the liner), and the lattice average they are read from.

#include "core/geometry/CellTable.h"
#include "core/geometry/Vec3.h"

#include <vtkType.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace fendral::geometry::surface {

// Vectors spread onto a lattice and read back, both with trilinear weights: what is read at
// a point is a smooth average of what was added within about twice the spacing of it. Each
// group (a boundary loop, say) has a lattice of its own, so groups never mix.
class LatticeAverage {
public:
    LatticeAverage(const core::Vec3& lowest, double spacing)
        : lowest_(lowest)
        , spacing_(spacing)
    { }

    void add(std::uint64_t group, const core::Vec3& at, const core::Vec3& value)
    {
        forEachCorner(group, at, [&](std::uint64_t key, double w, std::uint64_t column) {
            core::Vec3& cell = shards_[shardIndex(column)][key];
            cell = cell + value * w;
        });
    }

    // add(group, at[k], values[k]) for every k in order, the lattice's cells shared out among
    // the pool's threads: each cell sums what reaches it in the same order as one add after
    // another, so what is read back does not depend on the thread count. The lattice must be
    // empty; at and values are as long.
    void addAll(std::uint64_t group, const std::vector<core::Vec3>& at, const std::vector<core::Vec3>& values);

    core::Vec3 at(std::uint64_t group, const core::Vec3& p) const
    {
        core::Vec3 sum{0, 0, 0};
        forEachCorner(group, p, [&](std::uint64_t key, double w, std::uint64_t column) {
            if (const core::Vec3* found = shards_[shardIndex(column)].find(key)) {
                sum = sum + *found * w;
            }
        });
        return sum;
    }

private:
    // The lattice coordinate of p along axis k and its fraction.
    std::uint64_t cellAlong(const core::Vec3& p, int k, double& fraction) const
    {
        const double g = std::max(0.0, (p[k] - lowest_[k]) / spacing_);
        const double f = std::floor(g);
        fraction = g - f;
        return static_cast<std::uint64_t>(f);
    }
    // visit(key, weight, column) for the 8 cells around p, column the cell's x coordinate (as
    // the key holds it), which decides its shard.
    template <typename Visit> void forEachCorner(std::uint64_t group, const core::Vec3& p, Visit visit) const
    {
        std::array<std::uint64_t, 3> base{};
        std::array<double, 3> fraction{};
        for (int k = 0; k < 3; ++k) {
            base[k] = cellAlong(p, k, fraction[k]);
        }
        for (int corner = 0; corner < 8; ++corner) {
            const int d[3] = {corner & 1, (corner >> 1) & 1, (corner >> 2) & 1};
            double w = 1.0;
            std::uint64_t key = group * 0x9E3779B97F4A7C15ull;
            for (int k = 0; k < 3; ++k) {
                w *= d[k] ? fraction[k] : 1.0 - fraction[k];
                key ^= ((base[k] + static_cast<std::uint64_t>(d[k])) & 0xFFFFF) << (20 * k);
            }
            visit(key, w, (base[0] + static_cast<std::uint64_t>(d[0])) & 0xFFFFF);
        }
    }

    // Columns of cells one after another along x are dealt to the shards in turn.
    using Cells = core::CellTable<core::Vec3>;
    std::size_t shardIndex(std::uint64_t column) const
    {
        return shards_.size() == 1 ? 0 : static_cast<std::size_t>(column % shards_.size());
    }

    core::Vec3 lowest_;
    double spacing_;
    std::vector<Cells> shards_ = std::vector<Cells>(1);
};

// Area-weighted point normals along the triangles' winding, averaged a few times over the
// neighbouring triangles: scanner noise tilts single normals. Empty once cancel is set.
std::vector<core::Vec3> smoothedVertexNormals(const std::vector<core::Vec3>& points,
                                              const std::vector<std::array<vtkIdType, 3>>& triangles,
                                              const std::atomic<bool>* cancel);

// The lowest corner of the points' bounding box; the origin for no points.
core::Vec3 lowestCorner(const std::vector<core::Vec3>& points);

// The normals averaged over a neighbourhood of the given radius in space rather than over a
// few rings of triangles: each point reads the area normals of the triangles within about the
// radius, whatever their size. Where the surface is finely cut (the small triangles around a
// vent hole) or rough, a ring average reaches a fraction of a millimetre while the wall is
// millimetres thick, and walls offset along such normals fold into each other; over the
// wall's own width they stay parallel. A point keeps its ring normal where the
// neighbourhood's normal is weak or faces the other way (more than 120 degrees off: the other
// side of a thin fold in the scan lies within reach). A ring normal merely across the
// neighbourhood's (a small flap the seam cut and the scan's noise left turned on its side, in
// the corner where the cut meets an edge) is not a fold: offset along it, the flap's corners
// left their neighbours' walls by 90 degrees and the wall folded through itself there.
// Empty once cancel is set.
std::vector<core::Vec3> normalsOverNeighbourhood(const std::vector<core::Vec3>& points,
                                                 const std::vector<std::array<vtkIdType, 3>>& triangles,
                                                 const std::vector<core::Vec3>& ringNormals, double radius,
                                                 const std::atomic<bool>* cancel);

} // namespace fendral::geometry::surface
