#include "workspace/ToolManager.h"

#include "core/events/EventBus.h"
#include "core/tools/ITool.h"
#include "core/tools/ToolEvents.h"
#include "mesh/NeighbourEvents.h"
#include "workspace/ToolContainer.h"

namespace fendral {

ToolManager::ToolManager(ToolContainer* container, EventBus* bus)
    : ToolManager(container ? ToolLookup([container](ToolId id) { return container->findTool(id); }) : ToolLookup(),
                  bus)
{ }

ToolManager::ToolManager(ToolLookup lookup, EventBus* bus)
    : lookup_(std::move(lookup))
    , bus_(bus)
{ }

void ToolManager::registerEvents()
{
    if (!bus_)
        return;
    bus_->subscribe<workspaceStepChangedEvent>([this](workspaceStepChangedEvent&) { deactivateActiveTool(); });
    bus_->subscribe<SetActiveToolEvent>([this](SetActiveToolEvent& event) { setActiveTool(event.toolId); });
}

void ToolManager::setActiveTool(ToolId toolId)
{
    if (!lookup_ || toolId == activeToolId_)
        return;
    if (activeToolId_ != ToolNone) {
        if (ITool* old = lookup_(activeToolId_)) {
            if (bus_)
                old->onDeactivated(bus_);
            old->deactivate();
        }
    }
    if (ITool* next = lookup_(toolId)) {
        next->activate();
        next->onActivated(bus_);
    }
    activeToolId_ = toolId;
    if (bus_)
        bus_->publish(ActiveToolChangedEvent{toolId});
}

void ToolManager::deactivateActiveTool()
{
    if (!lookup_) {
        activeToolId_ = ToolNone;
        return;
    }
    if (activeToolId_ != ToolNone) {
        if (ITool* active = lookup_(activeToolId_)) {
            try {
                active->deactivate();
            } catch (...) {
                // A tool that fails to clean up must not keep the workspace from moving on.
            }
        }
    }
    activeToolId_ = ToolNone;
    if (bus_)
        bus_->publish(ToolsDeactivatedEvent{});
}

} // namespace fendral
