#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class ImportTool;
} // namespace fendral::ui

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

// Wires the import page's densify button and its smoothing and uniform remesh components
// to the whole-mesh edit tools, and their reports back to the page.
class DensifyRemeshConnectionBinder {
public:
    // The bus subscriptions are made even without a panel; the panel connections need it.
    static void bind(ui::ImportTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                     QObject* context);
};

} // namespace fendral::app
