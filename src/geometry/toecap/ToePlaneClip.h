#pragma once

#include "core/geometry/Vec3.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <optional>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::toecap {

// The part of a triangle mesh where n·(p − o) > 0, cut along the plane in one pass: triangles
// the plane does not cross are copied, the crossed ones split, so the toe region and the band
// edge need no VTK clip. The result is what vtkClipPolyData with a vtkPlane (n, o) gives, point
// for point and triangle for triangle: the plane's values at the points rounded to single
// precision as VTK keeps them, points in the order the output triangles first use them, points
// at one position (as stored) merged into one, a cut point interpolated from the lower to the
// higher end of its edge, degenerate triangles left out.
//
// cutEdges: the edge each crossed triangle leaves on the plane, as its output triangle runs it,
// in output order. cutIsWholeBoundary: the cut edges are the only open edges of the result within
// slab of the plane (0 < n·(p − o) <= slab): every edge there with an end beyond the plane is
// used by two triangles in opposite directions, no two crossed triangles leave the same cut
// edge, and no point was merged with one from elsewhere. Then every other open loop of the
// result lies farther than slab from the plane.
//
// Point arrays are copied and interpolated by VTK's own attribute calls, as the clip does.
// None when the mesh holds anything but triangles (vertices, lines, strips, other polygons), has
// cell arrays, or has float or double points neither: the caller clips with VTK then.
// The mesh is not modified. Cost: one pass over the points and the triangles, a hash of the
// output points, and an edge count over the triangles within slab. Any thread.
struct TrianglePlaneClip {
    vtkSmartPointer<vtkPolyData> part;
    std::vector<std::array<vtkIdType, 2>> cutEdges;
    bool cutIsWholeBoundary = false;
};
std::optional<TrianglePlaneClip> clipTrianglesBeyondPlane(vtkPolyData* mesh, const core::Vec3& origin,
                                                          const core::Vec3& normal, double slab);

// Which way the toe region and the band edge are cut: with the pass above where it gives VTK's
// answer (VTK's filters otherwise), or with VTK's filters only (the reference the pass is held
// to).
enum class ToeCutPath { OwnWhereExact, VtkOnly };
// What the own pass did on one call: clipped the toes, read the band edge off the cut edges
// (without VTK's edge count and walk over the toes), took the toe region without VTK's
// connectivity filter.
struct ToeCutUse {
    bool ownClip = false;
    bool ownLoop = false;
    bool ownRegion = false;
};

} // namespace fendral::geometry::toecap
