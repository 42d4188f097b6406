#pragma once

#include <cstdint>

// Events of the head scan analysis that the controller hub follows. They belong to that
// subsystem and move to its events header when it is built.

namespace fendral::viewport {

// A stored head alignment history was replayed onto the working mesh.
struct HeadAlignmentHistoryReplayedEvent { };

// The pointer moved over the head slicer lines (display coordinates).
struct HeadSlicerHoverMoveEvent {
    double x = 0.0;
    double y = 0.0;
};

// A head landmark was placed.
struct HeadMarkerPlacedEvent {
    std::int32_t markerType = 0;
};

} // namespace fendral::viewport
