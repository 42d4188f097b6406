#pragma once

// Where a wall's outer skin, grown point by point along the scan's normals, folds through
// itself or through the scan (a crease or a narrow groove of the body deeper than the wall is
// thick, a steep facet of a noisy scan turned over by the offset), only that part of the outer
// skin is relaxed: its points are evened out with their neighbours and pushed back to the
// wall's thickness from the scan wherever they come nearer, round after round on a growing
// neighbourhood of what still crosses, until nothing does. The scan side is never moved, and
// no point of the outer skin that is moved ends nearer the scan than its wall (to a micrometre).
// The outer rims of holes a few millimetres wide are relaxed too where they twist. Pure; any thread.

#include "core/geometry/Vec3.h"

#include <vtkType.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace fendral::geometry::volume {

struct OuterSkinUntangling {
    // Crossing pairs that involve the outer skin (with itself or with the scan side), before
    // and after; the scan's own crossings are not counted.
    std::int64_t crossingPairsBefore = 0;
    std::int64_t crossingPairsAfter = 0;
    // Outer points moved, and rounds of relaxation run.
    std::int64_t pointsMoved = 0;
    int rounds = 0;
    // Outer triangles turned over against their scan triangle, before.
    std::int64_t turnedTrianglesBefore = 0;
};

// inner: the scan side's points; triangles: the cells both skins share (oriented so that each
// skin faces the way the wall grows); outer: the outer skin's points, partner of inner point
// by point, relaxed in place; wall: the wall at each point (mm, the distance the outer point was
// grown by). Nothing is moved once cancel (may be null) is set. progress (may be empty) hears a
// rising share done (0..1), one call at a time: after each step of the relaxation on the calling
// thread, and from the pool's threads while the skins are tested for crossings. Cost:
// one crossing test of both skins (linear, on the SMP pool), and for each round, a relaxation of
// the tangled parts with their neighbourhood (on the pool, the same skin on any thread count)
// and a crossing test again of the triangles near the points it moved (the pairs of the others
// are the ones found before); nothing else when nothing crosses.
OuterSkinUntangling untangleOuterSkin(const std::vector<core::Vec3>& inner,
                                      const std::vector<std::array<vtkIdType, 3>>& triangles,
                                      std::vector<core::Vec3>& outer, const std::vector<double>& wall,
                                      const std::atomic<bool>* cancel,
                                      const std::function<void(double)>& progress = {});

} // namespace fendral::geometry::volume
