#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class FingerRotationTool;
} // namespace fendral::ui

namespace fendral::app {

// The finger rotation page of the splint and AFO workspaces: its intents become bus
// requests for the selection and rotation handlers and the active-tool switch (switching
// rotation off goes back to selecting, never to no tool), and the handlers' events fill the
// page. Nothing without page or bus; the connections end with the context, the
// subscriptions with the workspace, and a gone page turns them into no-ops. GUI thread only.
class FingerRotationConnectionBinder {
public:
    static void bind(ui::FingerRotationTool* page, core::EventBus* bus, QObject* context);
};

} // namespace fendral::app
