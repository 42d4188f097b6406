#pragma once

#include <string>

namespace fendral::app {

// The orthotist gave or withdrew the helmet design's approval on the validate page.
struct HelmetOrthotistApprovalEvent {
    bool approved = false;
    std::string note; // UTF-8
};

} // namespace fendral::app
