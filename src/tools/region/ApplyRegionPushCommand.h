#pragma once

#include "core/commands/ICommand.h"
#include "mesh/KeptBytes.h"

#include <vtkSmartPointer.h>

#include <memory>

class vtkPolyData;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools {

// Shows `surface` on the working mesh ("default") without a command: the mesh actor leaves
// the scene, the surface is deep-copied into the mesh's own polydata (which keeps its
// identity, so whoever holds it sees the new surface), the mapper is updated, the actor comes
// back, DefaultMeshSurfaceReplacedEvent goes out on the bus (when given) and the scene renders.
// Does nothing for a null surface, module or scene, or without a working mesh. GUI thread only.
void showSurfaceOnWorkingMesh(mesh::IMeshModule* meshModule, mesh::ISceneView* scene, core::EventBus* bus,
                              vtkPolyData* surface);

// Makes a region push permanent: execute and redo show the pushed surface on the working mesh,
// undo shows the surface from before the push; each change announces itself and renders once.
// The surfaces are the handler's copies and are never changed here. GUI thread only.
class ApplyRegionPushCommand : public core::ICommand {
public:
    ApplyRegionPushCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* scene, core::EventBus* bus,
                           vtkSmartPointer<vtkPolyData> before, std::shared_ptr<vtkSmartPointer<vtkPolyData>> after);

    void execute() override;
    void undo() override;
    std::size_t historyBytes() const override;
    void redo() override { execute(); }

private:
    mesh::IMeshModule* meshModule_;
    mesh::ISceneView* scene_;
    core::EventBus* bus_;
    vtkSmartPointer<vtkPolyData> before_;
    std::shared_ptr<vtkSmartPointer<vtkPolyData>> after_;
};

} // namespace fendral::tools
