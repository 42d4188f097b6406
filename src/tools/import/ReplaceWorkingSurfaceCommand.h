#pragma once

#include "core/commands/ICommand.h"
#include "tools/WorkingSurfaceUndo.h"

#include <vtkSmartPointer.h>

#include <functional>
#include <string>

class vtkPolyData;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools {

// Gives the working mesh ("default") a new surface as one step of the undo history: the
// hole patch, the shell repairs, the voxel rebuild and the unit rescale of the import step.
// The Mesh object and its actor stay; only the polydata changes, and every install
// publishes DefaultMeshSurfaceReplacedEvent. afterUndo / afterRedo (may be empty) run after
// the surface was set back or forth. The replaced surface is kept without a copy, as its
// points only where the cells stay (see WorkingSurfaceUndo). GUI thread only.
class ReplaceWorkingSurfaceCommand : public core::ICommand {
public:
    ReplaceWorkingSurfaceCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* sceneView, core::EventBus* bus,
                                 vtkSmartPointer<vtkPolyData> newSurface, std::string name);
    ~ReplaceWorkingSurfaceCommand() override;

    void setRestoreHooks(std::function<void()> afterUndo, std::function<void()> afterRedo);

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return succeeded_; }
    std::string name() const override { return name_; }
    std::size_t historyBytes() const override { return surfaces_.bytes(); }

private:
    mesh::IMeshModule* meshModule_ = nullptr;
    mesh::ISceneView* sceneView_ = nullptr;
    core::EventBus* bus_ = nullptr;
    vtkSmartPointer<vtkPolyData> newSurface_;
    WorkingSurfaceUndo surfaces_;
    std::string name_;
    bool succeeded_ = false;
    std::function<void()> afterUndo_;
    std::function<void()> afterRedo_;
};

} // namespace fendral::tools
