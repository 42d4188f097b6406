#pragma once

// A reader of the tests' own for written STL files, independent of VTK and of the program's
// export check: it parses the bytes (binary, or ASCII "solid ... facet ... vertex"), takes
// corners at one float position as one point, and counts what a printer or a mill would
// trip over. Header-only; any thread.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fendral::test {

struct StlSolidCounts {
    bool read = false; // the file parsed
    std::int64_t triangles = 0;
    std::int64_t openEdges = 0; // used by one triangle
    std::int64_t nonManifoldEdges = 0; // used by three or more
    std::int64_t wronglyWoundEdges = 0; // used by two triangles that run it the same way
    int pieces = 0; // connected through shared corner positions
    double volumeMm3 = 0.0; // signed: positive when the triangles face outwards
    std::int64_t collapsedTriangles = 0; // with two corners at one position: a slicer drops them
    std::array<double, 3> low{0.0, 0.0, 0.0}; // the corners' bounding box (zero for no triangles)
    std::array<double, 3> high{0.0, 0.0, 0.0};

    // What a printer or a mill needs: one closed, consistently wound piece facing outwards.
    bool oneClosedSolid() const
    {
        return read && triangles > 0 && openEdges == 0 && nonManifoldEdges == 0 && wronglyWoundEdges == 0 &&
               pieces == 1 && volumeMm3 > 0.0;
    }
    std::string text() const
    {
        if (!read)
            return "not an STL file";
        return std::to_string(triangles) + " triangles, " + std::to_string(openEdges) + " open, " +
               std::to_string(nonManifoldEdges) + " non-manifold, " + std::to_string(wronglyWoundEdges) +
               " wrongly wound edges, " + std::to_string(pieces) + " pieces, volume " + std::to_string(volumeMm3);
    }
};

namespace stl_reading {

using Corner = std::array<float, 3>;

// The bytes of an open file, read at once.
inline std::string wholeFile(std::ifstream& file)
{
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    if (size <= 0)
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string bytes(std::size_t(size), '\0');
    file.read(bytes.data(), size);
    bytes.resize(std::size_t(file.gcount()));
    return bytes;
}

inline std::vector<std::array<Corner, 3>> parseStl(const std::string& bytes, bool& ok)
{
    std::vector<std::array<Corner, 3>> triangles;
    ok = false;
    if (bytes.size() >= 84) {
        std::uint32_t count = 0;
        std::memcpy(&count, bytes.data() + 80, 4);
        if (bytes.size() == 84 + 50ull * count) {
            triangles.resize(count);
            for (std::uint32_t t = 0; t < count; ++t) {
                const char* record = bytes.data() + 84 + 50ull * t + 12;
                for (int c = 0; c < 3; ++c)
                    std::memcpy(triangles[t][std::size_t(c)].data(), record + 12 * c, 12);
            }
            ok = true;
            return triangles;
        }
    }
    if (bytes.compare(0, 5, "solid") != 0)
        return triangles;
    std::istringstream in(bytes);
    std::string word;
    std::array<Corner, 3> current{};
    int corner = 0;
    while (in >> word) {
        if (word == "vertex") {
            Corner& p = current[std::size_t(corner % 3)];
            in >> p[0] >> p[1] >> p[2];
            if (++corner % 3 == 0)
                triangles.push_back(current);
        }
    }
    ok = corner % 3 == 0;
    return triangles;
}

// The piece of every triangle (through shared corner positions), numbered from the piece of
// most triangles down.
template <typename Triangle> std::vector<int> piecesBySize(const std::vector<Triangle>& triangles)
{
    using Position = std::array<double, 3>;
    std::map<Position, std::size_t> firstTriangleAt;
    std::vector<std::size_t> parent(triangles.size());
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    const auto root = [&parent](std::size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (std::size_t t = 0; t < triangles.size(); ++t)
        for (const auto& corner : triangles[t]) {
            const Position at{double(corner[0]), double(corner[1]), double(corner[2])};
            const auto found = firstTriangleAt.emplace(at, t);
            if (!found.second)
                parent[root(t)] = root(found.first->second);
        }
    std::map<std::size_t, std::size_t> size;
    for (std::size_t t = 0; t < triangles.size(); ++t)
        ++size[root(t)];
    std::vector<std::pair<std::size_t, std::size_t>> bySize; // (triangles, root)
    for (const auto& [r, n] : size)
        bySize.push_back({n, r});
    std::sort(bySize.begin(), bySize.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::map<std::size_t, int> number;
    for (std::size_t k = 0; k < bySize.size(); ++k)
        number[bySize[k].second] = int(k);
    std::vector<int> pieces(triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t)
        pieces[t] = number[root(t)];
    return pieces;
}

} // namespace stl_reading

inline StlSolidCounts readStlSolid(const std::string& path)
{
    using stl_reading::Corner;
    StlSolidCounts counts;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return counts;
    const std::string bytes = stl_reading::wholeFile(file);
    bool ok = false;
    const std::vector<std::array<Corner, 3>> soup = stl_reading::parseStl(bytes, ok);
    if (!ok)
        return counts;
    counts.read = true;
    for (std::size_t t = 0; t < soup.size(); ++t) {
        for (std::size_t c = 0; c < 3; ++c) {
            for (std::size_t a = 0; a < 3; ++a) {
                const double x = soup[t][c][a];
                counts.low[a] = t == 0 && c == 0 ? x : std::min(counts.low[a], x);
                counts.high[a] = t == 0 && c == 0 ? x : std::max(counts.high[a], x);
            }
        }
    }

    // One id per corner position (positions ordered as arrays of floats: equal when neither
    // comes first), by one sort of all corners.
    std::vector<std::pair<Corner, std::size_t>> byPosition;
    byPosition.reserve(3 * soup.size());
    for (std::size_t t = 0; t < soup.size(); ++t)
        for (std::size_t c = 0; c < 3; ++c)
            byPosition.push_back({soup[t][c], 3 * t + c});
    std::sort(byPosition.begin(), byPosition.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::int64_t> idOfCorner(byPosition.size());
    std::int64_t idCount = 0;
    for (std::size_t k = 0; k < byPosition.size(); ++k) {
        if (k > 0 && byPosition[k - 1].first < byPosition[k].first)
            ++idCount;
        idOfCorner[byPosition[k].second] = idCount;
    }
    if (!byPosition.empty())
        ++idCount;
    std::vector<std::array<std::int64_t, 3>> triangles;
    for (std::size_t n = 0; n < soup.size(); ++n) {
        const auto& t = soup[n];
        std::array<std::int64_t, 3> tri{};
        for (std::size_t c = 0; c < 3; ++c)
            tri[c] = idOfCorner[3 * n + c];
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) {
            ++counts.collapsedTriangles;
            continue; // no area: no edge a printer follows
        }
        triangles.push_back(tri);
        const auto& a = t[0];
        const auto& b = t[1];
        const auto& c = t[2];
        counts.volumeMm3 += (double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) -
                             double(a[1]) * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
                             double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0])) /
                            6.0;
    }
    counts.triangles = std::int64_t(triangles.size());

    // Every use of an undirected edge, as (lower id, higher id, whether it runs upwards),
    // sorted so that the uses of one edge stand together.
    std::vector<std::tuple<std::int64_t, std::int64_t, bool>> edgeUses;
    edgeUses.reserve(3 * triangles.size());
    std::vector<std::int64_t> parent(static_cast<std::size_t>(idCount));
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&parent](std::int64_t i) {
        while (parent[std::size_t(i)] != i)
            i = parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
        return i;
    };
    for (const auto& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            const std::int64_t from = t[std::size_t(k)];
            const std::int64_t to = t[std::size_t((k + 1) % 3)];
            edgeUses.emplace_back(std::min(from, to), std::max(from, to), from < to);
            parent[std::size_t(root(from))] = root(to);
        }
    }
    std::sort(edgeUses.begin(), edgeUses.end());
    for (std::size_t first = 0; first < edgeUses.size();) {
        std::size_t end = first;
        int upwards = 0;
        for (; end < edgeUses.size() && std::get<0>(edgeUses[end]) == std::get<0>(edgeUses[first]) &&
               std::get<1>(edgeUses[end]) == std::get<1>(edgeUses[first]);
             ++end)
            upwards += std::get<2>(edgeUses[end]) ? 1 : 0;
        const std::size_t total = end - first;
        if (total == 1)
            ++counts.openEdges;
        else if (total >= 3)
            ++counts.nonManifoldEdges;
        else if (upwards != 1)
            ++counts.wronglyWoundEdges;
        first = end;
    }
    std::vector<char> used(static_cast<std::size_t>(idCount), 0);
    for (const auto& t : triangles)
        for (const std::int64_t id : t)
            used[std::size_t(id)] = 1;
    for (std::size_t i = 0; i < used.size(); ++i)
        if (used[i] && root(std::int64_t(i)) == std::int64_t(i))
            ++counts.pieces;
    return counts;
}

} // namespace fendral::test
