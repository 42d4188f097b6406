#pragma once

#include "core/commands/ICommand.h"
#include "mesh/KeptBytes.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools {

// Replaces the working mesh ("default") by a defeatured surface: execute snapshots the
// surface shown and shows `after`, undo shows the snapshot again (exactly: points, cells and
// arrays), redo shows `after` again. The mesh keeps its polydata object; each change
// announces the replaced surface and the changed layers and renders. Without a working mesh
// (or scene) at execute nothing changes and succeeded() is false, so nothing is recorded.
// GUI thread only.
class ApplyDefeatureCommand : public core::ICommand {
public:
    ApplyDefeatureCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* scene, core::EventBus* bus,
                          vtkSmartPointer<vtkPolyData> after);
    ~ApplyDefeatureCommand() override;

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return applied_; }
    std::size_t historyBytes() const override;

private:
    void show(vtkPolyData* surface);

    mesh::IMeshModule* meshModule_;
    mesh::ISceneView* scene_;
    core::EventBus* bus_;
    vtkSmartPointer<vtkPolyData> after_;
    vtkSmartPointer<vtkPolyData> before_;
    bool applied_ = false;
};

} // namespace fendral::tools
