#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

// Shows what the import handler reports on the import page (unit state, analysis state,
// hole-fill preview, refusals) and owns the shell repair dialog: at most one per
// workspace, whose choice goes back as ShellRepairRequestedEvent (keep largest 0, delete
// enclosed 1, anything else -10).
class ImportConnectionBinder {
public:
    // Nothing without a bus; context (the workspace when null) ends the dialog connections.
    static void bind(core::EventBus* bus, workspace::WorkspaceTemplate* workspace, QObject* context);
};

} // namespace fendral::app
