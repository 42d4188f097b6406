#pragma once

#include "workspace/ToolId.h"

// Events first published by the workspace framework and its active-tool switch.

struct ActiveToolChangedEvent {
    ToolId toolId = ToolNone;
};

// Asks the active-tool switch to make this tool active (0 "none" deactivates).
struct SetActiveToolEvent {
    ToolId toolId = ToolNone;
};

// The active tool was deactivated without a successor (step change, workspace teardown).
struct ToolsDeactivatedEvent {
};

// Mesh adoption moved the adopted mesh by this translation (millimetres): the negated
// centre of its bounding box.
struct MeshImportCenteredEvent {
    double offsetX = 0.0;
    double offsetY = 0.0;
    double offsetZ = 0.0;
};

// The head layers and head slices of the previous scan were cleared (every adoption).
struct HeadSlicesResetEvent {
};

// The head landmarks of the previous scan were removed.
struct HeadMarkersResetEvent {
};
