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

// After all three landmarks are placed, and at each landmark alignment: whether the ears and
// the nasion would turn the head upside down (ears placed left for right, or a nasion behind
// the ears), in which case the alignment is refused. centreHeightMm is the height of the
// surface's centre above the landmark plane in the frame they give.
struct HeadLandmarkSidesCheckEvent {
    bool upsideDown = false;
    double centreHeightMm = 0.0;
};

// The state of the contrast colouring after a toggle request (also when nothing changed).
struct ContrastColorChangedEvent {
    bool enabled = false;
};

} // namespace fendral::mesh
