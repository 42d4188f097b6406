#pragma once

// The helmet workspace's step marks: which steps' work is done or failed.

class QWidget;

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

// Questions a scan whose size is no infant's head before the helmet road starts. Once a loaded
// scan has been brought to millimetres (the import's unit guess included), its longest side is
// checked; outside an infant's range the user is asked to check the unit or go on with the
// size. Checking the unit marks the import step failed with the reason, which holds the later
// steps back until a unit change brings the size into range (or a new scan comes). The sizes
// come from the import handler's unit-scale state. GUI thread only.
class HsdHeadSizeBinder {
public:
    static void bind(workspace::WorkspaceModel* model, core::EventBus* bus, QWidget* dialogParent);
};

} // namespace fendral::app
