#pragma once

#include <cstdint>

namespace fendral::mesh {

// The mesh editing controller's memory of the last sculpt it applied, which the sculpt
// result command clears when the user undoes or redoes it. The controller owns it.
struct LastSculptState {
    bool lastSculptApplied = false;
    // -1 for none.
    std::int32_t lastSculptSetting = -1;
    // Set while the controller itself undoes the previous sculpt to apply the same setting again.
    bool reapplying = false;
};

} // namespace fendral::mesh
