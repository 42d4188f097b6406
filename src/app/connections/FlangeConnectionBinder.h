#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::workspace {
class FlangeTool;
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

// The flange page's requests become bus requests for the flange tool; a region change
// carries the regions and settings of the workspace's flange page (the page itself when
// workspace is null), read when it fires. Nothing without a page or a bus; context (the
// page when null) ends the connections. GUI thread only.
class FlangeConnectionBinder {
public:
    static void bind(workspace::FlangeTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                     QObject* context);
};

} // namespace fendral::app
