#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class ToeCapTool;
} // namespace fendral::ui

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

// The toe cap page: its picks (which also switch the view to tool 53), shape edits, apply
// and clear become requests for the toe cap handler; entering and leaving the "toe_cap" step
// activate and deactivate it; the handler's answers reach the page, looked up from the
// workspace at delivery (the panel itself without a workspace). Nothing without a panel or a
// bus; context (the panel when null) ends the connections. GUI thread only.
class ToeCapConnectionBinder {
public:
    static void bind(ui::ToeCapTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                     QObject* context);
};

} // namespace fendral::app
