#pragma once

#include "core/tools/ToolEvents.h"

#include <string>

// Events first published by the workspace framework and its active-tool switch.

namespace fendral::workspace {

// Mesh adoption moved the adopted mesh by this translation (millimetres): the negated
// centre of its bounding box.
struct MeshImportCenteredEvent {
    double offsetX = 0.0;
    double offsetY = 0.0;
    double offsetZ = 0.0;
};

// The head layers and head slices of the previous scan were cleared (every adoption).
struct HeadSlicesResetEvent { };

// The head landmarks of the previous scan were removed.
struct HeadMarkersResetEvent { };

// The workspace bootstrap: the previous workspace is about to be torn down (its tools still
// receive this), and the new one is built; name is its product display name (UTF-8).
struct WorkspaceTeardownEvent { };

struct WorkspaceSelectedEvent {
    std::string name;
};

struct HeadAlignmentPersistRequestedEvent { };

struct CranialAutoSaveRequestedEvent { };

// The workspace entered a step: its product code and the step's key (both UTF-8; the key
// is empty for an index outside the step list). Published after every step change.
struct WorkflowStepEnteredEvent {
    std::string productCode;
    std::string stepKey;
};

// On every step change, for each step a family hears (FamilyRegistration::heardSteps) whose
// page the toolbox holds: the step's key (UTF-8) and whether its page is now shown.
struct StepActiveChangedEvent {
    std::string stepKey;
    bool active = false;
};

} // namespace fendral::workspace
