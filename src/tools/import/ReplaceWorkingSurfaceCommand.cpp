/*
 * Swaps the working mesh's polydata and lets the undo history swap it back and forth. execute()
 * installs the new surface through surfaces_, which from then on holds what undo() and redo()
 * need. Both look the mesh up afresh and ask surfaces_ which side is showing before they touch it.
 */
#include "tools/import/ReplaceWorkingSurfaceCommand.h"

#include "mesh/Mesh.h"
#include "tools/WorkingMeshExchange.h"

#include <vtkPolyData.h>

#include <stdexcept>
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
    surfaces_.install(*mesh, std::move(newSurface_), sceneView_, bus_);
    // The surface is handed over once: a second execute() finds none, changes nothing and reports
    // no success, so going forward again is left to redo().
    newSurface_ = nullptr;
    succeeded_ = true;
}

void ReplaceWorkingSurfaceCommand::undo()
{
    mesh::Mesh* mesh = tools::findWorkingMesh(meshModule_);
    // Returns quietly when nothing was installed or the result is not showing. A swap refused
    // further down throws instead, so afterUndo_ runs only once the surface went back.
    if (!mesh || !surfaces_.holdsState() || !surfaces_.showsResult()) {
        return;
    }
    if (!surfaces_.undo(*mesh, sceneView_, bus_)) {
        throw std::runtime_error("the working surface is no longer the one this step left");
    }
    if (afterUndo_) {
        afterUndo_();
    }
}

void ReplaceWorkingSurfaceCommand::redo()
{
    mesh::Mesh* mesh = tools::findWorkingMesh(meshModule_);
    if (!mesh || !surfaces_.holdsState() || surfaces_.showsResult()) {
        return;
    }
    if (!surfaces_.redo(*mesh, sceneView_, bus_)) {
        throw std::runtime_error("the working surface is no longer the one this step was undone to");
    }
    if (afterRedo_) {
        afterRedo_();
    }
}

} // namespace fendral::tools
