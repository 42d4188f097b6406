#pragma once

#include "core/tools/ToolId.h"

#include <vector>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

class ControllerHub;

// A step whose handler hears when its page is shown and when it is left, and the tool made
// active as its page is shown (ToolNone: none).
struct HeardStep {
    const char* stepKey = nullptr;
    core::ToolId toolWhenShown = core::ToolNone;
};

// Turns the workspace's own step change into what the tools wait for. On every step change,
// in this order: workspaceStepChangedEvent; the session controller's step change; a
// WorkflowStepEnteredEvent with the product code and the step key; for each heard step whose
// page the toolbox holds, in the order given, a StepActiveChangedEvent saying whether it is
// now shown, after the active tool of a step that takes one when shown; in the limb products the alignment page's
// activation and the ring page's toggle when their page comes up. Also keeps the alignment page's activate text in step
// with the active tool. Every connection dies with the workspace; bus subscriptions have workspace lifetime. GUI thread
// only.
class WorkspaceStepConnectionBinder {
public:
    // Nothing for a null workspace. A null bus falls back to the process-wide bus; without
    // either only the session controller is told. A null hub skips the session controller.
    static void bind(workspace::WorkspaceTemplate* workspace, ControllerHub* hub, core::EventBus* bus,
                     std::vector<HeardStep> heardSteps);
};

} // namespace fendral::app
