#pragma once

#include <string>

namespace fendral::tools::meshexport {

// A model file of the export step was written, read back and found to hold the exported
// surface.
struct ModelExportFinishedEvent {
    bool success = true;
    std::string filePath; // UTF-8
};

// The gated helmet export ended: written (and read back) or not. A file the user declined
// to write despite the export gate ends no export.
struct HelmetExportFinishedEvent {
    bool ok = false;
    std::string path; // UTF-8
    std::string meshName;
    std::string errorKey; // the translation key of the failure; empty on success
};

} // namespace fendral::tools::meshexport
