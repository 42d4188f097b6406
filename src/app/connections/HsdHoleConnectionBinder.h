#pragma once

#include <vector>

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class HsdHoleTool;
} // namespace fendral::ui

namespace fendral::app {

// The hole pages (the assembly page's hole tab and the hole step's page) and the hole
// handler: each page's requests become hole request events on the bus; the handler's region
// list, loop state, preview, started, blocked and finished answers reach every page still
// alive, in list order, so all copies show the same. The apply's start, progress and end also
// go to the process-wide bus as background-task events for the busy overlay. An apply queued
// behind another job keeps the pages busy with Clear enabled: Clear withdraws it and releases
// the pages. Null and
// repeated pages are skipped; with no page nothing is subscribed. Connections end with the
// context (or the page); the bus subscriptions live as long as the workspace. GUI thread only.
class HsdHoleConnectionBinder {
public:
    static void bind(const std::vector<ui::HsdHoleTool*>& pages, core::EventBus* bus, QObject* context);
};

} // namespace fendral::app
