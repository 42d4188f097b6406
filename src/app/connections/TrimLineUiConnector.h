#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class CropTool;
} // namespace fendral::ui

namespace fendral::app {

// The crop page's trim-line section: shows the product's section (kind 1 helmet lines, 2 leg
// line, 3 insole outline), turns its requests into bus requests for the trim-line handler and
// shows the handler's answers. Does nothing without a page or a context or for kind 0; the
// connections end with context, and the answers reach the page only while it exists.
// GUI thread only.
class TrimLineUiConnector {
public:
    static void wire(ui::CropTool* panel, int kind, core::EventBus& bus, QObject* context);
};

} // namespace fendral::app
