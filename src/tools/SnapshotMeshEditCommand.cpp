/*
 * Holds the capture, install and undo steps shared by commands that replace the working mesh.
 * captureWorkingMesh runs first, a derived command then fills outputPolyData, and installOutput
 * shows it. Each step looks the mesh up again, so no raw mesh pointer is kept between them.
 */
#include "tools/SnapshotMeshEditCommand.h"

#include "mesh/Mesh.h"
#include "tools/DeepCopyPolyData.h"
#include "tools/WorkingMeshExchange.h"

#include <vtkPolyData.h>

namespace fendral::tools {

SnapshotMeshEditCommand::SnapshotMeshEditCommand(mesh::IMeshModule* meshModuleIn,
                                                 fendral::mesh::ISceneView* sceneViewIn, core::EventBus* busIn)
    : meshModule(meshModuleIn)
    , sceneView(sceneViewIn)
    , bus(busIn)
{ }

SnapshotMeshEditCommand::~SnapshotMeshEditCommand() = default;

bool SnapshotMeshEditCommand::captureWorkingMesh()
{
    if (!meshModule || !sceneView) {
        return false;
    }
    mesh::Mesh* mesh = tools::findWorkingMesh(meshModule);
    if (!mesh || !mesh->polyData) {
        return false;
    }
    beforeMesh = std::make_shared<mesh::Mesh>(*mesh);
    // A second copy apart from beforeMesh, so the worker's input can be released while the undo
    // state stays.
    inputPolyData = deepCopyPolyData(mesh->polyData);
    return true;
}

bool SnapshotMeshEditCommand::installOutput()
{
    mesh::Mesh* mesh = tools::findWorkingMesh(meshModule);
    if (!mesh) {
        return false;
    }
    tools::installWorkingSurface(*mesh, outputPolyData, sceneView, bus);
    // The mesh holds the surface from here on, so the command gives up its own reference.
    outputPolyData = nullptr;
    succeededFlag = true;
    return true;
}

void SnapshotMeshEditCommand::dropResult()
{
    beforeMesh.reset();
    outputPolyData = nullptr;
}

void SnapshotMeshEditCommand::undo()
{
    if (!beforeMesh || !meshModule || !sceneView) {
        return;
    }
    mesh::Mesh* mesh = tools::findWorkingMesh(meshModule);
    if (!mesh) {
        return;
    }
    // The after state is taken here, not at install, so redo brings back what the mesh held when
    // undo ran and does nothing before a first undo.
    afterMesh = std::make_shared<mesh::Mesh>(*mesh);
    tools::restoreWorkingSurface(*mesh, beforeMesh->polyData, sceneView, bus);
    afterRestore(*mesh);
}

void SnapshotMeshEditCommand::redo()
{
    if (!afterMesh || !meshModule || !sceneView) {
        return;
    }
    mesh::Mesh* mesh = tools::findWorkingMesh(meshModule);
    if (!mesh) {
        return;
    }
    tools::restoreWorkingSurface(*mesh, afterMesh->polyData, sceneView, bus);
    afterRestore(*mesh);
}

} // namespace fendral::tools
