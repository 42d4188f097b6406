#pragma once

// The brace workspace's step marks: which steps' work is done.

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::workspace {
class WorkspaceModel;
} // namespace fendral::workspace

namespace fendral::app {

// Tells the brace workspace's step model which steps' work is done, from the brace handler's
// answers: a loaded torso scan (which starts the case afresh), the alignment standing on its
// landmarks, the curve analysis, a design whose result was accepted, the pad, trim-line and
// custom steps once left with that design standing, and the exported brace. Losing a result
// (a cleared case, an undone alignment, a failed design, an edit that leaves the shell stale)
// withdraws the marks of the steps that stood on it. Visiting a step marks nothing. Bus
// subscriptions have workspace lifetime; the model is reached through a guard. GUI thread only.
class ScoliosisStepWorkBinder {
public:
    static void bind(workspace::WorkspaceModel* model, core::EventBus* bus);
};

} // namespace fendral::app
