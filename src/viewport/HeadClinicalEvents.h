#pragma once

#include <cstdint>
#include <string>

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

// The read-out of the slice line under the pointer: shown with its text at the display
// position, or hidden (empty text).
struct HeadSlicerHoverInfoEvent {
    bool visible = false;
    std::string text;
    double x = 0.0;
    double y = 0.0;
};

// The head alignment page asked for a landmark type (6: none).
struct HeadMarkerRequestedEvent {
    std::int32_t markerType = 6;
};

} // namespace fendral::viewport
