#pragma once

#include "mesh/ExportGate.h"
#include "tools/helmet/DesignSnapshot.h"

#include <QStringList>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::tools::helmet {

namespace session {
class DesignSession;
} // namespace session

// Whether the design may have its helmet exported now, and what the file must then be.
struct HelmetExportClearance {
    bool ready = false;
    // Why not, translated (empty when ready).
    QStringList blockers;
    mesh::ExportExpectations expected;
    // The design the file holds: it counts as exported only while the design stays this one.
    session::DesignSnapshot design;
};

// Runs the export preflight first (its handlers bring the shell checks up to date; bus may be
// null), then answers from the design's snapshot. GUI thread.
HelmetExportClearance clearHelmetExport(core::EventBus* bus, const session::DesignSession& design);

// The helmet as the design describes it: on the rail once measured, its two main parts (shell
// and lid) and the key of each lock seat beside them, and its thinnest wall as the wall check
// measured it; on the pipeline the built shell, in two parts once the lid has cut it, and a key
// for each lock the volume step added, and its wall measured in the file by rays from the front
// and the back outside the lock seats, against the wall the shell step measured and the least a
// helmet may have, a thin patch of it included. Before that the pieces are named but not judged.
mesh::ExportExpectations helmetExportExpectations(const session::DesignSnapshot& design);

// The wall the validate page and the report name: where the gate measures the wall by rays
// (the pipeline's shell), the figures the validate run measured in the shell to be written.
mesh::ExportWallReading exportWallOf(const session::DesignSnapshot& design);

} // namespace fendral::tools::helmet
