#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class AfoAlignTool;
} // namespace fendral::ui

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

class MeshEditingController;

// The AFO alignment page: its pick, align and clear buttons become requests for the AFO
// alignment handler (a pick also switches the view to tool 59), its gizmo buttons drive the
// mesh editing controller (may be null), and the handler's answers reach the page, looked up
// from the workspace at delivery. Every WorkspaceSelectedEvent shows this page instead of the
// generic alignment page for "AFO" and "Insoles", and the generic one for any other product.
// Nothing without a panel or a bus; context (the panel when null) ends the connections.
// GUI thread only.
class AfoAlignConnectionBinder {
public:
    static void bind(ui::AfoAlignTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                     MeshEditingController* controller, QObject* context);
};

} // namespace fendral::app
