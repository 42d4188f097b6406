/*
 * Computes point normals for a triangle surface, either from rings of neighbouring triangles or
 * from a lattice in space. The ring normals come first: the neighbourhood version takes them as
 * input and falls back on them point by point. It spreads the triangles' area normals onto a
 * LatticeAverage, whose cells are filled in parallel shard by shard, and then reads the finished
 * lattice at each point. Both normal functions answer a set cancel flag with an empty vector, so a
 * caller must check for that before indexing the result.
 */
#include "geometry/surface/NeighbourhoodNormals.h"

#include "mesh/repair/ParallelPasses.h"

#include <vtkSMPTools.h>

#include <algorithm>

namespace fendral::geometry::surface {

namespace {

// Cosine below which a point's ring normal and its neighbourhood's face opposite ways (a fold).
constexpr double kFoldFacing = -0.5;
// Points between two looks at the cancel flag, so that the atomic load is not paid for each point.
// The test uses the point's own index, so a block without a multiple of 8192 runs through without
// looking.
constexpr std::size_t kNormalsCancelStride = 8192;

bool normalsCancelledAt(std::size_t i, const std::atomic<bool>* cancel)
{
    return cancel && i % kNormalsCancelStride == 0 && cancel->load();
}

// Each pass carries a normal one ring further, so after three passes a point draws on normals up
// to three rings away.
constexpr int kNormalSmoothingPasses = 3;

} // namespace

void LatticeAverage::addAll(std::uint64_t group, const std::vector<core::Vec3>& at,
                            const std::vector<core::Vec3>& values)
{
    // One shard of cells per thread: each goes through every value in order and sums only
    // into its own cells, passing over the values whose two columns of cells are not its own.
    const int threads = std::max(1, vtkSMPTools::GetEstimatedNumberOfThreads());
    // The shard count is also the divisor in shardIndex, so it has to be fixed before the blocks
    // below start. Assigning fresh tables drops whatever the lattice held before.
    shards_.assign(static_cast<std::size_t>(threads), Cells{});
    mesh::forBlocks(0, threads, 1, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType shard = first; shard < last; ++shard) {
            const auto own = static_cast<std::size_t>(shard);
            Cells& cells = shards_[own];
            // Room for the cells of its share: a triangle of a scan reaches about two cells of
            // its own (the table grown as it filled took a quarter of the pass).
            cells.reserve(2 * at.size() / static_cast<std::size_t>(threads));
            for (std::size_t k = 0; k < at.size(); ++k) {
                double fraction = 0.0;
                // A value's eight corners lie in two columns only, this one and the next, so its x
                // coordinate alone tells whether the shard is concerned. With 4 shards, a value in
                // column 6 is summed by shards 2 and 3 and skipped by the others. The 20-bit mask
                // has to match the one in forEachCorner, or corners would be missed.
                const std::uint64_t column = cellAlong(at[k], 0, fraction) & 0xFFFFF;
                if (shardIndex(column) != own && shardIndex((column + 1) & 0xFFFFF) != own) {
                    continue;
                }
                forEachCorner(group, at[k], [&](std::uint64_t key, double w, std::uint64_t cornerColumn) {
                    if (shardIndex(cornerColumn) == own) {
                        core::Vec3& cell = cells[key];
                        cell = cell + values[k] * w;
                    }
                });
            }
        }
    });
}

core::Vec3 lowestCorner(const std::vector<core::Vec3>& points)
{
    // Starts from a real point: starting from the origin would give a corner that is too low when
    // the points all have positive coordinates.
    core::Vec3 lowest = points.empty() ? core::Vec3{0, 0, 0} : points.front();
    for (const core::Vec3& p : points) {
        for (int k = 0; k < 3; ++k) {
            lowest[k] = std::min(lowest[k], p[k]);
        }
    }
    return lowest;
}

std::vector<core::Vec3> normalsOverNeighbourhood(const std::vector<core::Vec3>& points,
                                                 const std::vector<std::array<vtkIdType, 3>>& triangles,
                                                 const std::vector<core::Vec3>& ringNormals, double radius,
                                                 const std::atomic<bool>* cancel)
{
    // Written as a negated comparison so that a NaN radius also gives the ring normals back. Past
    // this check ringNormals must be as long as points, because it is read at the same index.
    if (points.empty() || !(radius > 0.0) || ringNormals.empty()) {
        return ringNormals;
    }
    // A value reaches lattice corners less than one spacing away along each axis, and a read does
    // the same, so together they span two spacings. A radius of 6 gives cells of 3.
    const double spacing = radius / 2.0;
    LatticeAverage lattice(lowestCorner(points), spacing);
    std::vector<core::Vec3> centres(triangles.size());
    std::vector<core::Vec3> areaNormals(triangles.size());
    mesh::forBlocks(0, static_cast<vtkIdType>(triangles.size()), [&](vtkIdType first, vtkIdType last) {
        for (auto k = static_cast<std::size_t>(first); k < static_cast<std::size_t>(last); ++k) {
            const std::array<vtkIdType, 3>& t = triangles[k];
            const core::Vec3& a = points[static_cast<std::size_t>(t[0])];
            const core::Vec3& b = points[static_cast<std::size_t>(t[1])];
            const core::Vec3& c = points[static_cast<std::size_t>(t[2])];
            centres[k] = (a + b + c) * (1.0 / 3.0);
            // Left unnormalised on purpose: its length is twice the triangle's area, so large
            // triangles weigh more and a degenerate one adds nothing.
            areaNormals[k] = core::cross((b - a), (c - a));
        }
    });
    if (cancel && cancel->load()) {
        return {};
    }
    lattice.addAll(0, centres, areaNormals);
    if (cancel && cancel->load()) {
        return {};
    }
    std::vector<core::Vec3> normals = ringNormals;
    // The sums are made of doubled areas, so the cutoff grows with the square of the spacing: at a
    // spacing of 3 it is 0.009. Below it there are too few triangles in reach, or their normals
    // cancel out, and the direction means little.
    const double weakest = 1e-3 * spacing * spacing;
    mesh::forBlocks(0, static_cast<vtkIdType>(points.size()), [&](vtkIdType first, vtkIdType last) {
        for (auto i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(last); ++i) {
            if (normalsCancelledAt(i, cancel)) {
                return;
            }
            const core::Vec3 sum = lattice.at(0, points[i]);
            if (core::length(sum) < weakest) {
                continue;
            }
            const core::Vec3 wide = core::normalized(sum);
            if (core::dot(wide, ringNormals[i]) > kFoldFacing) {
                normals[i] = wide;
            }
        }
    });
    // A block that saw the flag stopped early and left ring normals among wide ones, so the
    // mixture is thrown away here. This relies on the flag staying set once it is set.
    if (cancel && cancel->load()) {
        return {};
    }
    return normals;
}

std::vector<core::Vec3> smoothedVertexNormals(const std::vector<core::Vec3>& points,
                                              const std::vector<std::array<vtkIdType, 3>>& triangles,
                                              const std::atomic<bool>* cancel)
{
    std::vector<core::Vec3> normals(points.size(), core::Vec3{0, 0, 0});
    for (const std::array<vtkIdType, 3>& t : triangles) {
        const core::Vec3& a = points[static_cast<std::size_t>(t[0])];
        const core::Vec3& b = points[static_cast<std::size_t>(t[1])];
        const core::Vec3& c = points[static_cast<std::size_t>(t[2])];
        const core::Vec3 areaNormal = core::cross((b - a), (c - a));
        for (vtkIdType id : t) {
            normals[static_cast<std::size_t>(id)] = normals[static_cast<std::size_t>(id)] + areaNormal;
        }
    }
    for (core::Vec3& n : normals) {
        n = core::normalized(n);
    }
    // Scanner noise tilts single normals; averaging over the neighbouring triangles a few
    // times keeps the inner surface from folding where the outer one is rough.
    for (int pass = 0; pass < kNormalSmoothingPasses; ++pass) {
        if (cancel && cancel->load()) {
            return {};
        }
        // Sums start with the point's own normal and read only the previous pass's normals.
        // Writing into normals directly would make the result depend on the order of the
        // triangles.
        std::vector<core::Vec3> sums = normals;
        for (const std::array<vtkIdType, 3>& t : triangles) {
            core::Vec3 sum{0, 0, 0};
            for (vtkIdType id : t) {
                sum = sum + normals[static_cast<std::size_t>(id)];
            }
            for (vtkIdType id : t) {
                // The triangle's sum includes the point's own normal. An inner point with six
                // triangles thus counts itself seven times and each of its six neighbours twice.
                sums[static_cast<std::size_t>(id)] = sums[static_cast<std::size_t>(id)] + sum;
            }
        }
        for (std::size_t i = 0; i < normals.size(); ++i) {
            const core::Vec3 smoothed = core::normalized(sums[i]);
            // A unit vector gives 1 here. A smaller result, from normals that cancelled out, or a
            // NaN is no direction, so the point keeps its normal from the previous pass.
            if (core::dot(smoothed, smoothed) > 0.5) {
                normals[i] = smoothed;
            }
        }
    }
    return normals;
}

} // namespace fendral::geometry::surface
