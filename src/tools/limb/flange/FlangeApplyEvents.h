#pragma once

namespace fendral::tools::flange {

// The flange tool's answer to an apply request: whether a flange was built and merged.
struct FlangeApplyFinishedEvent {
    bool success = false;
};

} // namespace fendral::tools::flange
