#pragma once

// Discrete curvature of a triangle surface, written as per-point float arrays: the mixed
// Voronoi area of each point ("curvatureAmixed", mm^2), the Gaussian curvature from the angle
// deficit ("curvatureK", 1/mm^2), the mean curvature from the cotangent Laplacian
// ("curvatureH", 1/mm, positive where the surface bulges outward) and the principal
// curvatures H +- sqrt(max(H^2 - K, 0)) ("curvatureK1" >= "curvatureK2", 1/mm; a negative
// K2 marks a concave point).
//
// Outward is taken from the polygons' winding, turned over as a whole when the winding
// normals point towards the bounding-box centre on balance. Polygons are fanned into
// triangles; other cells are left out. Points on an open rim, points of no triangle and
// points whose mixed area is zero get 0 curvature (their area is still written). Triangles
// without area add nothing. Linear in the number of triangles, calling thread only.

class vtkPolyData;

namespace fendral::geometry::head {

// Writes the five arrays onto mesh's point data, replacing arrays of the same names. False,
// with nothing written, for a null mesh or one without points.
bool computeCurvatureFields(vtkPolyData* mesh);

} // namespace fendral::geometry::head
