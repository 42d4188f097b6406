#pragma once

#include "core/Result.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <vector>

class vtkPolyData;

namespace fendral::mesh {

// Point array of a hole patch: 0 for the loop's own points, 1 for the points added inside.
inline constexpr const char* kHoleFillInteriorArray = "hole_fill_interior";

// Translation keys of the patch failures.
inline constexpr const char* kHoleFillTooFewPointsKey = "sys_hole_fill_too_few_points";
inline constexpr const char* kHoleFillInvalidLoopKey = "sys_hole_fill_invalid_loop";
inline constexpr const char* kHoleFillFlatLoopKey = "sys_hole_fill_flat_loop";
inline constexpr const char* kHoleFillTriangulationFailedKey = "sys_hole_fill_triangulation_failed";

using HoleFillPatchResult = core::Result<vtkSmartPointer<vtkPolyData>>;

// The patch that closes one boundary loop of the mesh (point ids in loop order, the first
// not repeated): near-equilateral triangles on a hexagonal grid of spacing about the
// target edge length in the loop's best-fit plane. The patch's points are the loop's
// points in order, then the new interior points; its ids are local, so the caller merges
// coincident points when joining it to the mesh.
//
// The spacing grows when needed to keep at most about maxInteriorPoints new points
// (unbounded when that is 0 or below); a target edge of 1e-9 or below counts as 1.
// The Delaunay result is checked, not trusted: the kept triangles must form one disk whose
// border is exactly the loop, each loop edge used once, every inner edge twice and every
// grid point used. When they do not (two equal points, loop edges crossing or passing
// through a loop point), the projected loop alone is ear-clipped instead, without interior
// points.
// Fails for fewer than 3 loop points or no mesh points, a loop id outside the mesh, a loop
// without area (collinear points), or when neither triangulation closes the loop (a loop
// whose projection crosses itself). The mesh is only read, and on failure nothing is
// built. Cost: one constrained 2D Delaunay triangulation, plus the inside and border
// distance tests of the grid points and triangles, which look only at the loop edges filed
// near them (about linear in the loop length for a hole's usual shapes).
HoleFillPatchResult buildHoleFillPatch(vtkPolyData* mesh, const std::vector<vtkIdType>& loop, double targetEdgeLength,
                                       vtkIdType maxInteriorPoints);

// Even-odd test of the ray towards +x; false for an empty polygon.
bool pointInPolygon2D(double x, double y, const std::vector<std::array<double, 2>>& polygon);

} // namespace fendral::mesh
