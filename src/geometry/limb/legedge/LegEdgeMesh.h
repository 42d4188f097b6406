#pragma once

// The raw triangle mesh the leg edge curl geometry works on, and the records its analysis
// produces. No VTK data, no Qt: plain arrays owned by the caller.

#include "geometry/limb/legedge/LegEdgeVector.h"
#include "mesh/geom/PointAdjacency.h"

#include <vector>

namespace fendral::geometry::legedge {

// A non-owning view of a triangle mesh: points as x, y, z doubles (mm), triangles as three
// point ids each. Usable when both arrays exist and both counts are positive; every
// operation returns its empty result for an unusable view and never dereferences a
// triangle id outside [0, pointCount).
struct LegEdgeMeshView {
    const double* points = nullptr;
    int pointCount = 0;
    const int* triangles = nullptr;
    int triangleCount = 0;

    bool usable() const { return points && triangles && pointCount > 0 && triangleCount > 0; }
    bool validPoint(int id) const { return id >= 0 && id < pointCount; }
    Vec3 point(int id) const { return {points[3 * id], points[3 * id + 1], points[3 * id + 2]}; }
    const int* triangle(int t) const { return triangles + 3 * t; }
    // All three corners are valid point ids.
    bool validTriangle(int t) const
    {
        const int* c = triangle(t);
        return validPoint(c[0]) && validPoint(c[1]) && validPoint(c[2]);
    }
};

// A view over arrays the caller keeps alive (positions: 3 per point, ids: 3 per triangle).
inline LegEdgeMeshView meshViewOf(const std::vector<double>& positions, const std::vector<int>& triangleIds)
{
    LegEdgeMeshView view;
    view.points = positions.empty() ? nullptr : positions.data();
    view.pointCount = static_cast<int>(positions.size() / 3);
    view.triangles = triangleIds.empty() ? nullptr : triangleIds.data();
    view.triangleCount = static_cast<int>(triangleIds.size() / 3);
    return view;
}

// One open edge: its point ids in loop order, the length from vertex j to vertex j + 1
// (the last entry closes the loop) and their sum.
struct LegEdgeLoop {
    std::vector<int> vertices;
    std::vector<double> edgeLengths;
    double perimeter = 0.0;
};

// Point-to-triangle incidence of the view, with the mean triangle side length.
struct LegEdgeAdjacency {
    LegEdgeMeshView mesh;
    fendral::mesh::PointCellIncidence triangles;
    double meanEdgeLength = 0.0;
    bool ready = false;

    int pointCount() const { return static_cast<int>(triangles.pointCount()); }
    const vtkIdType* trianglesBegin(int point) const { return triangles.cellsBegin(point); }
    const vtkIdType* trianglesEnd(int point) const { return triangles.cellsEnd(point); }
};

// Two point ids, first < second.
struct TouchingPair {
    int first = 0;
    int second = 0;
};

} // namespace fendral::geometry::legedge
