#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class MoldTool;
} // namespace fendral::ui

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

// The mould page: its buttons and values become requests for the mould handler (Activate
// Tool also switches the view to tool 54); the handler's answers reach the page, looked up
// from the workspace at delivery (the panel itself without a workspace). The subscriptions
// are made even without a panel; nothing at all without a bus. context (the panel when null)
// ends the connections. GUI thread only.
class MoldConnectionBinder {
public:
    static void bind(ui::MoldTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                     QObject* context);
};

} // namespace fendral::app
