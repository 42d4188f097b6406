#pragma once

#include <string>

namespace fendral::app {

// A model file was written, read back and found to hold the exported surface.
struct ModelExportFinishedEvent {
    bool success = true;
    std::string filePath; // UTF-8
};

} // namespace fendral::app
