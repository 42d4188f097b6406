#pragma once

#include <vector>

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class HsdLidTool;
} // namespace fendral::ui

namespace fendral::app {

// The helmet's lid pages (the assembly page's lid tab and the lid step's page) and the lid
// handler: each page's requests become lid request events on the bus (the preview request as
// the page built it); the handler's preview, seam and cut answers reach every page still
// alive, in list order, so all copies show the same. Null and repeated pages are skipped;
// with no page nothing is subscribed. Connections end with the context (or the page); the
// bus subscriptions live as long as the workspace. GUI thread only.
class HsdLidConnectionBinder {
public:
    static void bind(const std::vector<ui::HsdLidTool*>& pages, core::EventBus* bus, QObject* context);
};

} // namespace fendral::app
