#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class RingTool;
} // namespace fendral::ui

namespace fendral::app {

class MeshEditingController;

// The ring page's requests: activating and deactivating the ring tool go through the
// controller (activation is also announced on the bus), every other request becomes its
// bus event. Nothing without a page or a bus; context (the page when null) ends the
// connections. GUI thread only.
class RingConnectionBinder {
public:
    static void bind(ui::RingTool* panel, MeshEditingController* controller, core::EventBus* bus, QObject* context);
};

} // namespace fendral::app
