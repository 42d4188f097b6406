#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class LimbLengtheningTool;
} // namespace fendral::ui

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

// The limb lengthening page's edits become bus requests for the limb lengthening handler,
// and the handler's range and apply answers reach the workspace's page (looked up when they
// arrive; nothing without one; the panel itself when workspace is null). Without a bus the process-wide one is used;
// without a panel only the subscriptions are made. context (the page when null) ends the connections. GUI thread only.
class LimbLengtheningConnectionBinder {
public:
    static void bind(ui::LimbLengtheningTool* panel, core::EventBus* bus, QObject* context,
                     workspace::WorkspaceTemplate* workspace);
};

} // namespace fendral::app
