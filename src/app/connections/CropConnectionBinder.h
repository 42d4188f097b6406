#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class CropTool;
} // namespace fendral::ui

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

// The crop page of a workspace: its requests become bus requests for the crop handler, and
// the handler's progress and state reach the page (looked up at delivery, so a missing
// workspace, toolbox or page makes them do nothing). GUI thread only.
class CropConnectionBinder {
public:
    static constexpr const char* kPageKey = "crop";

    // The workspace's crop page, or null.
    static ui::CropTool* cropPanelOf(workspace::WorkspaceTemplate* workspace);
    // Nothing without a page or a bus; context (the page when null) ends the connections.
    // The answers reach the workspace's crop page, or `panel` itself when workspace is null.
    static void bind(ui::CropTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                     QObject* context);
};

} // namespace fendral::app
