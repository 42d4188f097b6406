#pragma once

class QObject;

namespace fendral {

class EventBus;
class ImportTool;

namespace infrastructure::connections {

// Turns the import page's requests into bus requests for the import handler.
class ImportToolConnectionBinder {
public:
    // Nothing for a null panel or bus; context (the panel when null) ends the connections.
    static void bind(ImportTool* panel, EventBus* bus, QObject* context);
};

} // namespace infrastructure::connections

} // namespace fendral
