/*
 * Finds the open boundary loops of a triangle mesh, longest first, and measures the mesh's total
 * surface area. The two functions do not depend on each other; an unusable mesh gives no loops and
 * an area of zero.
 */
#include "tools/limb/legedge/OpenEdgeLoops.h"

#include "mesh/geom/BoundaryLoops.h"

#include <algorithm>

namespace fendral::tools::legedge {

std::vector<LegEdgeLoop> findOpenEdgeLoops(const LegEdgeMeshView& mesh)
{
    std::vector<LegEdgeLoop> loops;
    if (!mesh.usable())
        return loops;
    mesh::geom::EdgeTable table;
    table.pointCount = mesh.pointCount;
    table.edges.reserve(3 * static_cast<std::size_t>(mesh.triangleCount));
    std::vector<mesh::geom::PointId> face(3);
    for (int t = 0; t < mesh.triangleCount; ++t) {
        const int* c = mesh.triangle(t);
        face[0] = c[0];
        face[1] = c[1];
        face[2] = c[2];
        table.addFace(face);
    }
    const auto chained = mesh::geom::chainEdgesIntoLoops(table.boundaryEdges(true), mesh.pointCount);
    for (const auto& ids : mesh::geom::filterClosedLoops(chained, 3)) {
        LegEdgeLoop loop;
        loop.vertices.reserve(ids.size());
        for (const mesh::geom::PointId id : ids)
            loop.vertices.push_back(static_cast<int>(id));
        const std::size_t n = loop.vertices.size();
        loop.edgeLengths.resize(n);
        // Edge j runs from vertex j to the next one, and the modulo closes the loop: with 4
        // vertices, edge 3 joins vertex 3 to vertex 0.
        for (std::size_t j = 0; j < n; ++j) {
            loop.edgeLengths[j] = length(sub(mesh.point(loop.vertices[(j + 1) % n]), mesh.point(loop.vertices[j])));
            loop.perimeter += loop.edgeLengths[j];
        }
        loops.push_back(std::move(loop));
    }
    // Loops of equal perimeter come in no fixed order.
    std::sort(loops.begin(), loops.end(),
              [](const LegEdgeLoop& a, const LegEdgeLoop& b) { return a.perimeter > b.perimeter; });
    return loops;
}

double totalSurfaceArea(const LegEdgeMeshView& mesh)
{
    if (!mesh.usable())
        return 0.0;
    double area = 0.0;
    for (int t = 0; t < mesh.triangleCount; ++t) {
        if (!mesh.validTriangle(t))
            continue;
        const int* c = mesh.triangle(t);
        const Vec3 a = mesh.point(c[0]);
        // Half the length of the cross product: corners (0,0,0), (3,0,0) and (0,4,0) give a length
        // of 12, so an area of 6.
        area += 0.5 * length(cross(sub(mesh.point(c[1]), a), sub(mesh.point(c[2]), a)));
    }
    return area;
}

} // namespace fendral::tools::legedge
