#pragma once

#include <memory>

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class HelmetShellTool;
class HelmetZonesTool;
} // namespace fendral::ui

namespace fendral::tools::helmet::session {
class DesignSession;
} // namespace fendral::tools::helmet::session

namespace fendral::app {

// The helmet zones and shell pages. Their requests become bus requests of the helmet design
// pipeline (zones, liner offset, shell build) and of the trim-line tool; the answers come
// back as the pages' status texts, the zone parameters in force and, after an undone liner
// offset, the thicknesses of the workspace's design session (none without it). Texts are translated when shown. Qt
// connections end with the page or the context object; bus subscriptions are of workspace
// lifetime and touch a page only while it lives. A null page or bus wires nothing.
// GUI thread only.
class HelmetShellConnectionBinder {
public:
    static void bindZones(ui::HelmetZonesTool* page, core::EventBus* bus, QObject* context);
    static void bindShell(ui::HelmetShellTool* page, core::EventBus* bus, QObject* context,
                          std::shared_ptr<const tools::helmet::session::DesignSession> design);
};

} // namespace fendral::app
