#pragma once

#include <string>

namespace fendral::tools {

// An upper-limb socket file was loaded into the workspace under meshName.
struct UEFileLoadedEvent {
    std::string meshName = "default";
};

} // namespace fendral::tools
