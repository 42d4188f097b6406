#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::app {

// Turns the measurement switches of the 3D view (angle, distance, perimeter, volume) into
// toggle requests for the side-panel measurement tools, carrying the new state.
class SideToolConnectionBinder {
public:
    // Nothing for a null view, or without a bus (the process-wide one when none is given);
    // context (the view when null) ends the connections.
    static void bind(viewport::VtkWidget* view, core::EventBus* bus, QObject* context);
};

} // namespace fendral::app
