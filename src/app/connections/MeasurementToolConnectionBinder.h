#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::app {

// Turns the measurement switches of the 3D view's toolbar into tool switch requests.
class MeasurementToolConnectionBinder {
public:
    // Nothing for a null view or bus; context (the view when null) ends the connections.
    static void bind(viewport::VtkWidget* view, core::EventBus* bus, QObject* context);
};

} // namespace fendral::app
