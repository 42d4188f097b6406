#pragma once

#include "core/commands/IBackgroundCommand.h"

#include <vtkSmartPointer.h>

#include <memory>

class vtkPolyData;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class Mesh;
} // namespace fendral::mesh

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools {

// Common half of the background commands that replace the working mesh ("default") with a
// recomputed surface and keep whole Mesh copies (polydata, mapper and actor settings) for
// undo and redo. The before copy and the worker's input copy are taken on the GUI thread;
// the worker sees only inputPolyData. Not thread-safe beyond that split.
class SnapshotMeshEditCommand : public core::IBackgroundCommand {
public:
    bool succeeded() const override { return succeededFlag; }
    void undo() override;
    void redo() override;

protected:
    // bus (may be null) hears DefaultMeshSurfaceReplacedEvent on every install.
    SnapshotMeshEditCommand(mesh::IMeshModule* meshModule, fendral::mesh::ISceneView* sceneView, core::EventBus* bus);
    ~SnapshotMeshEditCommand() override;

    // Needs the module, the view and a working mesh with a polydata; takes beforeMesh and
    // inputPolyData from it.
    bool captureWorkingMesh();
    // Installs outputPolyData into the working mesh; false (and nothing changed) without one.
    bool installOutput();
    // Forgets the before copy and the result of a job that changed nothing.
    void dropResult();
    // Called after the working mesh was set back or forth by undo or redo.
    virtual void afterRestore(mesh::Mesh& /*mesh*/) { }

    mesh::IMeshModule* meshModule = nullptr;
    fendral::mesh::ISceneView* sceneView = nullptr;
    core::EventBus* bus = nullptr;
    bool succeededFlag = false;
    std::shared_ptr<mesh::Mesh> beforeMesh;
    std::shared_ptr<mesh::Mesh> afterMesh;
    vtkSmartPointer<vtkPolyData> inputPolyData;
    vtkSmartPointer<vtkPolyData> outputPolyData;
};

} // namespace fendral::tools
