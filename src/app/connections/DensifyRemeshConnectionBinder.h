#pragma once

class QObject;

namespace fendral {

class EventBus;
class ImportTool;
class WorkspaceTemplate;

namespace infrastructure::connections {

// Wires the import page's densify button and its smoothing and uniform remesh components
// to the whole-mesh edit tools, and their reports back to the page.
class DensifyRemeshConnectionBinder {
public:
    // The bus subscriptions are made even without a panel; the panel connections need it.
    static void bind(ImportTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context);
};

} // namespace infrastructure::connections

} // namespace fendral
