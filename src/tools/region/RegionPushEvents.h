#pragma once

namespace fendral::tools {

// Requests of the region push panel, one per stage of the tool: switch between editing the
// region loop (0) and the push line (1), confirm the region or the line, preview the push with
// a depth (mm; negative pulls outwards) and a profile exponent, keep it, or drop everything.
struct RegionPushSetModeEvent {
    int mode = 0;
};
struct RegionPushConfirmRegionEvent { };
struct RegionPushConfirmLineEvent { };
struct RegionPushApplyEvent {
    double depth = 3.0;
    double profile = 1.0;
};
struct RegionPushCommitEvent { };
struct RegionPushClearEvent { };

} // namespace fendral::tools
