#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class LegEdgeCurlTool;
} // namespace fendral::ui

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

// The leg edge curl page's edits become the curl tool's requests, and the tool's status, its
// open-edge count and its no-open-edge answer reach the workspace's page (looked up when they
// arrive; the panel itself when workspace is null). Without a bus the process-wide one is
// used; without a panel only the subscriptions are made. GUI thread only.
class LegEdgeCurlConnectionBinder {
public:
    static void bind(ui::LegEdgeCurlTool* panel, core::EventBus* bus, QObject* context,
                     workspace::WorkspaceTemplate* workspace);
};

} // namespace fendral::app
