#pragma once

#include "tools/meshexport/ExportDialogs.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace fendral::mesh {
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::tools::helmet {

namespace session {
class DesignSession;
} // namespace session

// What the validate step's file exports work with: plain pointers that outlive the exports.
struct HelmetExportDeps {
    std::shared_ptr<session::DesignSession> design;
    mesh::IMeshModule* meshModule = nullptr;
    meshexport::ExportAsking asking;
    // The workspace's export service, shared with its export step.
    QPointer<meshexport::MeshExportService> service;
    // Tells the validate page what happened, translated.
    std::function<void(const QString&)> status;
};

// Each export is asked for and written through meshexport::askAndWrite, and returns with its
// files written (the GUI runs meanwhile), having told status what was written or why not.

// The helmet shell ("helmetShell"): only past the design's readiness gate (clearHelmetExport:
// preflight first, then a box listing the blockers); the file must be what the design
// describes, and the design counts as exported once it is written.
void exportHelmetShell(const HelmetExportDeps& deps);

// The head scan the target was committed on, else the working mesh as it is; never gated.
void exportHeadScan(const HelmetExportDeps& deps);

// The lid's two lock parts, one file each beside the chosen name ("_kilit_sag", "_kilit_sol"),
// as their builder left them.
void exportLockParts(const HelmetExportDeps& deps);

} // namespace fendral::tools::helmet
