#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::scoliosis::ui {
class ScoliosisClinicalPanel;
} // namespace fendral::scoliosis::ui

namespace fendral::app {

// The scoliosis clinical panel and the scoliosis handler: the panel's request signals become
// request events on the bus (a landmark pick or a pad placement first switches the view to
// tool 62, so clicks on the torso become picks), and the handler's answers reach the panel's
// setters while the panel lives. A null bus means the process-wide one; nothing is connected
// without a panel or without any bus. Qt connections end with the context (the panel when
// null); bus subscriptions have workspace lifetime. GUI thread only.
class ScoliosisConnectionBinder {
public:
    static void bind(scoliosis::ui::ScoliosisClinicalPanel* panel, core::EventBus* bus, QObject* context);
};

} // namespace fendral::app
