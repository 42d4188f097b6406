#pragma once

// The helmet workspace's step marks: which steps' work is done or failed.

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::workspace {
class WorkspaceModel;
} // namespace fendral::workspace

namespace fendral::app {

// Tells the helmet workspace's step model which steps' work is done, from the answers of the
// steps' own handlers: a loaded scan (which starts the design afresh), the head alignment, the
// deformity group, the committed target, the zones, the shell (liner offset and solid build),
// crop, hinge, lid, vents, volume, flatten and the export. The target, zone and shell stages
// also report failure with its reason, which blocks the steps after them; a new result or an
// undo of one of them withdraws every later step's mark. The crop, hinge, lid, vent and volume
// marks follow their history entry: an undo in the step that takes the step's work back
// withdraws its mark (and the later ones), a redo restores it. Bus subscriptions have workspace
// lifetime; the model is reached through a guard. GUI thread only.
class HsdStepWorkBinder {
public:
    // history (may be null: the marks then do not follow undo) outlives the subscriptions.
    static void bind(workspace::WorkspaceModel* model, core::EventBus* bus, core::CommandManager* history);
};

} // namespace fendral::app
