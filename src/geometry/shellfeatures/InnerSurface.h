#pragma once

#include "core/Result.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class vtkPolyData;

// The inner wall of a volumised helmet shell, and the point budget applied to it before
// it is unrolled. Pure functions over VTK polydata: they never change their input, keep no
// state and may run on any thread (one input per thread).

namespace fendral::geometry::shellfeatures {

// Translation key of "no usable inner wall was found".
inline constexpr const char* kFlattenNoInnerKey = "hsd_flatten_err_no_inner";

// The point budget the flatten step gives limitPointCount.
inline constexpr vtkIdType kFlattenPointBudget = 60000;

// Keeps the triangles of a closed shell that face the middle of the shell and have a
// nearly opposite wall right behind them (a segment cast a quarter of the bounding-box
// diagonal into the wall), each judged by its normal averaged over the triangles within a
// millimetre around it (a scan's noise tilts single facets far more), cleans that set with
// grow, shrink, shrink, grow passes, takes its edge-connected component of the largest area
// and gives it back the border rows the shrink passes took (the flagged triangles, gaps
// filled by the first grow pass, connected to it) and the patches enclosed by it that are
// smaller than a twentieth of the shell (holes no opening made: an opening's bore leads on to
// the outer wall); returns that as a new polydata (points and triangles only, points in
// ascending cell order of first use, the input's point data type). Strips the clean-up removed
// stay removed unless they touch the kept wall.
// A triangle flags when n . (shell centroid - triangle centroid)/|...| > facingThreshold.
// Fails with kFlattenNoInnerKey for a null input, one without cells, when normals cannot be
// computed, or when the largest component covers less than a twentieth of the shell's area
// (by area, since a lock fused to a wall is meshed far finer than the wall).
// Cost: about linear in the triangle count (one voxel-grid segment query per candidate,
// run on VTK's thread pool; the result does not depend on the thread count).
// A set `cancel` flag (may be null) ends the call early with kFlattenNoInnerKey; the caller
// tells that apart by reading the flag.
core::Result<vtkSmartPointer<vtkPolyData>> extractInnerSurface(vtkPolyData* shell, double facingThreshold,
                                                               const std::atomic<bool>* cancel = nullptr);

// A new polydata of at most about `budget` points: decimated (topology and boundary kept,
// coincident points merged) when 0 < budget < point count, else a deep copy.
// Fails with kFlattenNoInnerKey for a null input or one without points, and when a set
// `cancel` flag (may be null) stops the decimation.
core::Result<vtkSmartPointer<vtkPolyData>> limitPointCount(vtkPolyData* surface, vtkIdType budget,
                                                           const std::atomic<bool>* cancel = nullptr);

// Neighbour across edge 0 (corners 0-1), 1 (1-2) and 2 (2-0), -1 when the edge is a border
// or is shared by more than two triangles.
using EdgeNeighbours = std::array<vtkIdType, 3>;

// One pass of the flag clean-up. `isTriangle[c]` says whether cell c has three point ids.
// grow: an unflagged triangle with at least two flagged edge neighbours becomes flagged.
// shrink: a flagged triangle stays flagged only when every existing edge neighbour is
// flagged; a cell that is not a triangle is unflagged. Both read the flags as they were
// before the pass.
std::vector<std::uint8_t> growFacingSet(const std::vector<std::uint8_t>& flags,
                                        const std::vector<std::uint8_t>& isTriangle,
                                        const std::vector<EdgeNeighbours>& neighbours);
std::vector<std::uint8_t> shrinkFacingSet(const std::vector<std::uint8_t>& flags,
                                          const std::vector<std::uint8_t>& isTriangle,
                                          const std::vector<EdgeNeighbours>& neighbours);

} // namespace fendral::geometry::shellfeatures
