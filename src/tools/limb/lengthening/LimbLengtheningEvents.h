#pragma once

#include <string>

// What the limb lengthening handler reports to its page (through the binder) and to the
// tutorial. Lengths are millimetres.

namespace fendral::tools::limb {

// After activation, reset, apply, undo, redo and every drag step that moved the plate.
struct LimbLengtheningRangeEvent {
    double rangeMm = 0.0; // the model's height
    double cutHeightMm = 0.0; // the plate above the model's lowest point
    double amountMm = 0.0;
};

// The answer to an apply request. A refusal of the command manager (busy) publishes none.
struct LimbLengtheningApplyFinishedEvent {
    bool applied = false;
    double amountMm = 0.0; // the applied amount, 0 when not applied
    std::string statusKey; // translation key of the refusal, empty when applied
};

} // namespace fendral::tools::limb
