#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class InsolesAlignTool;
class InsolesMeasureTool;
} // namespace fendral::ui

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

class MeshEditingController;

// The insole alignment and measurement pages: their requests become bus requests for the
// landmark handler, the handler's state and measurements reach the pages (looked up from the
// workspace at delivery, so a missing workspace, toolbox or page does nothing), and every
// step change tells the handler which insole step is on screen. The fine-tune button also
// drives the mesh editing controller's gizmo (may be null). Nothing without a bus; a null
// page drops only its own connections; context (the page when null) ends the connections.
// GUI thread only.
class InsolesAlignConnectionBinder {
public:
    static void bind(ui::InsolesAlignTool* alignPanel, ui::InsolesMeasureTool* measurePanel, core::EventBus* bus,
                     workspace::WorkspaceTemplate* workspace, MeshEditingController* controller, QObject* context);
    static void bindAlign(ui::InsolesAlignTool* alignPanel, core::EventBus* bus,
                          workspace::WorkspaceTemplate* workspace, MeshEditingController* controller, QObject* context);
    static void bindMeasure(ui::InsolesMeasureTool* measurePanel, core::EventBus* bus,
                            workspace::WorkspaceTemplate* workspace, QObject* context);
};

} // namespace fendral::app
