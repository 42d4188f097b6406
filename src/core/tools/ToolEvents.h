#pragma once

#include "core/tools/ToolId.h"

// Events of the active-tool switch.

namespace fendral::core {

struct ActiveToolChangedEvent {
    ToolId toolId = ToolNone;
};

// Asks the active-tool switch to make this tool active (0 "none" deactivates).
struct SetActiveToolEvent {
    ToolId toolId = ToolNone;
};

// The active tool was deactivated without a successor (step change, workspace teardown).
struct ToolsDeactivatedEvent { };

} // namespace fendral::core
