#pragma once

#include <functional>

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class SculptTool;
} // namespace fendral::ui

namespace fendral::app {

// Keeps the sculpt page's paint history true to the command history. Each listed stroke is
// tied to the stroke command it recorded; the page shows the strokes whose commands are on
// the undo stack (after every undo or redo and whenever the page is shown again), keeps the
// undone ones for a redo and forgets them once a new stroke ends their redo.
//
// The page's "undo last stroke" takes back everything recorded since that stroke began
// (the reshaping of a painted area included) with undoOnce, one history step at a time,
// and stops when an undo is refused. Subscriptions have workspace lifetime; the page may
// die first. GUI thread only.
class SculptStrokeHistory {
public:
    // A null history or bus leaves the page as it is; undoOnce may be empty.
    static void follow(ui::SculptTool* page, core::CommandManager* history, core::EventBus& bus,
                       std::function<void()> undoOnce);
};

} // namespace fendral::app
