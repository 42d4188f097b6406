#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class AnchorExtensionTool;
} // namespace fendral::ui

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

// The anchor extension page's buttons and boxes become bus requests for the anchor handler;
// the handler's status and the size of the block it placed reach the workspace's page (looked
// up when they arrive; the panel itself when workspace is null), the sizes with the boxes'
// signals blocked so nothing goes back. Without a bus the process-wide one is used; without a
// panel only the subscriptions are made. GUI thread only.
class AnchorExtensionConnectionBinder {
public:
    static void bind(ui::AnchorExtensionTool* panel, core::EventBus* bus, QObject* context,
                     workspace::WorkspaceTemplate* workspace);
};

} // namespace fendral::app
