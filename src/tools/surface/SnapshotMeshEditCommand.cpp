/*
 * Carries a whole-surface edit from the input copy through installation to undo and redo. A
 * derived command captures the mesh first, computes outputPolyData from the copy, then installs or
 * drops it; from then on the surfaces member holds the state that undo and redo exchange with the
 * mesh.
 */
#include "tools/surface/SnapshotMeshEditCommand.h"

#include "mesh/DeepCopyPolyData.h"
#include "mesh/Mesh.h"
#include "tools/WorkingMeshExchange.h"

#include <vtkPolyData.h>

#include <stdexcept>

namespace fendral::tools::surface {

SnapshotMeshEditCommand::SnapshotMeshEditCommand(mesh::IMeshModule* meshModuleIn,
                                                 fendral::mesh::ISceneView* sceneViewIn, core::EventBus* busIn,
                                                 View view)
    : meshModule(meshModuleIn)
    , sceneView(sceneViewIn)
    , bus(busIn)
    , viewUse(view)
{ }

SnapshotMeshEditCommand::~SnapshotMeshEditCommand() = default;

mesh::Mesh* SnapshotMeshEditCommand::workingMesh() const
{
    // A missing view counts as a missing mesh when the view is required, which makes capture fail
    // and turns undo and redo into no-ops.
    if (!meshModule || (!sceneView && viewUse == View::required)) {
        return nullptr;
    }
    return tools::findWorkingMesh(meshModule);
}

bool SnapshotMeshEditCommand::captureWorkingMesh(Copy copy)
{
    mesh::Mesh* mesh = workingMesh();
    if (!mesh || !mesh->polyData) {
        return false;
    }
    inputPolyData = copy == Copy::pointsSharingCells ? mesh::copySharingCells(mesh->polyData)
                                                     : mesh::deepCopyPolyData(mesh->polyData);
    return true;
}

bool SnapshotMeshEditCommand::installOutput()
{
    mesh::Mesh* mesh = tools::findWorkingMesh(meshModule);
    if (!mesh || !outputPolyData) {
        return false;
    }
    surfaces.install(*mesh, outputPolyData, sceneView, bus);
    // Gives up the command's own reference, so a second call without a new result returns false.
    outputPolyData = nullptr;
    succeededFlag = true;
    return true;
}

void SnapshotMeshEditCommand::dropResult()
{
    surfaces.clear();
    outputPolyData = nullptr;
}

void SnapshotMeshEditCommand::undo()
{
    mesh::Mesh* mesh = workingMesh();
    // Nothing happens if no surface was ever installed or the edit is already undone, so a
    // repeated undo does no harm.
    if (!mesh || !surfaces.holdsState() || !surfaces.showsResult()) {
        return;
    }
    if (!surfaces.undo(*mesh, sceneView, bus)) {
        throw std::runtime_error("the working surface is no longer the one this edit left");
    }
    afterRestore(*mesh);
}

void SnapshotMeshEditCommand::redo()
{
    mesh::Mesh* mesh = workingMesh();
    // The mirror of undo: it goes on only while the earlier surface is shown.
    if (!mesh || !surfaces.holdsState() || surfaces.showsResult()) {
        return;
    }
    if (!surfaces.redo(*mesh, sceneView, bus)) {
        throw std::runtime_error("the working surface is no longer the one this edit was undone to");
    }
    afterRestore(*mesh);
}

} // namespace fendral::tools::surface
