#include "tools/surface/SmoothingCommand.h"

#include "core/i18n/Lang.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/Mesh.h"
#include "tools/WorkingMeshExchange.h"

#include <vtkPolyData.h>

#include <stdexcept>
#include <utility>

namespace fendral::tools::surface {

SmoothingCommand::SmoothingCommand(mesh::IMeshModule* meshModuleIn, fendral::mesh::ISceneView* sceneViewIn,
                                   std::unique_ptr<geometry::surface::SmoothingService> smootherIn,
                                   const geometry::surface::SmoothingParams& parametersIn, core::EventBus* busIn)
    : meshModule(meshModuleIn)
    , sceneView(sceneViewIn)
    , bus(busIn)
    , smoother(std::move(smootherIn))
    , parameters(parametersIn)
{ }

SmoothingCommand::~SmoothingCommand() = default;

bool SmoothingCommand::prepareForeground()
{
    succeededFlag = false;
    mesh::Mesh* mesh = tools::findWorkingMesh(meshModule);
    if (!smoother || !mesh || !mesh->polyData) {
        return false;
    }
    workingPolyData = mesh::deepCopyPolyData(mesh->polyData);
    return true;
}

void SmoothingCommand::computeBackground()
{
    smoother->setParameters(parameters);
    smoother->smooth(workingPolyData);
}

void SmoothingCommand::finishForeground()
{
    mesh::Mesh* mesh = tools::findWorkingMesh(meshModule);
    if (!mesh) {
        workingPolyData = nullptr;
        return;
    }
    surfaces.install(*mesh, std::move(workingPolyData), sceneView, bus);
    workingPolyData = nullptr;
    succeededFlag = true;
}

std::string SmoothingCommand::busyMessage() const
{
    return core::Lang::s("sys_cmd_smoothing_busy").toStdString();
}

// A smoothing run without a view is recorded too, so undo and redo render only when there
// is a view rather than requiring one.
void SmoothingCommand::undo()
{
    mesh::Mesh* mesh = tools::findWorkingMesh(meshModule);
    if (!mesh || !surfaces.holdsState() || !surfaces.showsResult()) {
        return;
    }
    if (!surfaces.undo(*mesh, sceneView, bus)) {
        throw std::runtime_error("the working surface is no longer the one this smoothing left");
    }
}

void SmoothingCommand::redo()
{
    mesh::Mesh* mesh = tools::findWorkingMesh(meshModule);
    if (!mesh || !surfaces.holdsState() || surfaces.showsResult()) {
        return;
    }
    if (!surfaces.redo(*mesh, sceneView, bus)) {
        throw std::runtime_error("the working surface is no longer the one this smoothing was undone to");
    }
}

} // namespace fendral::tools::surface
