#pragma once

class QWidget;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::workspace {
class WorkspaceModel;
} // namespace fendral::workspace

namespace fendral::app {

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
