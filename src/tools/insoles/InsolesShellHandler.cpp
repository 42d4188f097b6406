/*
 * Keeps a closed shell mesh beside the working mesh "default", by two paths that share one service
 * and one set of parameters. A build request runs as a command in the history and is answered with
 * an event that says whether it worked. A refresh request swaps the stored shell directly, without
 * the history and without an answer. Both paths start from bus events, so subscribeEvents has to
 * run before either request is heard.
 */
#include "tools/insoles/InsolesShellHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/commands/ApplyInsolesShellCommand.h"
#include "tools/insoles/InsolesEvents.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <memory>

namespace fendral::tools::insoles {

namespace insoles = geometry::insoles;

namespace {

mesh::Mesh* shellMeshNamed(mesh::IMeshModule* module, const std::string& name)
{
    mesh::MeshHandler* meshes = module ? module->meshHandler() : nullptr;
    return meshes ? meshes->getMesh(name) : nullptr;
}

} // namespace

InsolesShellHandler::InsolesShellHandler(InsolesShellHandlerDeps deps)
    : deps_(std::move(deps))
{ }

void InsolesShellHandler::subscribeEvents()
{
    // Dropping the earlier subscriptions first keeps a repeated call from handling one request
    // twice.
    subscriptions_.clear();
    core::EventBus* bus = deps_.bus;
    if (!bus) {
        return;
    }
    subscriptions_.add(bus, bus->subscribe<ApplyInsolesShellRequestedEvent>(
                                [this](ApplyInsolesShellRequestedEvent&) { buildShell(); }));
    subscriptions_.add(bus, bus->subscribe<mesh::InsolesShellRefreshRequestedEvent>(
                                [this](mesh::InsolesShellRefreshRequestedEvent&) { refreshShell(); }));
}

void InsolesShellHandler::publishResult(bool success, const char* key)
{
    if (deps_.bus) {
        deps_.bus->publish(InsolesShellAppliedEvent{success, core::Lang::s(key).toStdString()});
    }
}

// A missing mesh, one without polydata and one with zero points all get the same "no mesh" answer,
// before any command is made.
void InsolesShellHandler::buildShell()
{
    mesh::Mesh* sole = shellMeshNamed(deps_.meshModule, "default");
    if (!sole || !sole->polyData || sole->polyData->GetNumberOfPoints() == 0) {
        publishResult(false, "ins_shell_no_mesh");
        return;
    }
    if (!deps_.commandManager) {
        publishResult(false, "ins_shell_busy");
        return;
    }
    auto command = std::make_unique<mesh::ApplyInsolesShellCommand>(
        deps_.meshModule, deps_.sceneView, &service_, insoles::insoleShellParameters(), "default", kShellMeshName);
    // The history keeps the command (and its callback) beyond this call and this handler.
    auto answered = std::make_shared<bool>(false);
    // Built to outlive the handler: it captures the bus by value and only a weak pointer to
    // alive_, so it stays silent once the handler is gone. The shared flag lets the first run
    // alone publish, so a later run of the same command, such as a redo, sends no second answer.
    command->setResultCallback([alive = std::weak_ptr<bool>(alive_), answered, bus = deps_.bus](bool built) {
        if (*answered || alive.expired()) {
            return;
        }
        *answered = true;
        if (bus) {
            bus->publish(InsolesShellAppliedEvent{
                built, core::Lang::s(built ? "ins_shell_done" : "ins_shell_failed").toStdString()});
        }
    });
    const bool ran = deps_.commandManager->executeCommand(std::move(command));
    // Speaks up only if the command was refused before it could report. When the callback has
    // already published "ins_shell_failed", the flag is set and nothing more is sent.
    if (!ran && !*answered) {
        publishResult(false, "ins_shell_busy");
    }
}

void InsolesShellHandler::refreshShell()
{
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* old = meshes ? meshes->getMesh(kShellMeshName) : nullptr;
    mesh::Mesh* sole = meshes ? meshes->getMesh("default") : nullptr;
    // Without an existing shell there is nothing to follow, so a refresh never creates the first
    // one.
    if (!old || !sole || !sole->polyData) {
        return;
    }
    const vtkSmartPointer<vtkPolyData> shell = service_.createShell(sole->polyData, insoles::insoleShellParameters());
    // The old shell is still untouched here, so an empty result leaves it stored and on view.
    if (!shell || shell->GetNumberOfPoints() == 0) {
        return;
    }
    const mesh::Mesh fresh(shell);
    // Copying the property's values, not its pointer, gives the shell the look of the sole while
    // later changes to one leave the other alone.
    if (sole->actor) {
        fresh.actor->GetProperty()->DeepCopy(sole->actor->GetProperty());
    }
    // The old actor leaves the view while its mesh is still stored; old is not used after
    // removeMesh.
    if (deps_.sceneView && old->actor && deps_.sceneView->hasProp(old->actor)) {
        deps_.sceneView->removeProp(old->actor);
    }
    meshes->removeMesh(kShellMeshName);
    meshes->setMesh(kShellMeshName, fresh);
    if (deps_.sceneView) {
        // The view gets the actor of the stored mesh, looked up again, which is the one the next
        // refresh will find and remove.
        if (mesh::Mesh* stored = meshes->getMesh(kShellMeshName); stored && stored->actor) {
            deps_.sceneView->addProp(stored->actor);
        }
        deps_.sceneView->render();
    }
}

} // namespace fendral::tools::insoles
