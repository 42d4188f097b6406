#pragma once

#include <string>

// What the anchor extension handler reports to its page (through the binder) and to the
// tutorial. Lengths are millimetres.

namespace fendral::tools::limb {

// After activation, every full rebuild and every apply: "placed", "blocked" or "applied",
// with the translation key of a warning (empty for none).
struct AnchorExtensionStatusEvent {
    std::string state;
    std::string messageKey;
};

// The size of the block just placed, for the page's size boxes.
struct AnchorExtensionInitialSizeEvent {
    double xSize = 0.0;
    double ySize = 0.0;
};

} // namespace fendral::tools::limb
