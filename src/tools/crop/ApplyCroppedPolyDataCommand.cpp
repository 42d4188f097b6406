/*
 * Swaps the surface of a named mesh for one region of a cut result, in a form that can be undone
 * and redone. The first run keeps a copy of the whole mesh, then writes the new surface into the
 * polydata the mesh already has. Undo and redo instead remove the mesh from its handler and set a
 * kept copy under the same name, so a Mesh pointer taken before them has to be looked up again.
 * Each completed swap refreshes the view and renders it.
 */
#include "tools/crop/ApplyCroppedPolyDataCommand.h"

#include "core/events/EventBus.h"
#include "geometry/crop/CutCellHelpers.h"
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

namespace crop {

namespace crop = geometry::crop;

vtkSmartPointer<vtkPolyData> largestRegion(vtkPolyData* surface)
{
    const auto regions = crop::splitIntoConnectedPieces(surface);
    if (regions.size() < 2) {
        return surface;
    }
    vtkSmartPointer<vtkPolyData> largest;
    // Starts below zero so that a region of zero area can still be chosen. On equal areas the
    // earlier region stays: for 4, 9 and 9 the second one is returned.
    double largestArea = -1.0;
    for (const auto& region : regions) {
        const double area = crop::polygonArea(region);
        if (area > largestArea) {
            largestArea = area;
            largest = region;
        }
    }
    return largest;
}

ApplyCroppedPolyDataCommand::ApplyCroppedPolyDataCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* view,
                                                         vtkSmartPointer<vtkPolyData> polyData, std::string meshName,
                                                         core::EventBus* bus)
    : meshModule_(meshModule)
    , view_(view)
    , polyData_(std::move(polyData))
    , meshName_(std::move(meshName))
    , bus_(bus)
{ }

ApplyCroppedPolyDataCommand::~ApplyCroppedPolyDataCommand() = default;

mesh::Mesh* ApplyCroppedPolyDataCommand::currentMesh() const
{
    if (!meshModule_ || !meshModule_->meshHandler()) {
        return nullptr;
    }
    return meshModule_->meshHandler()->getMesh(meshName_);
}

void ApplyCroppedPolyDataCommand::execute()
{
    mesh::Mesh* mesh = currentMesh();
    if (!view_ || !polyData_ || !mesh || !mesh->polyData) {
        return;
    }
    // Has to be taken before anything changes: undo installs this copy, and succeeded() reports
    // whether it exists, so the early return above leaves the command counted as not done.
    before_ = std::make_shared<mesh::Mesh>(*mesh);
    if (mesh->actor) {
        view_->removeProp(mesh->actor);
    }
    mesh->polyData->DeepCopy(largestRegion(polyData_));
    // Copied in; undo and redo work from the meshes they keep.
    polyData_ = nullptr;
    mesh->polyData->Modified();
    if (mesh->mapper) {
        mesh->mapper->SetInputData(mesh->polyData);
        mesh->mapper->Update();
    }
    if (mesh->actor) {
        view_->addProp(mesh->actor);
    }
    refreshView();
    view_->render();
}

void ApplyCroppedPolyDataCommand::install(const mesh::Mesh& saved)
{
    mesh::Mesh* mesh = currentMesh();
    if (!mesh || !view_) {
        return;
    }
    if (mesh->actor) {
        view_->removeProp(mesh->actor);
    }
    mesh::MeshHandler* handler = meshModule_->meshHandler();
    handler->removeMesh(meshName_);
    handler->setMesh(meshName_, saved);
    // The entry was removed and set again, so the pointer found at the top may no longer be used;
    // the actor to show comes from a new lookup.
    mesh::Mesh* installed = handler->getMesh(meshName_);
    if (installed && installed->actor) {
        view_->addProp(installed->actor);
    }
    refreshView();
    view_->render();
}

void ApplyCroppedPolyDataCommand::undo()
{
    mesh::Mesh* mesh = currentMesh();
    if (!before_ || !mesh || !view_) {
        return;
    }
    // Copied at every undo, so redo brings back the mesh as it stood just before that undo,
    // including edits made to it after execute().
    after_ = std::make_shared<mesh::Mesh>(*mesh);
    install(*before_);
}

void ApplyCroppedPolyDataCommand::redo()
{
    if (!after_ || !currentMesh() || !view_) {
        return;
    }
    install(*after_);
}

void ApplyCroppedPolyDataCommand::refreshView()
{
    // Other meshes are replaced without moving the camera and without the event; undo and redo
    // pass through here too.
    if (meshName_ != "default") {
        return;
    }
    mesh::Mesh* mesh = currentMesh();
    if (mesh && mesh->actor) {
        double bounds[6];
        mesh->actor->GetBounds(bounds);
        view_->centerOn(bounds);
    }
    if (bus_) {
        bus_->publish(DefaultMeshSurfaceReplacedEvent{});
    }
}

std::size_t ApplyCroppedPolyDataCommand::historyBytes() const
{
    return mesh::keptBytes({polyData_.Get(), mesh::surfaceOf(before_.get()), mesh::surfaceOf(after_.get())});
}

} // namespace crop

} // namespace fendral::tools
