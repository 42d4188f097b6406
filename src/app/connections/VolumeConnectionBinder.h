#pragma once

class QObject;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class VolumeTool;
} // namespace fendral::ui

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

// The volume page of a workspace: its values and its apply request become bus events for the
// volume handler, and the handler's started, progress and finished answers reach the page
// (looked up at delivery, so a missing workspace, toolbox or page makes them do nothing).
// Apply sends one request with the page's parameter record, every time; its Cancel becomes
// the cancel request. The finish message stays on the page
// (red for a failure) while the surface it built stands: with the history given, an undo or
// redo on the volume step shows the message of the build the history then holds, or none.
// GUI thread only.
class VolumeConnectionBinder {
public:
    static constexpr const char* kPageKey = "volume";

    // The workspace's volume page, or null.
    static ui::VolumeTool* volumePanelOf(workspace::WorkspaceTemplate* workspace);
    // Nothing without a page or a bus; context (the page when null) ends the connections.
    // A defaultThicknessMm above 0 sets the product's starting thickness, with
    // minimumThicknessMm (when above 0, else 0) as the lowest thickness and gradient edge.
    static void bind(ui::VolumeTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                     QObject* context, double defaultThicknessMm, double minimumThicknessMm,
                     const core::CommandManager* history = nullptr);
};

} // namespace fendral::app
