/*
 * Has a service build a shell from one named mesh and stores and shows it under another name.
 * execute wraps buildShell so that the result callback hears of success, failure and exceptions
 * alike. buildShell records the previous target before replacing it, and showTarget does the swap
 * in the mesh handler and the scene for execute, undo and redo. Undo and redo work from the Mesh
 * copies and do not call the service again.
 */
#include "mesh/commands/ApplyInsolesShellCommand.h"

#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <utility>

namespace fendral::mesh {

ApplyInsolesShellCommand::ApplyInsolesShellCommand(IMeshModule* module, fendral::mesh::ISceneView* scene,
                                                   IInsolesShellCreatorService* service,
                                                   InsolesShellParameters parameters, std::string sourceName,
                                                   std::string targetName)
    : module_(module)
    , scene_(scene)
    , service_(service)
    , parameters_(parameters)
    , sourceName_(std::move(sourceName))
    , targetName_(std::move(targetName))
{ }

void ApplyInsolesShellCommand::execute()
{
    built_ = false;
    try {
        buildShell();
    } catch (...) {
        built_ = false;
        if (resultCallback_) {
            resultCallback_(false);
        }
        throw;
    }
    if (resultCallback_) {
        resultCallback_(built_);
    }
}

void ApplyInsolesShellCommand::buildShell()
{
    MeshHandler* meshes = module_ ? module_->meshHandler() : nullptr;
    if (!meshes || !scene_ || !service_) {
        return;
    }
    const Mesh* source = meshes->getMesh(sourceName_);
    if (!source || !source->polyData) {
        return;
    }
    const Mesh* target = meshes->getMesh(targetName_);
    targetExistedBefore_ = target != nullptr;
    // Recorded before the swap, since showTarget removes this mesh from the handler. A null copy
    // tells undo that the target has to be removed.
    meshBefore_ = target ? std::make_shared<Mesh>(*target) : nullptr;

    const vtkSmartPointer<vtkPolyData> shell = service_->createShell(source->polyData, parameters_);
    // An empty shell counts as a failure. Nothing has been swapped yet, so a previous target stays
    // in the scene.
    if (!shell || shell->GetNumberOfPoints() == 0) {
        return;
    }
    const Mesh shellMesh(shell);
    if (source->actor && shellMesh.actor) {
        // Copying the property values keeps the two looks separate: a later colour change on the
        // source does not recolour the shell.
        shellMesh.actor->GetProperty()->DeepCopy(source->actor->GetProperty());
    }
    showTarget(shellMesh);
    if (const Mesh* stored = meshes->getMesh(targetName_)) {
        meshAfter_ = std::make_shared<Mesh>(*stored);
    }
    built_ = true;
}

// Callers must have checked the module, its mesh handler and the scene, which are used here
// without a test.
void ApplyInsolesShellCommand::showTarget(const Mesh& mesh)
{
    MeshHandler* meshes = module_->meshHandler();
    if (const Mesh* target = meshes->getMesh(targetName_)) {
        // The old actor has to leave the scene while the handler still has its mesh; after
        // removeMesh it could no longer be found by name.
        if (target->actor && scene_->hasProp(target->actor)) {
            scene_->removeProp(target->actor);
        }
        meshes->removeMesh(targetName_);
    }
    meshes->setMesh(targetName_, mesh);
    // The mesh is looked up again so that the scene shows the actor the handler holds, which is
    // the one the next swap will look for and remove.
    if (const Mesh* stored = meshes->getMesh(targetName_); stored && stored->actor) {
        scene_->addProp(stored->actor);
    }
    scene_->render();
}

void ApplyInsolesShellCommand::undo()
{
    MeshHandler* meshes = module_ ? module_->meshHandler() : nullptr;
    // built_ stays true after an undo, so the command can be undone again after each redo.
    if (!meshes || !scene_ || !built_) {
        return;
    }
    const Mesh* target = meshes->getMesh(targetName_);
    if (!meshAfter_ && target) {
        meshAfter_ = std::make_shared<Mesh>(*target);
    }
    if (targetExistedBefore_ && meshBefore_) {
        showTarget(*meshBefore_);
        return;
    }
    if (target) {
        if (target->actor && scene_->hasProp(target->actor)) {
            scene_->removeProp(target->actor);
        }
        meshes->removeMesh(targetName_);
        scene_->render();
    }
}

void ApplyInsolesShellCommand::redo()
{
    if (!meshAfter_ || !module_ || !module_->meshHandler() || !scene_) {
        return;
    }
    showTarget(*meshAfter_);
}

} // namespace fendral::mesh
