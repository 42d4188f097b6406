#pragma once

// Exact signed distance from a point to a triangle surface, negative on the side the faces
// turn away from (inside a closed, outward-facing surface). The sign follows the normal where
// the closest point lies, as vtkImplicitPolyDataDistance does: the face's normal inside a
// face, the sum of the normals of the faces sharing the edge on an edge, the angle-weighted
// normal of the faces around a vertex at a vertex (cell normals of the surface, when it has
// them, stand in for the computed ones), so on the same surface both give the same values.
//
// Unlike vtkImplicitPolyDataDistance, one object answers from any number of threads at once:
// a query only reads the object's own copy of the surface and its grid of triangle bins, and
// keeps its search state on the stack. (vtkStaticCellLocator was not used: the closest cell it
// returns here is sometimes not the closest one.) Building costs a copy of the surface (a
// triangulation first when it has strips or polygons other than triangles), the vertex-to-face
// table and the bins, about two mean edges wide and at most two million; a query near the
// surface visits a few bins, one at a distance d about (d / bin)^3.

#include <vtkSmartPointer.h>

#include <memory>

class vtkPolyData;

namespace fendral::mesh::geom {

class SurfaceSignedDistance {
public:
    // Measures against a copy of the surface's triangles taken now: later changes to the
    // surface are not seen. Vertices and lines are left out. A null surface, or one without
    // triangles of non-zero area, gives an empty distance.
    explicit SurfaceSignedDistance(vtkPolyData* surface);
    ~SurfaceSignedDistance();
    SurfaceSignedDistance(const SurfaceSignedDistance&) = delete;
    SurfaceSignedDistance& operator=(const SurfaceSignedDistance&) = delete;

    bool isEmpty() const;

    // The signed distance from `point` to the surface; +infinity when empty (nothing to be
    // inside of). Safe to call from several threads at once.
    double evaluate(const double point[3]) const;
    // The same value, found faster for a run of nearby points: `nearTriangle` holds the
    // triangle that was nearest to the previous point (or -1) and receives the one nearest to
    // this point. Its distance bounds the search from the start; the answer is the same.
    double evaluate(const double point[3], vtkIdType& nearTriangle) const;

    // The point of the surface closest to `point`, in `closest`; false (closest untouched) when
    // empty. `nearTriangle` seeds the search as for evaluate and receives the triangle the
    // closest point lies on (an index among the copy's triangles); the answer does not depend on
    // the seed. Safe to call from several threads at once.
    bool closestPoint(const double point[3], double closest[3], vtkIdType& nearTriangle) const;

    // The unsigned distance from `point` to the surface when it is below `radius`, else
    // `radius` (also when empty): the search stops at the radius. Safe from several threads.
    double distanceWithin(const double point[3], double radius) const;

    // The triangulated copy the distance measures against (triangles without area left out);
    // null when empty.
    vtkPolyData* surface() const;

private:
    struct Data;
    std::unique_ptr<Data> data_;
};

} // namespace fendral::mesh::geom
