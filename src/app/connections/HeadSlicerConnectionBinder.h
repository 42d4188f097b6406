#pragma once

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class HeadSlicerTool;
} // namespace fendral::ui

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::workspace {
class ToolContainer;
} // namespace fendral::workspace

namespace fendral::app {

class HeadClinicalController;

// The head slicing page: its requests reach the head clinical controller (add, remove,
// move, auto-populate, preview, edit, legend, overlays, axes); after a removal or a move the
// slice rows are published again on the next turn of the event loop; a reset of the head
// slices empties the page and the controller's slices. The 3D view's legend rows toggle
// their line and the hover read-out shows in the view's floating label. Every connection
// ends with the page (or the view); bus handlers check the page at call time.
// GUI thread only.
class HeadSlicerConnectionBinder {
public:
    static void bind(ui::HeadSlicerTool* panel, HeadClinicalController* controller, core::EventBus* bus,
                     workspace::ToolContainer* toolContainer);
    // The view's side: legend row clicks, the hover read-out and unit changes.
    static void bindView(viewport::VtkWidget* view, HeadClinicalController* controller, core::EventBus* bus);
};

} // namespace fendral::app
