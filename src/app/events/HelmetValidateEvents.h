#pragma once

#include <string>

namespace fendral::app {

// The orthotist gave or withdrew the helmet design's approval on the validate page.
struct HelmetOrthotistApprovalEvent {
    bool approved = false;
    std::string note; // UTF-8
};

// The gated helmet export ended: written (and read back) or not.
struct HelmetExportFinishedEvent {
    bool ok = false;
    std::string path; // UTF-8
    std::string meshName;
    std::string error; // empty on success
};

} // namespace fendral::app
