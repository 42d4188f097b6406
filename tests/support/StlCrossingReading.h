#pragma once

// The tests' own count of crossing triangles in a written STL file, independent of the
// program's self-intersection test: two triangles that share no corner position cross when an
// edge of one passes through the inside of the other. Candidates come from a uniform grid of
// cells about twice the mean edge long. Touching at a corner or along an edge, and coplanar
// overlaps, are not counted. The pairs are tested on all cores. Header-only; any thread.

#include "support/StlSolidReading.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <unordered_map>
#include <vector>

namespace fendral::test {

inline std::int64_t countStlCrossings(const std::string& path)
{
    using stl_reading::Corner;
    using V = std::array<double, 3>;
    std::ifstream file(path, std::ios::binary);
    const std::string bytes = stl_reading::wholeFile(file);
    bool ok = false;
    const std::vector<std::array<Corner, 3>> soup = stl_reading::parseStl(bytes, ok);
    if (!ok || soup.empty())
        return -1;
    std::map<Corner, std::int64_t> ids;
    std::vector<std::array<std::int64_t, 3>> corners(soup.size());
    std::vector<std::array<V, 3>> tris(soup.size());
    double edgeSum = 0.0;
    V low{1e300, 1e300, 1e300};
    for (std::size_t t = 0; t < soup.size(); ++t) {
        for (std::size_t c = 0; c < 3; ++c) {
            corners[t][c] = ids.emplace(soup[t][c], std::int64_t(ids.size())).first->second;
            for (std::size_t a = 0; a < 3; ++a) {
                tris[t][c][a] = soup[t][c][a];
                low[a] = std::min(low[a], tris[t][c][a]);
            }
        }
        for (std::size_t c = 0; c < 3; ++c) {
            const V& p = tris[t][c];
            const V& q = tris[t][(c + 1) % 3];
            edgeSum += std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                 (p[2] - q[2]) * (p[2] - q[2]));
        }
    }
    const double cell = std::max(1e-3, 2.0 * edgeSum / double(3 * soup.size()));
    const auto cellOf = [&](double x, std::size_t a) { return std::int64_t(std::floor((x - low[a]) / cell)); };
    const auto key = [](std::int64_t i, std::int64_t j, std::int64_t k) {
        return (i * 73856093) ^ (j * 19349663) ^ (k * 83492791);
    };
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> grid;
    std::vector<std::array<std::int64_t, 6>> ranges(soup.size());
    for (std::size_t t = 0; t < soup.size(); ++t) {
        for (std::size_t a = 0; a < 3; ++a) {
            const double lo = std::min({tris[t][0][a], tris[t][1][a], tris[t][2][a]});
            const double hi = std::max({tris[t][0][a], tris[t][1][a], tris[t][2][a]});
            ranges[t][a] = cellOf(lo, a);
            ranges[t][a + 3] = cellOf(hi, a);
        }
        const auto& r = ranges[t];
        for (std::int64_t i = r[0]; i <= r[3]; ++i)
            for (std::int64_t j = r[1]; j <= r[4]; ++j)
                for (std::int64_t k = r[2]; k <= r[5]; ++k)
                    grid[key(i, j, k)].push_back(std::uint32_t(t));
    }

    const auto sub = [](const V& a, const V& b) { return V{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    const auto cross = [](const V& a, const V& b) {
        return V{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const auto dot = [](const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    // The segment from p to q passes through the inside of the triangle.
    const auto pierces = [&](const V& p, const V& q, const std::array<V, 3>& tri) {
        constexpr double eps = 1e-9;
        const V d = sub(q, p);
        const V e1 = sub(tri[1], tri[0]);
        const V e2 = sub(tri[2], tri[0]);
        const V h = cross(d, e2);
        const double det = dot(e1, h);
        if (std::abs(det) < 1e-14)
            return false;
        const V s = sub(p, tri[0]);
        const double u = dot(s, h) / det;
        if (u <= eps || u >= 1.0 - eps)
            return false;
        const V w = cross(s, e1);
        const double v = dot(d, w) / det;
        if (v <= eps || u + v >= 1.0 - eps)
            return false;
        const double along = dot(e2, w) / det;
        return along > eps && along < 1.0 - eps;
    };
    // Triangles whose boxes are apart share no point, so no edge of one can pass through the
    // other: most pairs from a grid cell end there.
    const auto boxesApart = [&](std::size_t a, std::size_t b) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const double aLow = std::min({tris[a][0][axis], tris[a][1][axis], tris[a][2][axis]});
            const double aHigh = std::max({tris[a][0][axis], tris[a][1][axis], tris[a][2][axis]});
            const double bLow = std::min({tris[b][0][axis], tris[b][1][axis], tris[b][2][axis]});
            const double bHigh = std::max({tris[b][0][axis], tris[b][1][axis], tris[b][2][axis]});
            if (aHigh < bLow || bHigh < aLow)
                return true;
        }
        return false;
    };
    // A triangle whose corners all lie clearly on one side of the other's plane has no edge
    // through it, nor can an edge of the other pass through its inside.
    const auto oneSide = [&](std::size_t of, std::size_t plane) {
        const V n = cross(sub(tris[plane][1], tris[plane][0]), sub(tris[plane][2], tris[plane][0]));
        const double length = std::sqrt(dot(n, n));
        if (!(length > 0.0))
            return false;
        const double margin = 1e-9 * length;
        int above = 0;
        int below = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const double side = dot(n, sub(tris[of][c], tris[plane][0]));
            above += side > margin;
            below += side < -margin;
        }
        return above == 3 || below == 3;
    };
    const auto crosses = [&](std::size_t a, std::size_t b) {
        if (boxesApart(a, b) || oneSide(a, b) || oneSide(b, a))
            return false;
        for (std::size_t c = 0; c < 3; ++c) {
            if (pierces(tris[a][c], tris[a][(c + 1) % 3], tris[b]) ||
                pierces(tris[b][c], tris[b][(c + 1) % 3], tris[a]))
                return true;
        }
        return false;
    };

    // Each pair is counted from its lower triangle, so the triangles are split among threads
    // in blocks, each thread with a record of its own of the pairs it has looked at.
    const auto countFrom = [&](std::size_t t, std::vector<std::uint32_t>& seen) {
        std::int64_t found = 0;
        const auto& r = ranges[t];
        for (std::int64_t i = r[0]; i <= r[3]; ++i)
            for (std::int64_t j = r[1]; j <= r[4]; ++j)
                for (std::int64_t k = r[2]; k <= r[5]; ++k) {
                    const auto inCell = grid.find(key(i, j, k));
                    if (inCell == grid.end())
                        continue;
                    for (const std::uint32_t other : inCell->second) {
                        if (other <= t || seen[other] == std::uint32_t(t))
                            continue;
                        seen[other] = std::uint32_t(t);
                        bool sharesCorner = false;
                        for (const std::int64_t x : corners[t])
                            for (const std::int64_t y : corners[other])
                                sharesCorner = sharesCorner || x == y;
                        if (!sharesCorner && crosses(t, other))
                            ++found;
                    }
                }
        return found;
    };
    constexpr std::size_t block = 4096;
    const std::size_t blocks = (soup.size() + block - 1) / block;
    std::atomic<std::size_t> nextBlock{0};
    const auto work = [&](std::int64_t* total) {
        std::vector<std::uint32_t> seen(soup.size(), std::uint32_t(-1));
        for (std::size_t b = nextBlock++; b < blocks; b = nextBlock++)
            for (std::size_t t = b * block; t < std::min(soup.size(), (b + 1) * block); ++t)
                *total += countFrom(t, seen);
    };
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::int64_t> totals(threads, 0);
    std::vector<std::thread> helpers;
    for (std::size_t h = 1; h < threads; ++h)
        helpers.emplace_back(work, &totals[h]);
    work(&totals[0]);
    for (std::thread& helper : helpers)
        helper.join();
    std::int64_t pairs = 0;
    for (const std::int64_t total : totals)
        pairs += total;
    return pairs;
}

} // namespace fendral::test
