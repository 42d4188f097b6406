#include "mesh/holes/FairedHoleFill.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <unordered_map>

namespace fendral::mesh {

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;

using Kernel = CGAL::Epick;
using Point = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point>;
using Vertex = SurfaceMesh::Vertex_index;
using Halfedge = SurfaceMesh::Halfedge_index;
using Face = SurfaceMesh::Face_index;

// Exact coordinates as a key: the repair merges only points that are equal. Hashed so that
// equal coordinates hash alike (0 and -0 too).
struct CoordinateKey {
    double x, y, z;
    bool operator==(const CoordinateKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct CoordinateHash {
    std::size_t operator()(const CoordinateKey& k) const
    {
        // Adding 0 makes -0 the 0 it equals.
        const double coordinates[3] = {k.x + 0.0, k.y + 0.0, k.z + 0.0};
        std::uint64_t bits[3];
        std::memcpy(bits, coordinates, sizeof bits);
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint64_t b : bits) {
            h ^= b + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        }
        return static_cast<std::size_t>(h);
    }
};

std::uint64_t directedEdge(std::size_t a, std::size_t b)
{
    return (static_cast<std::uint64_t>(a) << 32) ^ static_cast<std::uint64_t>(b);
}

// Whether the soup already is an oriented manifold, so orienting it would change nothing:
// every directed edge belongs to one triangle, and around every point its triangles form one
// fan (the edges opposite the point, a to b for a triangle point-a-b, chain into one path or
// one cycle). Linear in the soup, with one sort.
bool isOrientedManifold(const std::vector<std::array<std::size_t, 3>>& triangles, std::size_t pointCount)
{
    std::vector<std::uint64_t> directed;
    directed.reserve(triangles.size() * 3);
    for (const auto& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            directed.push_back(directedEdge(t[k], t[(k + 1) % 3]));
        }
    }
    std::sort(directed.begin(), directed.end());
    if (std::adjacent_find(directed.begin(), directed.end()) != directed.end()) {
        return false;
    }
    std::vector<std::size_t> offsets(pointCount + 1, 0);
    for (const auto& t : triangles) {
        for (std::size_t v : t) {
            ++offsets[v + 1];
        }
    }
    for (std::size_t i = 0; i < pointCount; ++i) {
        offsets[i + 1] += offsets[i];
    }
    std::vector<std::pair<std::size_t, std::size_t>> links(offsets.back());
    std::vector<std::size_t> fill(offsets.begin(), offsets.end() - 1);
    for (const auto& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            links[fill[t[k]]++] = {t[(k + 1) % 3], t[(k + 2) % 3]};
        }
    }
    for (std::size_t v = 0; v < pointCount; ++v) {
        const auto first = links.begin() + static_cast<std::ptrdiff_t>(offsets[v]);
        const auto last = links.begin() + static_cast<std::ptrdiff_t>(offsets[v + 1]);
        const std::size_t count = offsets[v + 1] - offsets[v];
        if (count == 0) {
            continue;
        }
        // Start where the chain has no predecessor (a border point), else anywhere (a cycle).
        auto start = first;
        for (auto it = first; it != last; ++it) {
            const bool hasPredecessor =
                std::any_of(first, last, [&](const auto& other) { return other.second == it->first; });
            if (!hasPredecessor) {
                start = it;
                break;
            }
        }
        std::size_t walked = 1;
        for (auto at = start; walked < count; ++walked) {
            const auto next = std::find_if(first, last, [&](const auto& other) { return other.first == at->second; });
            if (next == last || next == start) {
                break;
            }
            at = next;
        }
        if (walked != count) {
            return false;
        }
    }
    return true;
}

// Whether repair_polygon_soup would leave the soup as it is. On a soup of triangles it merges
// equal points, keeps one of the triangles with the same corners (either way round) and drops
// points no triangle uses; `pointsDistinct` tells that no two points are equal. Sorting the
// triangles' corner sets costs less than the repair's ordered map of points and hashed set of
// polygons.
bool repairChangesNothing(const std::vector<std::array<std::size_t, 3>>& triangles, std::size_t pointCount,
                          bool pointsDistinct)
{
    if (!pointsDistinct) {
        return false;
    }
    std::vector<char> used(pointCount, 0);
    std::vector<std::array<std::size_t, 3>> corners;
    corners.reserve(triangles.size());
    for (const auto& t : triangles) {
        for (std::size_t v : t) {
            if (v >= pointCount) {
                return false;
            }
            used[v] = 1;
        }
        std::array<std::size_t, 3> sorted = t;
        std::sort(sorted.begin(), sorted.end());
        corners.push_back(sorted);
    }
    if (std::find(used.begin(), used.end(), 0) != used.end()) {
        return false;
    }
    std::sort(corners.begin(), corners.end());
    return std::adjacent_find(corners.begin(), corners.end()) == corners.end();
}

// The patch runs its rim edges against the soup's triangles when it is oriented like them;
// flips it when most of its rim edges run with them.
void orientLikeSoup(const TriangleSoup& soup, FairedHolePatch& patch)
{
    const std::size_t soupPoints = soup.points.size();
    std::vector<std::uint64_t> soupEdges;
    soupEdges.reserve(soup.triangles.size() * 3);
    for (const auto& t : soup.triangles) {
        for (int k = 0; k < 3; ++k) {
            soupEdges.push_back(directedEdge(t[k], t[(k + 1) % 3]));
        }
    }
    std::sort(soupEdges.begin(), soupEdges.end());
    const auto isSoupEdge = [&](std::size_t from, std::size_t to) {
        return std::binary_search(soupEdges.begin(), soupEdges.end(), directedEdge(from, to));
    };
    long along = 0;
    long against = 0;
    for (const auto& t : patch.triangles) {
        for (int k = 0; k < 3; ++k) {
            const std::size_t a = t[k];
            const std::size_t b = t[(k + 1) % 3];
            if (a >= soupPoints || b >= soupPoints) {
                continue;
            }
            if (isSoupEdge(a, b)) {
                ++along;
            } else if (isSoupEdge(b, a)) {
                ++against;
            }
        }
    }
    if (along > against) {
        for (auto& t : patch.triangles) {
            std::swap(t[1], t[2]);
        }
    }
}

} // namespace

std::optional<FairedHolePatch> fillRimHole(const TriangleSoup& soup, const std::vector<std::size_t>& rim,
                                           const std::array<double, 3>& near, int continuity)
{
    const unsigned int c = static_cast<unsigned int>(std::clamp(continuity, 0, 2));
    std::unordered_map<CoordinateKey, std::size_t, CoordinateHash> soupIndexOf;
    soupIndexOf.reserve(soup.points.size());
    std::vector<Point> points;
    points.reserve(soup.points.size());
    // Without NaNs (equal to nothing, not even in the repair's ordered map) the exact-coordinate
    // index tells whether two points are equal.
    bool comparable = true;
    for (std::size_t i = 0; i < soup.points.size(); ++i) {
        const auto& p = soup.points[i];
        soupIndexOf.emplace(CoordinateKey{p[0], p[1], p[2]}, i);
        points.emplace_back(p[0], p[1], p[2]);
        for (double x : p) {
            comparable = comparable && x == x;
        }
    }
    std::vector<std::array<std::size_t, 3>> triangles = soup.triangles;

    if (!repairChangesNothing(triangles, points.size(), comparable && soupIndexOf.size() == points.size())) {
        PMP::repair_polygon_soup(points, triangles);
    }
    // Orienting a soup that already is an oriented manifold changes nothing, at a cost.
    if (!isOrientedManifold(triangles, points.size())) {
        PMP::orient_polygon_soup(points, triangles);
    }
    SurfaceMesh mesh;
    PMP::polygon_soup_to_polygon_mesh(points, triangles, mesh);
    if (mesh.number_of_vertices() == 0 || mesh.number_of_faces() == 0) {
        return std::nullopt;
    }
    for (Face f : mesh.faces()) {
        if (mesh.degree(f) != 3) {
            return std::nullopt;
        }
    }

    std::vector<Halfedge> cycles;
    PMP::extract_boundary_cycles(mesh, std::back_inserter(cycles));
    if (cycles.empty()) {
        return std::nullopt;
    }
    std::vector<char> onRim(soup.points.size(), 0);
    for (std::size_t i : rim) {
        if (i < onRim.size()) {
            onRim[i] = 1;
        }
    }
    Halfedge chosen = cycles.front();
    std::size_t mostRim = 0;
    double best = 1e300;
    for (Halfedge start : cycles) {
        double sum[3] = {0.0, 0.0, 0.0};
        std::size_t count = 0;
        std::size_t rimCount = 0;
        Halfedge h = start;
        do {
            const Point& p = mesh.point(mesh.target(h));
            sum[0] += p.x();
            sum[1] += p.y();
            sum[2] += p.z();
            const auto known = soupIndexOf.find(CoordinateKey{p.x(), p.y(), p.z()});
            rimCount += known != soupIndexOf.end() && onRim[known->second] ? 1 : 0;
            ++count;
            h = mesh.next(h);
        } while (h != start);
        double d2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double d = sum[k] / static_cast<double>(count) - near[k];
            d2 += d * d;
        }
        if (rimCount > mostRim || (rimCount == mostRim && d2 < best)) {
            mostRim = rimCount;
            best = d2;
            chosen = start;
        }
    }

    std::vector<Face> newFaces;
    std::vector<Vertex> newVertices;
    FairedHolePatch patch;
    try {
        const auto outcome = PMP::triangulate_refine_and_fair_hole(mesh, chosen, std::back_inserter(newFaces),
                                                                   std::back_inserter(newVertices),
                                                                   CGAL::parameters::fairing_continuity(c));
        patch.faired = std::get<0>(outcome);
    } catch (const std::exception&) {
        return std::nullopt;
    }

    const std::size_t soupPoints = soup.points.size();
    // Each new vertex's patch point, by vertex index (`none` for the vertices that were there).
    const std::size_t none = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> newIndex(mesh.number_of_vertices() + mesh.number_of_removed_vertices(), none);
    for (Vertex v : newVertices) {
        const Point& p = mesh.point(v);
        const auto index = static_cast<std::size_t>(static_cast<std::uint32_t>(v));
        if (index >= newIndex.size()) {
            newIndex.resize(index + 1, none);
        }
        newIndex[index] = soupPoints + patch.newPoints.size();
        patch.newPoints.push_back({p.x(), p.y(), p.z()});
    }
    patch.triangles.reserve(newFaces.size());
    for (Face f : newFaces) {
        std::array<std::size_t, 3> corners{};
        int k = 0;
        bool known = true;
        for (Vertex v : CGAL::vertices_around_face(mesh.halfedge(f), mesh)) {
            if (k >= 3) {
                break;
            }
            const auto index = static_cast<std::size_t>(static_cast<std::uint32_t>(v));
            if (index < newIndex.size() && newIndex[index] != none) {
                corners[k++] = newIndex[index];
                continue;
            }
            const Point& p = mesh.point(v);
            const auto old = soupIndexOf.find(CoordinateKey{p.x(), p.y(), p.z()});
            if (old == soupIndexOf.end()) {
                known = false;
                break;
            }
            corners[k++] = old->second;
        }
        if (known && k == 3) {
            patch.triangles.push_back(corners);
        }
    }
    if (patch.triangles.empty()) {
        return std::nullopt;
    }
    orientLikeSoup(soup, patch);
    return patch;
}

} // namespace fendral::mesh
