#include "tools/import/ReplaceWorkingSurfaceCommand.h"

#include "mesh/Mesh.h"
#include "tools/DeepCopyPolyData.h"
#include "tools/WorkingMeshExchange.h"

#include <vtkPolyData.h>

#include <utility>

namespace fendral::tools {

ReplaceWorkingSurfaceCommand::ReplaceWorkingSurfaceCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* sceneView,
                                                           core::EventBus* bus, vtkSmartPointer<vtkPolyData> newSurface,
                                                           std::string name)
    : meshModule_(meshModule)
    , sceneView_(sceneView)
    , bus_(bus)
    , newSurface_(std::move(newSurface))
    , name_(std::move(name))
{ }

ReplaceWorkingSurfaceCommand::~ReplaceWorkingSurfaceCommand() = default;

void ReplaceWorkingSurfaceCommand::setRestoreHooks(std::function<void()> afterUndo, std::function<void()> afterRedo)
{
    afterUndo_ = std::move(afterUndo);
    afterRedo_ = std::move(afterRedo);
}

void ReplaceWorkingSurfaceCommand::execute()
{
    succeeded_ = false;
    mesh::Mesh* mesh = tools::findWorkingMesh(meshModule_);
    if (!mesh || !mesh->polyData || !newSurface_ || newSurface_->GetNumberOfCells() == 0) {
        return;
    }
    before_ = deepCopyPolyData(mesh->polyData);
    tools::installWorkingSurface(*mesh, newSurface_, sceneView_, bus_);
    newSurface_ = nullptr;
    succeeded_ = true;
}

void ReplaceWorkingSurfaceCommand::undo()
{
    mesh::Mesh* mesh = tools::findWorkingMesh(meshModule_);
    if (!before_ || !mesh) {
        return;
    }
    after_ = deepCopyPolyData(mesh->polyData);
    tools::restoreWorkingSurface(*mesh, before_, sceneView_, bus_);
    if (afterUndo_) {
        afterUndo_();
    }
}

void ReplaceWorkingSurfaceCommand::redo()
{
    mesh::Mesh* mesh = tools::findWorkingMesh(meshModule_);
    if (!after_ || !mesh) {
        return;
    }
    tools::restoreWorkingSurface(*mesh, after_, sceneView_, bus_);
    if (afterRedo_) {
        afterRedo_();
    }
}

} // namespace fendral::tools
