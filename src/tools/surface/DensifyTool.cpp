/*
 * Answers a DensifyRequestedEvent by running a DensifyCommand asynchronously and reporting on the
 * event bus. A busy event goes out before the command starts; the completion callback publishes
 * the working mesh's density, then the closing busy event with the outcome.
 */
#include "tools/surface/DensifyTool.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "geometry/surface/MeshDensityService.h"
#include "mesh/Mesh.h"
#include "mesh/commands/PolyDataSnapshot.h"
#include "tools/MeshEditEvents.h"
#include "tools/surface/DensifyCommand.h"
#include "tools/surface/WholeMeshEditEvents.h"

#include <vtkPolyData.h>

#include <utility>

namespace fendral::tools::surface {

namespace {

void publishBusy(core::EventBus* bus, bool busy, bool succeeded, std::string failureKey = {})
{
    if (bus) {
        bus->publish(DensifyBusyEvent{busy, succeeded, std::move(failureKey)});
    }
}

} // namespace

DensifyTool::DensifyTool(const WholeMeshEditToolDeps* deps)
    : deps(deps)
{ }

DensifyTool::~DensifyTool()
{
    // The callback holds its own reference to this flag. Once it is false the callback leaves the
    // mesh alone but still publishes the closing busy event.
    alive->store(false);
}

void DensifyTool::registerEvents()
{
    // Clearing first keeps a second call from handling each request twice.
    subscriptions.clear();
    if (!deps || !deps->eventBus) {
        return;
    }
    subscriptions.add(deps->eventBus, deps->eventBus->subscribe<DensifyRequestedEvent>(
                                          [this](DensifyRequestedEvent& request) { onRequest(request); }));
}

void DensifyTool::onRequest(const DensifyRequestedEvent& request)
{
    if (!deps || !deps->commandManager) {
        return;
    }
    auto service = std::make_unique<geometry::surface::MeshDensityService>();
    service->targetEdgeLength = request.targetEdgeLength;
    service->targetVertexCount = request.targetVertexCount;
    // Copied before the service is moved into the command, because the callback needs it for
    // analyze().
    const geometry::surface::MeshDensityService settings = *service;

    core::EventBus* bus = deps->eventBus;
    publishBusy(bus, true, false);
    // Shared so that the callback can read the key the command wrote, even if the command is
    // already gone.
    auto failureKey = std::make_shared<std::string>();
    auto command = std::make_unique<DensifyCommand>(deps->meshModule, deps->sceneView, std::move(service),
                                                    request.subdivisionLevels, bus, failureKey);
    mesh::IMeshModule* meshModule = deps->meshModule;
    deps->commandManager->executeCommandAsync(
        std::move(command), [settings, meshModule, bus, failureKey, alive = alive](bool succeeded) {
            // The mesh is measured after a failure too, not just after a success.
            const mesh::Mesh* mesh = alive->load() ? mesh::workingMesh(meshModule) : nullptr;
            if (mesh && mesh->polyData && bus) {
                bus->publish(makeMeshDensityCheckedEvent(settings.analyze(mesh->polyData)));
            }
            publishBusy(bus, false, succeeded, succeeded ? std::string() : *failureKey);
        });
}

} // namespace fendral::tools::surface
