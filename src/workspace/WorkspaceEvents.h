#pragma once

#include "workspace/ToolId.h"

// Events first published by the workspace framework and its active-tool switch.

struct ActiveToolChangedEvent {
    ToolId toolId = ToolNone;
};
