/*
 * Swaps the surface of the working mesh for a prepared one as an undoable step. execute()
 * overwrites the mesh's polydata in place after keeping a copy of the whole mesh, while undo() and
 * redo() put a saved Mesh back through install(). These paths all end in announce(). A redo needs
 * an undo before it, because after_ is filled there.
 */
#include "tools/volume/ApplyVolumePolyDataCommand.h"

#include "core/events/EventBus.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "tools/MeshEditEvents.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <utility>

namespace fendral::tools {

namespace volume {

namespace {

constexpr const char* kWorkingMesh = "default";

} // namespace

ApplyVolumePolyDataCommand::ApplyVolumePolyDataCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* scene,
                                                       vtkSmartPointer<vtkPolyData> newPolyData, core::EventBus* bus,
                                                       mesh::WallFigures builtWall, mesh::MeasuredCrossings crossings)
    : meshModule_(meshModule)
    , scene_(scene)
    , newPolyData_(std::move(newPolyData))
    , bus_(bus)
    , builtWall_(builtWall)
    , crossings_(crossings)
{ }

ApplyVolumePolyDataCommand::~ApplyVolumePolyDataCommand() = default;

mesh::Mesh* ApplyVolumePolyDataCommand::working() const
{
    mesh::MeshHandler* meshes = meshModule_ ? meshModule_->meshHandler() : nullptr;
    return meshes ? meshes->getMesh(kWorkingMesh) : nullptr;
}

void ApplyVolumePolyDataCommand::execute()
{
    mesh::Mesh* mesh = working();
    if (!newPolyData_ || !mesh || !mesh->polyData) {
        return;
    }
    // Taken before the mesh changes. A non-null before_ is also what succeeded() reports, so the
    // early return above leaves the command as failed.
    before_ = std::make_shared<mesh::Mesh>(*mesh);
    mesh->polyData->DeepCopy(newPolyData_);
    // Copied in; undo and redo work from the meshes they keep.
    newPolyData_ = nullptr;
    if (mesh->mapper) {
        mesh->mapper->SetInputData(mesh->polyData);
        mesh->mapper->Update();
    }
    mesh->volumeApplied = true;
    mesh->builtWall = builtWall_;
    mesh->crossings = crossings_;
    mesh->polyData->Modified();
    announce();
}

void ApplyVolumePolyDataCommand::install(const mesh::Mesh& saved)
{
    mesh::Mesh* mesh = working();
    if (!mesh) {
        return;
    }
    // The actor leaves the scene while its mesh is still registered; mesh is not used after
    // removeMesh, and the new object is fetched by name.
    if (scene_ && mesh->actor) {
        scene_->removeProp(mesh->actor);
    }
    // No null check is needed: working() returned a mesh, which takes both a module and a handler.
    mesh::MeshHandler* meshes = meshModule_->meshHandler();
    meshes->removeMesh(kWorkingMesh);
    meshes->setMesh(kWorkingMesh, saved);
    mesh::Mesh* installed = working();
    if (installed && scene_ && installed->actor) {
        scene_->addProp(installed->actor);
    }
    announce();
}

void ApplyVolumePolyDataCommand::undo()
{
    mesh::Mesh* mesh = working();
    if (!before_ || !mesh) {
        return;
    }
    // Saved at undo time, so redo restores the mesh as it stood just before the undo, not as
    // execute() left it.
    after_ = std::make_shared<mesh::Mesh>(*mesh);
    install(*before_);
}

void ApplyVolumePolyDataCommand::redo()
{
    if (!after_ || !working()) {
        return;
    }
    install(*after_);
}

void ApplyVolumePolyDataCommand::announce()
{
    if (bus_) {
        bus_->publish(DefaultMeshSurfaceReplacedEvent{});
    }
    if (scene_) {
        scene_->render();
    }
}

std::size_t ApplyVolumePolyDataCommand::historyBytes() const
{
    return mesh::keptBytes({newPolyData_.Get(), mesh::surfaceOf(before_.get()), mesh::surfaceOf(after_.get())});
}

} // namespace volume

} // namespace fendral::tools
