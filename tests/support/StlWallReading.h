#pragma once

// The tests' own measure of a written STL file's wall, independent of the program's gate: from
// the middle of every n-th triangle a ray runs against the triangle's winding normal and is
// tested against every triangle of the file (no acceleration structure to share a fault
// with); where the nearest surface it meets faces away from it, its length is a wall sample.
// Header-only; any thread. Cost: samples x triangles.

#include "support/StlSolidReading.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace fendral::test {

struct StlWallReading {
    int samples = 0;
    double percentile5Mm = 0.0;
    double percentile95Mm = 0.0;
};

// startHere (when given) picks the triangles rays start from by their middle and their piece
// (pieces numbered largest first by triangle count, through shared corner positions).
using WallRayStart = std::function<bool(const std::array<double, 3>& middle, int piece)>;

inline StlWallReading readStlWall(const std::string& path, int rays = 400, double probeMm = 20.0,
                                  const WallRayStart& startHere = {})
{
    using stl_reading::Corner;
    StlWallReading reading;
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    bool ok = false;
    const std::vector<std::array<Corner, 3>> soup = stl_reading::parseStl(bytes, ok);
    if (!ok || soup.empty())
        return reading;
    using V = std::array<double, 3>;
    const auto sub = [](const V& a, const V& b) { return V{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    const auto cross = [](const V& a, const V& b) {
        return V{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const auto dot = [](const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    std::vector<std::array<V, 3>> tris(soup.size());
    std::vector<V> normals(soup.size());
    for (std::size_t t = 0; t < soup.size(); ++t) {
        for (int c = 0; c < 3; ++c)
            for (int a = 0; a < 3; ++a)
                tris[t][std::size_t(c)][std::size_t(a)] = soup[t][std::size_t(c)][std::size_t(a)];
        V n = cross(sub(tris[t][1], tris[t][0]), sub(tris[t][2], tris[t][0]));
        const double length = std::sqrt(dot(n, n));
        normals[t] = length > 0 ? V{n[0] / length, n[1] / length, n[2] / length} : V{0, 0, 0};
    }
    std::vector<int> pieceOf;
    if (startHere)
        pieceOf = stl_reading::piecesBySize(tris);
    std::vector<std::size_t> starts;
    for (std::size_t t = 0; t < soup.size(); ++t) {
        V middle{0, 0, 0};
        for (const V& p : tris[t])
            for (int a = 0; a < 3; ++a)
                middle[std::size_t(a)] += p[std::size_t(a)] / 3.0;
        if (!startHere || startHere(middle, pieceOf[t]))
            starts.push_back(t);
    }
    const std::size_t stride = std::max<std::size_t>(1, starts.size() / std::size_t(std::max(1, rays)));
    std::vector<double> lengths;
    for (std::size_t k = 0; k < starts.size(); k += stride) {
        const std::size_t s = starts[k];
        const V& n = normals[s];
        if (dot(n, n) == 0.0)
            continue;
        V origin{0, 0, 0};
        for (const V& p : tris[s])
            for (int a = 0; a < 3; ++a)
                origin[std::size_t(a)] += p[std::size_t(a)] / 3.0;
        const V direction{-n[0], -n[1], -n[2]};
        double nearest = std::numeric_limits<double>::max();
        std::size_t hit = soup.size();
        for (std::size_t t = 0; t < soup.size(); ++t) {
            if (t == s)
                continue;
            const V e1 = sub(tris[t][1], tris[t][0]);
            const V e2 = sub(tris[t][2], tris[t][0]);
            const V p = cross(direction, e2);
            const double det = dot(e1, p);
            if (std::abs(det) < 1e-12)
                continue;
            const V o = sub(origin, tris[t][0]);
            const double u = dot(o, p) / det;
            if (u < 0.0 || u > 1.0)
                continue;
            const V q = cross(o, e1);
            const double v = dot(direction, q) / det;
            if (v < 0.0 || u + v > 1.0)
                continue;
            const double along = dot(e2, q) / det;
            if (along > 1e-6 && along < nearest && along <= probeMm) {
                nearest = along;
                hit = t;
            }
        }
        if (hit < soup.size() && dot(normals[hit], n) < -0.95)
            lengths.push_back(nearest);
    }
    reading.samples = int(lengths.size());
    if (lengths.empty())
        return reading;
    std::sort(lengths.begin(), lengths.end());
    reading.percentile5Mm = lengths[std::size_t(0.05 * double(lengths.size() - 1))];
    reading.percentile95Mm = lengths[std::size_t(0.95 * double(lengths.size() - 1))];
    return reading;
}

} // namespace fendral::test
