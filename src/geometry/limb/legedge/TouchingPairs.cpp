/*
 * Finds points that lie close together in space without being neighbours on the surface. Both
 * finders check their input, build a TouchingGrid over the whole mesh and then ask it for the
 * neighbours of one point after another. The grid reports a close pair from either end, so each
 * finder has its own rule for keeping it once. The grid sorts the points by cell key, which turns
 * a cell lookup into one hash find and a walk over a contiguous range.
 */
#include "geometry/limb/legedge/TouchingPairs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace fendral::geometry::legedge {

namespace {

// Floor rather than a plain cast, which rounds towards zero: with radius 2, -0.5 goes to cell -1
// and 0.5 to cell 0, where a cast would put both in a double-width cell 0.
std::int32_t cellIndex(double coordinate, double radius)
{
    return static_cast<std::int32_t>(std::floor(coordinate / radius));
}

// Different cells may give the same key. That costs extra distance tests but adds no wrong pairs,
// since visitNear measures the real distance of each candidate. The 64-bit parameters let a
// neighbour offset be added to a 32-bit index without overflow.
std::int64_t cellKey(std::int64_t ix, std::int64_t iy, std::int64_t iz)
{
    return (ix * 73856093LL) ^ (iy * 19349663LL) ^ (iz * 83492791LL);
}

struct CellEntry {
    std::int64_t key;
    int point;
};

// The points gridded by cells of the radius, and the pairs of each point with the points of
// its 27 neighbour cells that are within the radius and share no triangle with it.
class TouchingGrid {
public:
    TouchingGrid(const LegEdgeMeshView& mesh, const LegEdgeAdjacency& adjacency, double radius)
        : mesh_(mesh)
        , adjacency_(adjacency)
        , radius_(radius)
    {
        const int n = mesh.pointCount;
        cells_.resize(n);
        entries_.resize(n);
        for (int i = 0; i < n; ++i) {
            const Vec3 p = mesh.point(i);
            cells_[i] = {cellIndex(p[0], radius), cellIndex(p[1], radius), cellIndex(p[2], radius)};
            entries_[i] = {cellKey(cells_[i][0], cells_[i][1], cells_[i][2]), i};
        }
        // Sorting by key makes the points of a cell contiguous; the tie-break on the id fixes
        // their order, which std::sort would otherwise leave open.
        std::sort(entries_.begin(), entries_.end(), [](const CellEntry& a, const CellEntry& b) {
            return a.key != b.key ? a.key < b.key : a.point < b.point;
        });
        table_.reserve(static_cast<std::size_t>(n));
        // Each run of equal keys becomes one range: keys 5, 5, 9 give 5 -> [0, 2) and 9 -> [2, 3).
        for (int k = 0; k < n;) {
            int end = k + 1;
            while (end < n && entries_[end].key == entries_[k].key)
                ++end;
            table_.emplace(entries_[k].key, std::make_pair(k, end));
            k = end;
        }
    }

    // Calls take(j) for every point j near i that shares no triangle with it, in grid order.
    template <typename Take> void visitNear(int i, Take take)
    {
        // The ring starts with i itself, so a point is not paired with itself even when it has no
        // triangles. It is a member reused between calls, so take must not call visitNear on the
        // same grid.
        ring_.clear();
        ring_.push_back(i);
        for (const vtkIdType* t = adjacency_.trianglesBegin(i); t != adjacency_.trianglesEnd(i); ++t) {
            const int* c = mesh_.triangle(*t);
            for (int k = 0; k < 3; ++k) {
                if (mesh_.validPoint(c[k]))
                    ring_.push_back(c[k]);
            }
        }
        // Neighbours usually arrive once per shared triangle; sorting removes the repeats and is
        // required by the binary search below.
        std::sort(ring_.begin(), ring_.end());
        ring_.erase(std::unique(ring_.begin(), ring_.end()), ring_.end());
        const Vec3 p = mesh_.point(i);
        const double radius2 = radius_ * radius_;
        // Two neighbour cells may hash to one key; each key is visited once.
        std::int64_t visited[27];
        int visitedCount = 0;
        // Cells are as wide as the radius, so a point within reach differs by at most one cell
        // index along each axis.
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dz = -1; dz <= 1; ++dz) {
                    const std::int64_t key = cellKey(std::int64_t(cells_[i][0]) + dx, std::int64_t(cells_[i][1]) + dy,
                                                     std::int64_t(cells_[i][2]) + dz);
                    // Without this check, two neighbour cells with one key would report the same
                    // points twice.
                    if (std::find(visited, visited + visitedCount, key) != visited + visitedCount)
                        continue;
                    visited[visitedCount++] = key;
                    const auto found = table_.find(key);
                    if (found == table_.end())
                        continue;
                    for (int e = found->second.first; e < found->second.second; ++e) {
                        const int j = entries_[e].point;
                        const Vec3 d = sub(mesh_.point(j), p);
                        if (dot(d, d) <= radius2 && !std::binary_search(ring_.begin(), ring_.end(), j))
                            take(j);
                    }
                }
            }
        }
    }

private:
    // Held by reference: the mesh view and the adjacency must outlive the grid.
    const LegEdgeMeshView& mesh_;
    const LegEdgeAdjacency& adjacency_;
    double radius_;
    std::vector<std::array<std::int32_t, 3>> cells_;
    std::vector<CellEntry> entries_;
    // Key -> [begin, end) of its points in entries_, in increasing id order.
    std::unordered_map<std::int64_t, std::pair<int, int>> table_;
    std::vector<int> ring_;
};

// The radius is a divisor in cellIndex, and the adjacency is looked up by the mesh's point ids,
// hence the equal counts.
bool searchable(const LegEdgeMeshView& mesh, const LegEdgeAdjacency& adjacency, double radius)
{
    return mesh.usable() && adjacency.ready && radius > 0.0 && adjacency.pointCount() == mesh.pointCount;
}

} // namespace

std::vector<TouchingPair> findTouchingPairs(const LegEdgeMeshView& mesh, const LegEdgeAdjacency& adjacency,
                                            double radius)
{
    std::vector<TouchingPair> pairs;
    if (!searchable(mesh, adjacency, radius))
        return pairs;
    TouchingGrid grid(mesh, adjacency, radius);
    for (int i = 0; i < mesh.pointCount; ++i) {
        grid.visitNear(i, [&](int j) {
            // Points 3 and 8 find each other in both visits; the pair is kept at i = 3 and dropped
            // at i = 8.
            if (j > i)
                pairs.push_back({i, j});
        });
    }
    return pairs;
}

std::vector<TouchingPair> findTouchingPairsAround(const LegEdgeMeshView& mesh, const LegEdgeAdjacency& adjacency,
                                                  double radius, const std::vector<float>& weights)
{
    std::vector<TouchingPair> pairs;
    if (!searchable(mesh, adjacency, radius) || weights.size() != static_cast<std::size_t>(mesh.pointCount))
        return pairs;
    TouchingGrid grid(mesh, adjacency, radius);
    for (int i = 0; i < mesh.pointCount; ++i) {
        if (!(weights[i] > 0.0f))
            continue;
        grid.visitNear(i, [&](int j) {
            // A pair of two weighted points is taken from its smaller one.
            if (!(weights[j] > 0.0f))
                pairs.push_back({std::min(i, j), std::max(i, j)});
            else if (j > i)
                pairs.push_back({i, j});
        });
    }
    return pairs;
}

} // namespace fendral::geometry::legedge
