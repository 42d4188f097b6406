/*
 * Finds the open edges of a triangle mesh as measured loops and sums its surface area. Boundary
 * edges come either from an edge table filled with every triangle or, when a matching adjacency
 * exists, from counting each edge's uses in the rows of one end point. Both routes end in loopsOf,
 * which chains the directed edges, measures the loops and sorts them.
 */
#include "geometry/limb/legedge/OpenEdgeLoops.h"

#include "mesh/geom/BoundaryLoops.h"

#include <algorithm>

namespace fendral::geometry::legedge {

namespace {

// Loops of the boundary edges with their edge lengths, longest perimeter first.
std::vector<LegEdgeLoop> loopsOf(const LegEdgeMeshView& mesh, const std::vector<mesh::geom::Edge>& boundary)
{
    std::vector<LegEdgeLoop> loops;
    const auto chained = mesh::geom::chainEdgesIntoLoops(boundary, mesh.pointCount);
    for (const auto& ids : mesh::geom::filterClosedLoops(chained, 3)) {
        LegEdgeLoop loop;
        loop.vertices.reserve(ids.size());
        for (const mesh::geom::PointId id : ids)
            loop.vertices.push_back(static_cast<int>(id));
        const std::size_t n = loop.vertices.size();
        loop.edgeLengths.resize(n);
        for (std::size_t j = 0; j < n; ++j) {
            // The modulo makes the last entry the closing side, from the last vertex back to the
            // first. The ids are read unchecked here, so the boundary edges must hold valid
            // points.
            loop.edgeLengths[j] = length(sub(mesh.point(loop.vertices[(j + 1) % n]), mesh.point(loop.vertices[j])));
            loop.perimeter += loop.edgeLengths[j];
        }
        loops.push_back(std::move(loop));
    }
    // The sort is not stable, so loops of equal perimeter may come out in either order.
    std::sort(loops.begin(), loops.end(),
              [](const LegEdgeLoop& a, const LegEdgeLoop& b) { return a.perimeter > b.perimeter; });
    return loops;
}

// What the edge table accepts as a face: three valid, distinct ids.
bool acceptedFace(const LegEdgeMeshView& mesh, int t)
{
    const int* c = mesh.triangle(t);
    return mesh.validTriangle(t) && c[0] != c[1] && c[1] != c[2] && c[2] != c[0];
}

} // namespace

std::vector<LegEdgeLoop> findOpenEdgeLoops(const LegEdgeMeshView& mesh)
{
    if (!mesh.usable())
        return {};
    mesh::geom::EdgeTable table;
    table.pointCount = mesh.pointCount;
    // Three edges per triangle is the upper bound; the cast comes before any int multiplication
    // that could overflow.
    table.edges.reserve(3 * static_cast<std::size_t>(mesh.triangleCount));
    std::vector<mesh::geom::PointId> face(3);
    for (int t = 0; t < mesh.triangleCount; ++t) {
        const int* c = mesh.triangle(t);
        face[0] = c[0];
        face[1] = c[1];
        face[2] = c[2];
        table.addFace(face);
    }
    return loopsOf(mesh, table.boundaryEdges(true));
}

std::vector<LegEdgeLoop> findOpenEdgeLoops(const LegEdgeMeshView& mesh, const LegEdgeAdjacency& adjacency)
{
    if (!mesh.usable())
        return {};
    // An adjacency that does not fit falls back to the edge table. The triangle array is compared
    // by address, not content, so after ids change in place buildAdjacency must run again.
    if (!adjacency.ready || adjacency.pointCount() != mesh.pointCount || adjacency.mesh.triangles != mesh.triangles)
        return findOpenEdgeLoops(mesh);
    std::vector<mesh::geom::Edge> boundary;
    for (int t = 0; t < mesh.triangleCount; ++t) {
        if (!acceptedFace(mesh, t))
            continue;
        const int* c = mesh.triangle(t);
        for (int k = 0; k < 3; ++k) {
            const int a = c[k], b = c[(k + 1) % 3];
            int forward = 0, backward = 0, first = t;
            // Each triangle with the side a-b is listed under a, so this one row holds all uses of
            // the edge.
            for (const vtkIdType* s = adjacency.trianglesBegin(a); s != adjacency.trianglesEnd(a); ++s) {
                // Besides invalid ids, this drops triangles with a repeated id, which the row may
                // list twice and which would distort the counts.
                if (!acceptedFace(mesh, *s))
                    continue;
                const int* d = mesh.triangle(*s);
                for (int m = 0; m < 3; ++m) {
                    const int u = d[m], v = d[(m + 1) % 3];
                    if ((u == a && v == b) || (u == b && v == a)) {
                        (u == a ? forward : backward) += 1;
                        first = std::min(first, static_cast<int>(*s));
                    }
                }
            }
            // Each undirected edge once, from the first triangle that uses it; opposite uses
            // cancel and what is left over survives in its direction.
            if (first != t)
                continue;
            // Two neighbours with consistent winding run the edge once each way, giving 1 - 1 = 0
            // and no boundary. A lone triangle leaves 1; two triangles running it the same way
            // leave 2, so it is added twice.
            const int net = forward - backward;
            for (int copy = 0; copy < std::abs(net); ++copy)
                boundary.push_back(net > 0 ? mesh::geom::Edge{a, b} : mesh::geom::Edge{b, a});
        }
    }
    // Ordering by smaller, then larger id makes the sequence handed to the chaining independent of
    // triangle order. minmax returns references into x and y, which outlive the comparison.
    std::stable_sort(boundary.begin(), boundary.end(), [](const mesh::geom::Edge& x, const mesh::geom::Edge& y) {
        return std::minmax(x.first, x.second) < std::minmax(y.first, y.second);
    });
    return loopsOf(mesh, boundary);
}

double totalSurfaceArea(const LegEdgeMeshView& mesh)
{
    if (!mesh.usable())
        return 0.0;
    double area = 0.0;
    for (int t = 0; t < mesh.triangleCount; ++t) {
        // Triangles with repeated ids may pass here, unlike in the loop search, because their
        // cross product is zero and adds no area.
        if (!mesh.validTriangle(t))
            continue;
        const int* c = mesh.triangle(t);
        const Vec3 a = mesh.point(c[0]);
        area += 0.5 * length(cross(sub(mesh.point(c[1]), a), sub(mesh.point(c[2]), a)));
    }
    return area;
}

} // namespace fendral::geometry::legedge
