#pragma once

#include <string>

// Events of the head alignment and of the mesh colouring that the head tools publish.

namespace fendral::mesh {

// After a landmark alignment: |distance(nasion, left ear) - distance(nasion, right ear)|
// in mm, and whether it is large enough to check the nasion's placement.
struct HeadAlignmentMidlineCheckEvent {
    double earDistanceDifference = 0.0;
    bool warning = false;
};

// The state of the contrast colouring after a toggle request (also when nothing changed).
struct ContrastColorChangedEvent {
    bool enabled = false;
};

} // namespace fendral::mesh
