#pragma once

#include <vector>

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class HsdHingeTool;
} // namespace fendral::ui

namespace fendral::app {

// The helmet's hinge pages (the toolbox page and, where one exists, the copy on another
// page) and the hinge handler: each page's requests become hinge request events on the bus;
// the handler's preview, started, progress, blocked and finished answers reach every page
// still alive, in list order, so all copies show the same. Null and repeated pages are
// skipped. Connections end with the context (or the page); the bus subscriptions live as
// long as the workspace. GUI thread only.
class HsdHingeConnectionBinder {
public:
    static void bind(const std::vector<ui::HsdHingeTool*>& pages, core::EventBus* bus, QObject* context);
};

} // namespace fendral::app
