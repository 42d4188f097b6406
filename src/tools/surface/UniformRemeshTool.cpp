/*
 * Starts a uniform remesh for each request on the event bus and brackets it with busy events. The
 * request handler announces the start, hands the command to the command manager, and leaves the
 * closing event to the completion callback.
 */
#include "tools/surface/UniformRemeshTool.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "tools/surface/UniformRemeshCommand.h"
#include "tools/surface/WholeMeshEditEvents.h"

#include <memory>

namespace fendral::tools::surface {

namespace surface = geometry::surface;

namespace {

void publishRemeshBusy(core::EventBus* bus, bool busy, bool succeeded)
{
    if (bus) {
        bus->publish(UniformRemeshBusyEvent{busy, succeeded});
    }
}

} // namespace

UniformRemeshTool::UniformRemeshTool(const WholeMeshEditToolDeps* deps)
    : deps(deps)
{ }

void UniformRemeshTool::registerEvents()
{
    subscriptions.clear();
    if (!deps || !deps->eventBus) {
        return;
    }
    subscriptions.add(deps->eventBus, deps->eventBus->subscribe<UniformRemeshRequestedEvent>(
                                          [this](UniformRemeshRequestedEvent&) { onRequest(); }));
}

void UniformRemeshTool::onRequest()
{
    // Returns before the busy event, since without a command manager no completion would follow to
    // end it.
    if (!deps || !deps->commandManager) {
        return;
    }
    // The completion captures this pointer instead of the tool, so it does not depend on the tool
    // still existing.
    core::EventBus* bus = deps->eventBus;
    publishRemeshBusy(bus, true, false);
    surface::RemeshOptions parameters;
    parameters.iterations = 2;
    parameters.targetEdgeLength = 0.0;
    deps->commandManager->executeCommandAsync(
        std::make_unique<UniformRemeshCommand>(deps->meshModule, deps->sceneView, parameters, bus),
        [bus](bool succeeded) { publishRemeshBusy(bus, false, succeeded); });
}

} // namespace fendral::tools::surface
