#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class ImportTool;
} // namespace fendral::ui

namespace fendral::app {

// Turns the import page's requests into bus requests for the import handler.
class ImportToolConnectionBinder {
public:
    // Nothing for a null panel or bus; context (the panel when null) ends the connections.
    static void bind(ui::ImportTool* panel, core::EventBus* bus, QObject* context);
};

} // namespace fendral::app
