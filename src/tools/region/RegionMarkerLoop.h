#pragma once

#include "core/geometry/Vec3.h"

#include <vector>

class vtkPoints;

namespace fendral::mesh {
class MarkerHandler;
} // namespace fendral::mesh

namespace fendral::tools {

// The rules by which presses on the surface edit a loop of markers (centres in loop order).
// Pure functions; the tool handlers apply them.

// A press may close an open loop within this fraction of the first marker's spacing, and the
// closing hint shows from this fraction times 1.5.
inline constexpr double kLoopCloseReach = 0.6;
inline constexpr double kLoopHintReach = kLoopCloseReach * 1.5;

// The smallest distance from the first centre to any other; 0 with fewer than 2 centres.
double firstMarkerSpacing(const std::vector<core::Vec3>& centres);

// True when the loop has at least 3 centres and `point` lies within reach x the first
// marker's spacing of the first centre (inclusive).
bool withinClosingReach(const std::vector<core::Vec3>& centres, const core::Vec3& point, double reach);

// What a press on the surface at `point` does to the loop.
struct LoopPressAction {
    enum Kind { Insert, Close };
    Kind kind = Insert;
    // For Insert: the loop position of the new marker (it gets id index + 1).
    int index = 0;
};

// Closed loop: insert into the nearest segment (the closing one included). Open loop: close
// it when the press is within closing reach, else append.
LoopPressAction loopPressAction(const std::vector<core::Vec3>& centres, bool closed, const core::Vec3& point);

// The centres of the markers' actors (bounds centres, so a dragged marker counts where it is
// drawn), in id order.
std::vector<core::Vec3> loopMarkerCentres(const mesh::MarkerHandler& markers);

// The centres as VTK points.
void fillPoints(vtkPoints* points, const std::vector<core::Vec3>& centres);

} // namespace fendral::tools
