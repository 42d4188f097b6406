#pragma once

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class RegionSelectionTool;
class SculptTool;
} // namespace fendral::ui

namespace fendral::app {

class AppSessionController;
class MeshEditingController;

// Connects the sculpt page to the mesh editing controller (each page signal to the slot of
// the same role), its mode switch to tool switches and region requests on the bus (the
// process-wide bus when none is given), and its paint history to the command history
// (SculptStrokeHistory: undo of the last stroke through the session). It also puts the page's
// brush list back to its one brush when a new scan arrives (workspace lifetime).
class SculptConnectionBinder {
public:
    // Nothing for a null panel; a null controller or session leaves their connections out.
    static void bind(ui::SculptTool* panel, MeshEditingController* controller, AppSessionController* session,
                     core::CommandManager* history, core::EventBus* bus);

    // The selection product's region page: its button turns the region selection on, its add
    // and clear buttons become region requests, and the selected regions the handler announces
    // are shown on it (workspace lifetime). Nothing for a null page.
    static void bindRegionSelectionPage(ui::RegionSelectionTool* page, core::EventBus* bus);
};

} // namespace fendral::app
