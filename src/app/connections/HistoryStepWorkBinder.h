#pragma once

// The step marks of the products whose steps' work is what their history records.

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::workspace {
class WorkspaceModel;
} // namespace fendral::workspace

namespace fendral::app {

// Tells a workspace's step model which steps' work is done, for the products whose every
// step commits its work to the step's history: a step is done while a change made there
// (not a marker edit) stands, undone it is not, or while the alignment the user applied
// stands unchanged (an upright scan needs no turn); the import step also once a scan is
// loaded, which starts every step afresh; an export step (the model or the selection file)
// once its page wrote a file of the surface as it stands; a step whose work is a result rather
// than a change (the head slices, the head photos, the foot measurements) while that result
// stands. Visiting a step marks nothing. Bus subscriptions have
// workspace lifetime; the model is reached through a guard; the history must outlive the subscriptions (both belong to
// the workspace). GUI thread only.
class HistoryStepWorkBinder {
public:
    static void bind(workspace::WorkspaceModel* model, core::EventBus* bus, const core::CommandManager* history);
};

} // namespace fendral::app
