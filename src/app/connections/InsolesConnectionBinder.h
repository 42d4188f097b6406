#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class InsolesArchFillTool;
class InsolesRegionSelectionTool;
class InsolesShellTool;
} // namespace fendral::ui

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

// The insole region and shell pages: their requests become bus requests (a null page drops
// only its own connections). The shell's result reaches its page once the shell step has a
// handler that reports one. Nothing without a bus; context (the page when null) ends the
// connections. GUI thread only.
class InsolesConnectionBinder {
public:
    static void bind(ui::InsolesRegionSelectionTool* regionPanel, ui::InsolesShellTool* shellPanel, core::EventBus* bus,
                     QObject* context);
};

// The insole arch fill page: its requests become bus requests, and on every step change the
// handler is told whether the arch fill step is on screen, after the page's current region
// settings when it is. Nothing without a page or a bus. GUI thread only.
class InsolesArchFillConnectionBinder {
public:
    static void bind(ui::InsolesArchFillTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                     QObject* context);
};

} // namespace fendral::app
