/*
 * Builds the point-to-triangle rows and the mean side length in one call, clearing old results
 * first so that a failed call leaves no rows of a previous mesh.
 */
#include "geometry/limb/legedge/LegEdgeAdjacency.h"

namespace fendral::geometry::legedge {

bool buildAdjacency(LegEdgeAdjacency& adjacency, const LegEdgeMeshView& mesh)
{
    adjacency.ready = false;
    adjacency.triangles = fendral::mesh::PointCellIncidence();
    adjacency.meanEdgeLength = 0.0;
    // Only the view is kept, so the caller's arrays must outlive the adjacency wherever its mesh
    // is read.
    adjacency.mesh = mesh;
    if (!mesh.usable())
        return false;
    adjacency.triangles = fendral::mesh::buildPointCellIncidence(mesh.pointCount, mesh.triangles, mesh.triangleCount);
    double sideSum = 0.0;
    long long counted = 0;
    for (int t = 0; t < mesh.triangleCount; ++t) {
        if (mesh.validTriangle(t)) {
            const int* c = mesh.triangle(t);
            const Vec3 a = mesh.point(c[0]), b = mesh.point(c[1]), d = mesh.point(c[2]);
            sideSum += length(sub(a, b)) + length(sub(b, d)) + length(sub(d, a));
            ++counted;
        }
    }
    // A single 3-4-5 triangle gives 12 / 3 = 4; without a valid triangle the mean is 0.
    adjacency.meanEdgeLength = counted > 0 ? sideSum / (3.0 * static_cast<double>(counted)) : 0.0;
    adjacency.ready = true;
    return true;
}

} // namespace fendral::geometry::legedge
