/*
 * Finds pairs of mesh points that lie within a radius of each other without sharing a triangle.
 * Points are hashed into cubic cells as wide as the radius and sorted by cell key, so each point
 * is compared with the contents of the 27 cells around it instead of with the whole mesh.
 */
#include "tools/limb/legedge/TouchingPairs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace fendral::tools::legedge {

namespace {

// Floor rather than truncation keeps the cells equally wide across zero: with radius 2, coordinate
// -0.5 falls in cell -1, where truncation would put it in cell 0.
std::int32_t cellIndex(double coordinate, double radius)
{
    return static_cast<std::int32_t>(std::floor(coordinate / radius));
}

// Different cells can give the same key; the distance test in the search rejects far points that
// this brings in.
std::int64_t cellKey(std::int64_t ix, std::int64_t iy, std::int64_t iz)
{
    return (ix * 73856093LL) ^ (iy * 19349663LL) ^ (iz * 83492791LL);
}

struct CellEntry {
    std::int64_t key;
    int point;
};

} // namespace

std::vector<TouchingPair> findTouchingPairs(const LegEdgeMeshView& mesh, const LegEdgeAdjacency& adjacency,
                                            double radius)
{
    std::vector<TouchingPair> pairs;
    // Written as a negation so that a NaN radius is refused as well as zero and negative ones.
    if (!mesh.usable() || !adjacency.ready || !(radius > 0.0) || adjacency.pointCount() != mesh.pointCount)
        return pairs;
    const int n = mesh.pointCount;
    std::vector<std::array<std::int32_t, 3>> cells(n);
    std::vector<CellEntry> entries(n);
    for (int i = 0; i < n; ++i) {
        const Vec3 p = mesh.point(i);
        cells[i] = {cellIndex(p[0], radius), cellIndex(p[1], radius), cellIndex(p[2], radius)};
        entries[i] = {cellKey(cells[i][0], cells[i][1], cells[i][2]), i};
    }
    std::sort(entries.begin(), entries.end(), [](const CellEntry& a, const CellEntry& b) {
        return a.key != b.key ? a.key < b.key : a.point < b.point;
    });
    // Key -> [begin, end) of its points in `entries`, in increasing id order.
    std::unordered_map<std::int64_t, std::pair<int, int>> table;
    table.reserve(static_cast<std::size_t>(n));
    // Each run of equal keys becomes one range: keys 5, 5, 9 give 5 -> [0, 2) and 9 -> [2, 3).
    for (int k = 0; k < n;) {
        int end = k + 1;
        while (end < n && entries[end].key == entries[k].key)
            ++end;
        table.emplace(entries[k].key, std::make_pair(k, end));
        k = end;
    }
    const double radius2 = radius * radius;
    std::vector<int> ring;
    for (int i = 0; i < n; ++i) {
        ring.clear();
        ring.push_back(i);
        for (const int* t = adjacency.trianglesBegin(i); t != adjacency.trianglesEnd(i); ++t) {
            const int* c = mesh.triangle(*t);
            for (int k = 0; k < 3; ++k) {
                if (mesh.validPoint(c[k]))
                    ring.push_back(c[k]);
            }
        }
        // The binary search below needs the ring sorted; neighbouring triangles also repeat their
        // shared points.
        std::sort(ring.begin(), ring.end());
        ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
        const Vec3 p = mesh.point(i);
        // One cell to either side is enough, because points no further apart than the radius
        // differ by at most one cell on an axis.
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dz = -1; dz <= 1; ++dz) {
                    const auto found =
                        table.find(cellKey(std::int64_t(cells[i][0]) + dx, std::int64_t(cells[i][1]) + dy,
                                           std::int64_t(cells[i][2]) + dz));
                    if (found == table.end())
                        continue;
                    for (int e = found->second.first; e < found->second.second; ++e) {
                        const int j = entries[e].point;
                        // Taking only larger ids reports a pair from its lower point, as {i, j}
                        // with i < j.
                        if (j <= i || std::binary_search(ring.begin(), ring.end(), j))
                            continue;
                        const Vec3 d = sub(mesh.point(j), p);
                        if (dot(d, d) <= radius2)
                            pairs.push_back({i, j});
                    }
                }
            }
        }
    }
    return pairs;
}

} // namespace fendral::tools::legedge
