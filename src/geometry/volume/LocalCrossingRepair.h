#pragma once

#include <vtkSmartPointer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class vtkPolyData;

// Where a built wall folds through itself, the folds are refilled patch by patch: the wall
// is tested once (our own parallel crossing test), and only the triangles around each group
// of crossings are handed to mesh::repairSelfIntersections, so the cost follows the folds,
// not the wall. A patch too large to be a fold (a part thickened twice, crossing itself all
// over) is left as built and counted. Pure VTK, no Qt; the input is only read; any thread.

namespace fendral::geometry::volume {

struct LocalCrossingRepairResult {
    // The repaired wall, or the input itself when nothing was replaced; null once cancelled.
    vtkSmartPointer<vtkPolyData> mesh;
    // Crossing pairs before, and after as the patches' repairs counted them.
    std::int64_t crossingPairsBefore = 0;
    // False for a wall that was not tested (not all triangles): its counts say nothing.
    bool tested = false;
    std::int64_t crossingPairsAfter = 0;
    // Patches larger than a fold: kept as built.
    int patchesTooTangled = 0;
    // For a wall the patches' mends were put into (and no whole-wall repair then replaced): the
    // input's crossing pairs between triangles it kept, numbered as in mesh, and which of mesh's
    // triangles the mends put in (one flag per triangle). With them the crossings of mesh are
    // those pairs and the pairs a put-in triangle takes part in
    // (mesh::detectSelfIntersectionsTouching). Empty otherwise.
    std::vector<std::int64_t> keptCrossingPairs;
    std::vector<char> putIn;
    // For such a wall too: how many more open and non-manifold edges mesh has than the input
    // (as mesh::geom::countEdgeUses counts them; negative for fewer), and the summed area of the
    // triangles the mends took out and of those they put in. Only the mends' edges can change.
    std::int64_t openEdgesGained = 0;
    std::int64_t nonManifoldEdgesGained = 0;
    double areaTakenOut = 0.0;
    double areaPutIn = 0.0;
};

// A patch larger than this share of the wall (but never under the first count and never over
// the second, triangles) is not mended: refilling it would take minutes and rebuild a part
// of the device rather than a fold. The repair's work is bounded by these counts, never by a
// clock, so a loaded machine gives the wall an idle one gives.
inline constexpr double kMaxRepairShare = 0.05;
inline constexpr std::int64_t kMinRepairLimit = 20000;
inline constexpr std::int64_t kMaxRepairTriangles = 60000;

// Replaces the triangles within a few rings of each group of crossings by their repaired
// patch; a patch whose repair would change where the wall is open, or does not lessen its
// crossings, is not used, and the wall then goes whole to mesh::repairSelfIntersections
// (unless a patch was too tangled). Triangles only (otherwise the input is returned). cancel
// (may be null) is checked inside the test and between patches, and each repair (of a patch or
// of the whole wall) is given up within 20 ms of it (core::runUnlessCancelled), the repair left
// running then ending at its next group of crossing faces; progress (may be empty) hears rising
// percentages one at a time, never once cancel is set: the test's and the patches' from the
// pool's threads, the rest on the calling thread, every 20 ms or so while a repair runs. The
// patches are repaired side by side on VTK's pool and put in in their order, so the result
// does not depend on the thread count. Cost: the crossing test (linear, parallel) and the
// repair of the patches alone (parallel over the patches).
LocalCrossingRepairResult repairCrossingsLocally(vtkPolyData* solid, const std::atomic<bool>* cancel,
                                                 const std::function<void(int)>& progress = {});

// As above for a wall whose crossing pairs the caller has just found (the pairs
// mesh::detectSelfIntersections gives for this very wall): the wall is not tested again.
LocalCrossingRepairResult repairKnownCrossingsLocally(vtkPolyData* solid,
                                                      const std::vector<std::int64_t>& crossingPairs,
                                                      const std::atomic<bool>* cancel);

// The crossing pairs of a wall mends were put into, from what the repair handed on: keptPairs
// (crossings between triangles it kept) and the pairs in which a triangle flagged in putIn takes
// part, the very pairs mesh::detectSelfIntersections finds in the whole wall. Only triangles whose
// boxes reach a put-in one's can cross it, so only those are read and tested with the put-in
// ones (mesh::detectSelfIntersectionsTouching on them alone). Pairs numbered as mended's
// triangles, two entries each, sorted. progress and cancel as for that test (once cancel is set
// the pairs are partial). Cost: one pass over the triangles' corners, side by side on the pool,
// then the test of the triangles near the mends.
std::vector<std::int64_t> crossingPairsAfterMends(vtkPolyData* mended, const std::vector<char>& putIn,
                                                  const std::vector<std::int64_t>& keptPairs,
                                                  const std::function<void(int)>& progress = {},
                                                  const std::atomic<bool>* cancel = nullptr);

// A device solid as its file stores it: its points at single precision (rounding can make
// triangles that nearly touch cross, where the exact union of two bodies leaves slivers), and
// the crossings there refilled by repairCrossingsLocally unless that would open a closed solid.
// Null once cancelled (cancel may be null). crossingPairs (may be null) hears the crossing pairs
// of the returned solid, counted on it (-1 when cancelled). Cost: a point copy and the crossing
// test, plus the repair of any folds found and a test of the triangles near the mends
// (crossingPairsAfterMends; of the whole repaired solid where the whole of it was repaired).
vtkSmartPointer<vtkPolyData> atFilePrecisionUncrossed(vtkPolyData* solid, const std::atomic<bool>* cancel,
                                                      std::int64_t* crossingPairs = nullptr);

} // namespace fendral::geometry::volume
