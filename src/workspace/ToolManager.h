#pragma once

#include "core/tools/ToolId.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace fendral::core {
class EventBus;
class ITool;
} // namespace fendral::core

namespace fendral::workspace {

class ToolContainer;

// The active-tool switch of one workspace. A SetActiveToolEvent for another tool ends the
// active one (onDeactivated hook, then deactivate) and starts the new one (activate, then
// the onActivated hook), then announces ActiveToolChangedEvent; a mode without a tool is
// only recorded. A step change of the workspace deactivates the active tool.
// GUI thread only.
class ToolManager {
public:
    // The tool stored under an id, or null.
    using ToolLookup = std::function<core::ITool*(core::ToolId)>;

    ToolManager(ToolContainer* container, core::EventBus* bus);
    ToolManager(ToolLookup lookup, core::EventBus* bus);
    ToolManager(const ToolManager&) = delete;
    ToolManager& operator=(const ToolManager&) = delete;

    // Subscribes workspaceStepChangedEvent, then SetActiveToolEvent (workspace lifetime).
    void registerEvents();

    void setActiveTool(core::ToolId toolId);
    // Deactivates the active tool (an exception it throws is ignored), clears the active id
    // and announces ToolsDeactivatedEvent.
    void deactivateActiveTool();

    core::ToolId activeTool() const { return activeToolId_; }

private:
    core::ToolId activeToolId_ = core::ToolNone;
    ToolLookup lookup_;
    core::EventBus* bus_ = nullptr;
};

} // namespace fendral::workspace
