#pragma once

#include <vtkSmartPointer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class vtkPolyData;

namespace fendral::mesh {

struct SelfIntersectionRepairResult {
    // The repaired surface, or the input itself when nothing crossed or the input could not
    // be read as an orientable triangle surface.
    vtkSmartPointer<vtkPolyData> mesh;
    // Pairs of triangles crossing each other before and after the repair.
    std::int64_t crossingPairsBefore = 0;
    std::int64_t crossingPairsAfter = 0;
    // False when the input was not an orientable triangle surface (it is returned as it is).
    bool readable = false;
    // The repair was stopped by its cancel: mesh is null and the counts are unknown.
    bool cancelled = false;
};

// Removes the triangles that cross each other and refills each such patch locally (CGAL's
// self-intersection removal: constrained smoothing of the patch first, then hole filling
// bounded by the patch's rim), so a surface that folds into itself in a few places (a wall
// offset over a rough scan, rims meeting in a notch) becomes free of crossings without being
// rebuilt. Patches keep the genus of the surface (a vent hole stays a hole), several shells
// are treated alike, and triangles far from any crossing keep their positions exactly.
// The repair may leave some crossings where a patch's rim itself is tangled; the result says
// how many. The input is only read.
// Cost: one AABB-tree self-intersection test over the whole surface per round (a few seconds
// for two million triangles), searched in slabs of about 40,000 triangles, plus work
// proportional to the patches. Once cancel (may be null) is set it stops between slabs and
// stages, and inside the refill between two connected groups of crossing faces, and says so.
// progress (may be empty) hears the rising share done (0..1) on the caller's thread, inside
// the refill at each group of faces it takes up. Runs on the caller's thread; no shared state.
SelfIntersectionRepairResult repairSelfIntersections(vtkPolyData* surface, const std::atomic<bool>* cancel = nullptr,
                                                     const std::function<void(double done)>& progress = {});

// As repairSelfIntersections for a surface whose crossing pairs the caller has found with
// detectSelfIntersections (its cells' positions, two entries per pair): the repair starts from
// them instead of searching, takes the first refill that keeps the surface's border, and does
// not count what is left (crossingPairsAfter is -1; crossingPairsBefore is the pairs' count): the caller tests the
// result. Pairs that name no triangle of a surface of triangles alone are not used: the repair
// then searches and counts as above.
SelfIntersectionRepairResult repairKnownSelfIntersections(vtkPolyData* surface,
                                                          const std::vector<std::int64_t>& crossingPairs,
                                                          const std::atomic<bool>* cancel = nullptr,
                                                          const std::function<void(double done)>& progress = {});

// True when two triangles of the surface cross each other (exact predicates; triangles that
// only share an edge or a corner do not count). A surface that cannot be read as an orientable
// triangle surface cannot be checked and counts as crossing; null or empty counts as not
// crossing.
// The input is only read. Cost: one AABB-tree pass that stops at the first crossing.
bool surfaceCrossesItself(vtkPolyData* surface);

} // namespace fendral::mesh
