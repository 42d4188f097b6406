#pragma once

#include "core/Result.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class vtkPolyData;

namespace fendral::mesh {

// Translation keys of the whole-surface hole filling.
inline constexpr const char* kHoleFillNoSurfaceKey = "sys_hole_fill_no_surface";
inline constexpr const char* kHoleFillPatchCrossesKey = "sys_hole_fill_patch_crosses";
// Every patch of the hole would lay a triangle on one already there or give an edge a third
// triangle (a border round a triangle that hangs on at its corners, say): left open.
inline constexpr const char* kHoleFillPatchFoldsKey = "sys_hole_fill_patch_folds";
inline constexpr const char* kHoleFillCancelledKey = "sys_hole_fill_cancelled";
inline constexpr const char* kHoleFillTooLargeKey = "sys_hole_fill_too_large";

// The boundary loops of a triangle surface, each a cycle of point ids in the direction of
// most of its triangles' boundary edges, starting with one that runs that way (first id not
// repeated); a triangle wound the wrong way on a rim does not break its loop. A boundary that
// passes one point twice (a pinch, where two holes touch) is split there into two loops,
// unless one of them is the outline of an island of surface hanging on at that point inside
// the other (it runs round the other way): that hole stays one loop, through the point twice.
// Edges used by three or more triangles are no boundary. Cost: linear in the edge count.
std::vector<std::vector<vtkIdType>> findBoundaryLoops(vtkPolyData* mesh);

struct HoleFillSettings {
    vtkIdType maxInteriorPoints = 20000; // per hole
    // A hole whose border has more edges is left open (kHoleFillTooLargeKey) and no room is set
    // aside for it; 0 or less: no limit. At this limit one hole takes a few seconds and about
    // 150 MB beside the surface.
    vtkIdType maxBorderEdges = 100000;
    int smoothingIterations = 24; // relaxation of each patch's new points
    double smoothingFactor = 0.5;
    // Chooses the loops to close (point ids of the input); empty: every loop. Loops not
    // chosen stay open and are neither counted nor reported.
    std::function<bool(const std::vector<vtkIdType>& loop)> fillLoop;
    // Looked at through the set-up (the border search and the filing of the triangles, every
    // few thousand triangles), before each hole and between the attempts at one: once set the
    // filling stops and fails with kHoleFillCancelledKey. Must outlive the call.
    const std::atomic<bool>* cancel = nullptr;
};

struct UnfilledHole {
    std::vector<vtkIdType> loop; // point ids of the input
    std::string reasonKey; // translation key
};

struct HoleFillReport {
    int holesFound = 0; // boundary loops after splitting at pinches
    int holesFilled = 0;
    vtkIdType trianglesAdded = 0;
    vtkIdType pointsAdded = 0;
    std::vector<UnfilledHole> unfilled;
};

struct HoleFillOutcome {
    vtkSmartPointer<vtkPolyData> surface; // the input's triangles and points, then the patches
    HoleFillReport report;
};

// Closes every boundary loop of the surface with a patch, never letting a patch cross the
// surface or a patch placed before it. A loop of at most eight edges is first closed by its
// own least-area triangulation (no new points). Otherwise, or when that crosses, the patch is
// built (buildHoleFillPatch, then smoothHoleFillInterior on the patch alone); a crossing
// patch has its interior relaxed much further, then the loop is closed by its own
// triangulation without interior points in its plane, then (a loop of at most 64 edges whose
// rim crosses itself in that plane, or whose plain patch crosses) by its least-area
// triangulation in space, and otherwise left out and the hole reported as not filled; the triangles that blocked one
// attempt are tried first against the next, so a loop that cannot be closed is mostly told at once. Triangles sharing
// an edge (two corner positions) never cross; triangles sharing one corner position cross when they meet anywhere else.
// The patch's edge length is the surface's median edge, or the hole's own median border edge where that is longer, so a
// large hole with coarse borders in a finely sampled scan does not get thousands of tiny triangles. Patches are
// oriented like the triangles around them; new points get the mean of the loop's point data. Polygons are triangulated
// first; vertices, lines and strips are left out of the result.
//
// A hole whose border has more than settings.maxBorderEdges edges is not tried: it is reported
// as not filled with kHoleFillTooLargeKey.
//
// Fails (kHoleFillNoSurfaceKey) only for a null input or one without triangles, or when
// cancelled (kHoleFillCancelledKey); the input
// is never modified. When there is no loop to close the result is a new polydata over the
// input's own point and cell arrays (its triangles, when the input holds nothing else):
// copy it before changing it. progress (may be empty) hears rising percentages over the holes.
// Cost: one pass over the triangles that finds the points a border may pass (all a closed
// surface costs), then the edges of the triangles at those points filed by their lower point
// in one flat array to find the loops; then one pass that files the triangles near the
// loops in a uniform grid, and per hole the patch build plus a crossing test of its
// triangles against the nearby ones (a pair whose corners lie surely on one side of the
// other's plane skips the exact tests); lone triangles (no corner shared with another) on the
// corner positions of an earlier one, which a soup of copies holds by the thousand, are tested
// as that one, so such a soup costs time linear in its size; single-threaded.
core::Result<HoleFillOutcome> fillHoles(vtkPolyData* input, const HoleFillSettings& settings,
                                        const std::function<void(int)>& progress = {});

} // namespace fendral::mesh
