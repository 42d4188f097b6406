#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class ImportTool;
} // namespace fendral::ui

namespace fendral::app {

class AppSessionController;

// Turns the import page's requests into bus requests for the import handler, and its
// lighting changes into calls of the session controller.
class ImportToolConnectionBinder {
public:
    // Nothing for a null panel or bus; controller may be null (the lighting then reaches
    // nothing); context (the panel when null) ends the connections.
    static void bind(ui::ImportTool* panel, core::EventBus* bus, AppSessionController* controller, QObject* context);
};

} // namespace fendral::app
