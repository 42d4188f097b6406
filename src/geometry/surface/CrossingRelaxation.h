#pragma once

// Folds of a surface relaxed away where its triangles cross: the points of the crossing
// triangles and a few rings around them move toward the mean of their neighbours until the
// surface no longer crosses itself. For surfaces whose points must stay one for one with
// another mesh (a target grown from a scan keeps the scan's points), where cutting out and
// refilling the crossing patch would renumber them.

#include <vtkType.h>

#include <atomic>
#include <cstdint>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::surface {

struct CrossingRelaxationParams {
    int maxRounds = 16; // crossing tests, each followed by a relaxation of the region found so far
    int ringsPerRound = 6; // rings of neighbours the region grows by around new crossings
    int maxRegionRings = 48; // the rings it grows by over all rounds together
    int passesPerRound = 200; // relaxation passes over the region per round
    double normalRadiusMm = 3.0; // the points move across the surface's normals averaged over this radius
    double maxMoveMm = 10.0; // no point ends farther than this from where it started
    // One flag per point: the points the relaxation never moves (the region still grows across
    // them). Empty, or not one flag per point: none held.
    std::vector<char> held;
};

struct CrossingRelaxationResult {
    std::int64_t crossingPairsBefore = 0;
    std::int64_t crossingPairsAfter = 0;
    vtkIdType pointsMoved = 0; // points of the relaxed region
    double largestMoveMm = 0.0; // of a point, from where it started to where it was left
    int rounds = 0; // crossing tests run
    bool cancelled = false; // stopped by its cancel: the points are partly relaxed
};

// Relaxes the surface's points in place. Each round counts the crossing triangle pairs
// (mesh::detectSelfIntersections, after the first round only those at the moved points);
// while there are some, the corners of the crossing triangles join the region (which keeps what
// earlier rounds gathered) and it grows by `ringsPerRound` rings; then every region point moves
// toward the mean of its neighbours (a point of an open rim toward the mean of its rim
// neighbours, so a rim is smoothed along itself, not pulled in, and kept within the box of itself
// and those neighbours, so the rim reaches no further than it did), all at once per pass, and only
// across the surface: the part of the move along the point's normal averaged over
// `normalRadiusMm` is dropped, so a curved patch keeps its height instead of flattening to a
// membrane across its edge. Relaxed with its edge fixed, a patch tends to its barycentric map
// over the tangent plane: points that lay on one another (a pole whose rings were squashed onto
// its axis) spread out between their neighbours in their mesh order. The corners of triangles
// still crossing after two rounds (points stacked along the normal by noise) move all the way.
// Points outside the region, and held points, keep their positions exactly, so a surface that
// does not cross itself is left as it is. Only triangles are tested; the edges of every polygon link points.
// The region grows by at most maxRegionRings rings over all rounds, and no point ends farther
// than maxMoveMm from where it started (a pass that would take it farther leaves it on that
// sphere). A relaxation whose last round crosses more than an earlier one (the region grown
// over sharp rims, smoothed along them) is taken back to the round that crossed least, so the
// surface never ends crossing more than it began. crossingPairsAfter is the count the surface
// is left with (> 0 when the rounds ran out); largestMoveMm how far the farthest point moved. Cost per round:
// one crossing test (about linear in the triangles, VTK SMP threads), one normal average over
// the surface, and passes x the region's edges. Once cancel (may be null) is set it stops within
// one pass or crossing test; a round it stops in moves nothing.
CrossingRelaxationResult relaxCrossingFolds(vtkPolyData* surface, const CrossingRelaxationParams& params = {},
                                            const std::atomic<bool>* cancel = nullptr);

} // namespace fendral::geometry::surface
