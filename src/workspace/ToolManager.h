#pragma once

#include "core/tools/ToolId.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace fendral {

class EventBus;
class ITool;
class ToolContainer;

// The active-tool switch of one workspace. A SetActiveToolEvent for another tool ends the
// active one (onDeactivated hook, then deactivate) and starts the new one (activate, then
// the onActivated hook), then announces ActiveToolChangedEvent; a mode without a tool is
// only recorded. A step change of the workspace deactivates the active tool.
// GUI thread only.
class ToolManager {
public:
    // The tool stored under an id, or null.
    using ToolLookup = std::function<ITool*(ToolId)>;

    ToolManager(ToolContainer* container, EventBus* bus);
    ToolManager(ToolLookup lookup, EventBus* bus);
    ToolManager(const ToolManager&) = delete;
    ToolManager& operator=(const ToolManager&) = delete;

    // Subscribes workspaceStepChangedEvent, then SetActiveToolEvent (workspace lifetime).
    void registerEvents();

    void setActiveTool(ToolId toolId);
    // Deactivates the active tool (an exception it throws is ignored), clears the active id
    // and announces ToolsDeactivatedEvent.
    void deactivateActiveTool();

    ToolId activeTool() const { return activeToolId_; }

private:
    ToolId activeToolId_ = ToolNone;
    ToolLookup lookup_;
    EventBus* bus_ = nullptr;
};

} // namespace fendral
