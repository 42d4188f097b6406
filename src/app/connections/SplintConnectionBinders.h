#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class PalmarCutTool;
class SplintBridgeTool;
class SplintFlareTool;
class SplintGrowTool;
class SplintPatternTool;
class StrapSlotTool;
} // namespace fendral::ui

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

// The splint grow page: showing it switches the view to the grow tool mode and activates the
// handler, Apply Grow becomes the grow request; the handler's started, progress and finished
// events reach the page shown by the workspace's toolbox (the page given when there is no
// workspace). Nothing without a page or a bus; context (the page when null) ends the
// connections. GUI thread only.
class SplintGrowConnectionBinder {
public:
    static void bind(ui::SplintGrowTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                     QObject* context);
};

// The palmar cut page: Start switches to the palmar cut tool mode before it asks the handler
// to start; depth, flip, Reset Spline, Preview Cut, Confirm and Back become their requests;
// the handler's busy, ready, status, snapped depth and preview events reach the page.
// Same rules as the grow binder.
class SplintPalmarCutConnectionBinder {
public:
    static void bind(ui::PalmarCutTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                     QObject* context);
};

// The splint pattern page: showing it switches the view to the pattern tool mode and activates
// the handler; both generate buttons become layout requests (the region one with regionOnly 1),
// Apply Pattern the apply request; the handler's layout and apply events drive the page's busy
// state and progress. Same rules as the grow binder.
class SplintPatternConnectionBinder {
public:
    static void bind(ui::SplintPatternTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                     QObject* context);
};

// The rim flare page: showing it activates the flare handler; Add Edge (checked) asks for a
// rim pick and (unchecked) ends it; a row's split, delete, endpoint and direction buttons,
// Clear All, the split banner's Done and Cancel and Apply become their requests; the
// handler's segment, split-mode and flare-run events reach the page. Same rules as the grow
// binder.
class SplintFlareConnectionBinder {
public:
    static void bind(ui::SplintFlareTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                     QObject* context);
};

// The strap slot page: showing it switches the view to the strap slot tool mode and
// activates the handler; Add Slot, Edit Mode, the Cut/Add tabs, the list's current row, the
// parameter boxes, Remove Selected, Clear All and Apply become their requests; the handler's
// list, edit-mode, apply and add-notice events reach the page. Same rules as the grow binder.
class SplintStrapConnectionBinder {
public:
    static void bind(ui::StrapSlotTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                     QObject* context);
};

// The bridge page: Select Edges asks for the three rim picks, Preview, Apply and Clear become
// their requests; the handler's selection and completion events reach the page. Same rules as
// the grow binder.
class SplintBridgeConnectionBinder {
public:
    static void bind(ui::SplintBridgeTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                     QObject* context);
};

} // namespace fendral::app
