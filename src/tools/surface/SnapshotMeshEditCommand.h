#pragma once

#include "core/commands/IBackgroundCommand.h"
#include "tools/WorkingSurfaceUndo.h"

#include <vtkSmartPointer.h>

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

namespace fendral::tools::surface {

// Common half of the background commands that replace the working mesh ("default") with a
// recomputed surface. The worker's input copy is taken on the GUI thread and the worker sees
// only inputPolyData; the replaced surface is kept for undo and redo without a copy (see
// WorkingSurfaceUndo). Most edits refuse to run, undo or redo without a view; an edit made
// with View::optional runs without one and renders only when there is one. Not thread-safe
// beyond that split.
class SnapshotMeshEditCommand : public core::IBackgroundCommand {
public:
    bool succeeded() const override { return succeededFlag; }
    // Throw, leaving the mesh alone, when the surface shown is no longer the one this edit left.
    void undo() override;
    void redo() override;
    std::size_t historyBytes() const override { return surfaces.bytes(); }

protected:
    enum class View { required, optional };

    // bus (may be null) hears DefaultMeshSurfaceReplacedEvent on every install.
    SnapshotMeshEditCommand(mesh::IMeshModule* meshModule, fendral::mesh::ISceneView* sceneView, core::EventBus* bus,
                            View view = View::required);
    ~SnapshotMeshEditCommand() override;

    // What the worker's input copy shares with the working mesh.
    enum class Copy {
        // Nothing: a deep copy.
        whole,
        // Its cells' buffers (see copySharingCells): for an edit that moves points in place and
        // keeps the cells, so that the cells are held once while it runs and after it.
        pointsSharingCells
    };

    // Needs the module, the view (unless optional) and a working mesh with a polydata; copies
    // it into inputPolyData. Sharing cell buffers with the worker relies on nothing changing
    // the working mesh's cells in place while a background job runs (strokes are refused then).
    bool captureWorkingMesh(Copy copy = Copy::whole);
    // Installs outputPolyData into the working mesh, keeping the surface it replaces; false
    // (and nothing changed) without one.
    bool installOutput();
    // Forgets the result of a job that changed nothing.
    void dropResult();
    // Called after the working mesh was set back or forth by undo or redo.
    virtual void afterRestore(mesh::Mesh& /*mesh*/) { }

    mesh::IMeshModule* meshModule = nullptr;
    fendral::mesh::ISceneView* sceneView = nullptr;
    core::EventBus* bus = nullptr;
    View viewUse = View::required;
    bool succeededFlag = false;
    WorkingSurfaceUndo surfaces;
    vtkSmartPointer<vtkPolyData> inputPolyData;
    vtkSmartPointer<vtkPolyData> outputPolyData;

private:
    // The working mesh, when the module (and the view, unless optional) is there.
    mesh::Mesh* workingMesh() const;
};

} // namespace fendral::tools::surface
