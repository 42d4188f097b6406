#include "geometry/limb/legedge/LegEdgeAdjacency.h"

namespace fendral::geometry::legedge {

bool buildAdjacency(LegEdgeAdjacency& adjacency, const LegEdgeMeshView& mesh)
{
    adjacency.ready = false;
    adjacency.triangleOffsets.clear();
    adjacency.pointTriangles.clear();
    adjacency.meanEdgeLength = 0.0;
    adjacency.mesh = mesh;
    if (!mesh.usable())
        return false;
    std::vector<int>& offsets = adjacency.triangleOffsets;
    offsets.assign(static_cast<std::size_t>(mesh.pointCount) + 1, 0);
    for (int t = 0; t < mesh.triangleCount; ++t) {
        const int* c = mesh.triangle(t);
        for (int k = 0; k < 3; ++k) {
            if (mesh.validPoint(c[k]))
                ++offsets[c[k] + 1];
        }
    }
    for (int p = 0; p < mesh.pointCount; ++p)
        offsets[p + 1] += offsets[p];
    adjacency.pointTriangles.resize(offsets.back());
    std::vector<int> cursor(offsets.begin(), offsets.end() - 1);
    double sideSum = 0.0;
    long long counted = 0;
    for (int t = 0; t < mesh.triangleCount; ++t) {
        const int* c = mesh.triangle(t);
        for (int k = 0; k < 3; ++k) {
            if (mesh.validPoint(c[k]))
                adjacency.pointTriangles[cursor[c[k]]++] = t;
        }
        if (mesh.validTriangle(t)) {
            const Vec3 a = mesh.point(c[0]), b = mesh.point(c[1]), d = mesh.point(c[2]);
            sideSum += length(sub(a, b)) + length(sub(b, d)) + length(sub(d, a));
            ++counted;
        }
    }
    adjacency.meanEdgeLength = counted > 0 ? sideSum / (3.0 * static_cast<double>(counted)) : 0.0;
    adjacency.ready = true;
    return true;
}

} // namespace fendral::geometry::legedge
