/*
 * Puts a cleaned surface into the working mesh and lets undo and redo swap whole Mesh copies.
 * Execute fills meshBefore_, which undo requires; undo fills meshAfter_, which redo requires. The
 * paths that change the mesh end in finishChange, which centres the view, draws and then notifies.
 */
#include "mesh/commands/CleanupCommand.h"

#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/commands/PolyDataSnapshot.h"

#include <vtkActor.h>
#include <vtkPolyData.h>

#include <utility>

namespace fendral::mesh {

CleanupCommand::CleanupCommand(IMeshModule* module, fendral::mesh::ISceneView* scene,
                               vtkSmartPointer<vtkPolyData> cleanedSurface, std::function<void()> onChange)
    : module_(module)
    , scene_(scene)
    , cleanedSurface_(std::move(cleanedSurface))
    , onChange_(std::move(onChange))
{ }

void CleanupCommand::execute()
{
    const Mesh* working = workingMesh(module_);
    if (!scene_ || !cleanedSurface_ || !working) {
        return;
    }
    // Taken before the surface changes; it also makes succeeded() true.
    meshBefore_ = std::make_shared<Mesh>(*working);
    applySurface(cleanedSurface_);
    // The mesh holds it now and undo copies what is shown; kept here it would outlive the
    // next edit's replacement of it.
    cleanedSurface_ = nullptr;
}

void CleanupCommand::undo()
{
    if (!meshBefore_ || !module_ || !scene_) {
        return;
    }
    // Copying at undo rather than in execute means redo returns the mesh as it stood just before
    // this undo.
    if (const Mesh* working = workingMesh(module_)) {
        meshAfter_ = std::make_shared<Mesh>(*working);
    }
    restoreMesh(*meshBefore_);
}

std::size_t CleanupCommand::historyBytes() const
{
    return keptBytes({surfaceOf(meshBefore_.get()), surfaceOf(meshAfter_.get())});
}

void CleanupCommand::redo()
{
    if (!meshAfter_ || !module_ || !scene_) {
        return;
    }
    restoreMesh(*meshAfter_);
}

void CleanupCommand::applySurface(vtkPolyData* surface)
{
    Mesh* working = workingMesh(module_);
    if (!working) {
        return;
    }
    // An actor that was not in the scene is not added, so a hidden mesh stays hidden.
    if (working->actor && scene_->hasProp(working->actor)) {
        scene_->removeProp(working->actor);
        working->setPolyData(surface);
        scene_->addProp(working->actor);
    } else {
        working->setPolyData(surface);
    }
    finishChange();
}

void CleanupCommand::restoreMesh(const Mesh& mesh)
{
    if (!module_->meshHandler()) {
        return;
    }
    replaceWorkingMesh(module_, scene_, mesh);
    finishChange();
}

// The callback runs last, when the mesh is already changed, the view centred and the scene drawn.
void CleanupCommand::finishChange()
{
    focusView();
    scene_->render();
    if (onChange_) {
        onChange_();
    }
}

void CleanupCommand::focusView()
{
    if (const Mesh* working = workingMesh(module_); working && working->actor) {
        scene_->centerOn(working->actor->GetBounds());
    }
}

} // namespace fendral::mesh
