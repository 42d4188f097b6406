#pragma once

#include "mesh/geom/TriangleSoup.h"

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace fendral::mesh {

// The patch that closes one hole of a soup.
struct FairedHolePatch {
    // The points the refinement created, in creation order.
    std::vector<std::array<double, 3>> newPoints;
    // Its triangles. A corner below the soup's point count is that soup point (a point of the
    // hole's rim); a corner c above it is newPoints[c - soup point count]. Oriented like the
    // soup's triangles around the rim.
    std::vector<std::array<std::size_t, 3>> triangles;
    // False when the fairing could not be solved: the refined patch stays where the
    // triangulation and the refinement put it.
    bool faired = false;
};

// Closes the one hole of the soup that `rim` (soup point indices) borders: the soup is
// repaired (equal points merged, degenerate and duplicate triangles dropped) and consistently
// oriented; of its border cycles the one passing the most rim points is chosen, and of those
// equal in that the one whose mean point lies nearest `near` (the first of equal distances).
// A border's mean alone cannot tell a hole from a rim around it (the open edge of a scan
// around a hole in its middle has much the same mean). The chosen hole is triangulated,
// refined and faired with the given continuity (0 to 2; clamped). Every other border stays
// open; the soup is not changed.
// Nothing when the repaired soup is empty, has no border, or the filling throws. Costs the
// repair (n log n in the soup's size) and a sparse solve over the patch's new points; the
// patch alone is handled by the expensive steps. Any thread; shares nothing.
std::optional<FairedHolePatch> fillRimHole(const TriangleSoup& soup, const std::vector<std::size_t>& rim,
                                           const std::array<double, 3>& near, int continuity);

} // namespace fendral::mesh
