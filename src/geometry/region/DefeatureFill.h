#pragma once

#include "core/Result.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <vector>

class vtkPolyData;

namespace fendral::geometry::region {

// Translation keys of the refusals.
inline constexpr const char* kDefeatureNoRegionKey = "defeature_no_region";
inline constexpr const char* kDefeatureNoRimKey = "defeature_no_rim";
inline constexpr const char* kDefeatureFillFailedKey = "defeature_fill_failed";

using DefeatureResult = core::Result<vtkSmartPointer<vtkPolyData>>;

// Cuts the region's cells out of `mesh` and closes the hole they leave with a refined,
// faired triangle patch of the given continuity (0 to 2, clamped), whose new points and
// their one-ring (the rim) are then relaxed by five Taubin passes; point normals are
// recomputed. The hole filled is the border passing the most points of the region's rim (the
// kept points it shares with the region), so when the region touches an existing hole or open
// rim, the one larger hole they make is filled; every other border stays open.
//
// The kept cells stay as they were: polygons (quads included) keep their corners, a
// triangle strip becomes its triangles, and every cell keeps its cell data; the patch's
// cells carry 0 in every cell array. Kept points keep their point data (the normals are
// recomputed) and their order; points no kept cell uses are dropped; the patch's points come
// last with 0 in every point array. Vertices and lines are not surface and are dropped.
//
// Fails, returning nothing and leaving the input untouched, when the mesh has no points or
// the region no valid cell (kDefeatureNoRegionKey), when no kept surface shares a point with
// the region (it is the whole surface or a whole piece, kDefeatureNoRimKey), or when the hole
// cannot be filled (kDefeatureFillFailedKey). Reads the mesh only; linear in its size plus the
// hole filling's cost. Any thread, one mesh per call.
DefeatureResult defeatureRegion(vtkPolyData* mesh, const std::vector<vtkIdType>& regionCells, int continuity);

} // namespace fendral::geometry::region
