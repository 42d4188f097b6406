#pragma once

#include <memory>

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::workspace {
class HSDWorkspace;
} // namespace fendral::workspace

namespace fendral::tools::helmet::session {
class DesignSession;
} // namespace fendral::tools::helmet::session

namespace fendral::app {

// The helmet design's cranial step: its cross-section panel, the slice handler, the helmet
// target handler and the design session. The panel's build, preview, confirm, clearance map,
// bump region and height slider requests go out on the bus (target requests numbered from
// the process-wide helmet request counter, carrying the scan's latest CI and CVAI); the
// preparation, slice state, sections, head classification, target result and confirmation
// come back as panel calls. A classification also runs the synostosis pre-screen (ears from
// the head landmarks 3 and 4 when both are placed) into the design session, logging a first
// lambdoid suspicion once. The workspace learns from its design whether a target was built
// and confirmed, for its hint on leaving the step. Connections end with the context; bus
// subscriptions have workspace lifetime and skip a panel that is gone. GUI thread only.
class CranialConnectionBinder {
public:
    // Nothing without a workspace, its panel, a bus or the workspace's design. meshes may be
    // null (no ear offsets).
    static void bind(workspace::HSDWorkspace* workspace, core::EventBus* bus, mesh::IMeshModule* meshes,
                     QObject* context, std::shared_ptr<tools::helmet::session::DesignSession> design);
};

} // namespace fendral::app
