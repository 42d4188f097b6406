/*
 * Keeps the id of the active tool and runs the hooks when it changes. Tools are reached through a
 * lookup function, so the switch works with a container or with any other source. Without a lookup
 * no tool can be activated.
 */
#include "workspace/ToolManager.h"

#include "core/events/EventBus.h"
#include "core/tools/ITool.h"
#include "core/tools/ToolEvents.h"
#include "mesh/NeighbourEvents.h"
#include "workspace/ToolContainer.h"

namespace fendral::workspace {

ToolManager::ToolManager(ToolContainer* container, core::EventBus* bus)
    : ToolManager(
          container ? ToolLookup([container](core::ToolId id) { return container->findTool(id); }) : ToolLookup(), bus)
{ }

ToolManager::ToolManager(ToolLookup lookup, core::EventBus* bus)
    : lookup_(std::move(lookup))
    , bus_(bus)
{ }

void ToolManager::registerEvents()
{
    if (!bus_)
        return;
    bus_->subscribe<mesh::workspaceStepChangedEvent>(
        [this](mesh::workspaceStepChangedEvent&) { deactivateActiveTool(); });
    bus_->subscribe<core::SetActiveToolEvent>([this](core::SetActiveToolEvent& event) { setActiveTool(event.toolId); });
}

void ToolManager::setActiveTool(core::ToolId toolId)
{
    // Selecting the active tool again is a no-op: no hook runs and no event goes out.
    if (!lookup_ || toolId == activeToolId_)
        return;
    if (activeToolId_ != core::ToolNone) {
        if (core::ITool* old = lookup_(activeToolId_)) {
            if (bus_)
                old->onDeactivated(bus_);
            old->deactivate();
        }
    }
    if (core::ITool* next = lookup_(toolId)) {
        next->activate();
        next->onActivated(bus_);
    }
    // The id is stored before the event is published, so a listener that calls activeTool()
    // already gets the new one.
    activeToolId_ = toolId;
    if (bus_)
        bus_->publish(core::ActiveToolChangedEvent{toolId});
}

void ToolManager::deactivateActiveTool()
{
    // Without a lookup there is no tool to end, so the id is cleared and nothing is announced.
    if (!lookup_) {
        activeToolId_ = core::ToolNone;
        return;
    }
    if (activeToolId_ != core::ToolNone) {
        if (core::ITool* active = lookup_(activeToolId_)) {
            try {
                active->deactivate();
            } catch (...) {
                // A tool that fails to clean up must not keep the workspace from moving on.
            }
        }
    }
    activeToolId_ = core::ToolNone;
    if (bus_)
        bus_->publish(core::ToolsDeactivatedEvent{});
}

} // namespace fendral::workspace
