#pragma once

#include "core/commands/ICommand.h"
#include "mesh/KeptBytes.h"

#include <vtkSmartPointer.h>

#include <memory>
#include <string>

class vtkPolyData;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
class Mesh;
} // namespace fendral::mesh

namespace fendral::tools {

namespace crop {

// Replaces the surface of the named mesh with a crop or band-cut result, keeping one
// connected region of it (the largest, when the result has several). Undo and redo put
// whole deep copies of the mesh back. For the working mesh "default" the view is centred on
// it and DefaultMeshSurfaceReplacedEvent goes out on the bus (when given). succeeded() is
// false when there was nothing to replace, so such a command stays out of the history.
// GUI thread only; keeps two copies of the mesh.
class ApplyCroppedPolyDataCommand : public core::ICommand {
public:
    ApplyCroppedPolyDataCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* view,
                                vtkSmartPointer<vtkPolyData> polyData, std::string meshName, core::EventBus* bus);
    ~ApplyCroppedPolyDataCommand() override;

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return before_ != nullptr; }
    std::size_t historyBytes() const override;

private:
    mesh::Mesh* currentMesh() const;
    void install(const mesh::Mesh& saved);
    void refreshView();

    mesh::IMeshModule* meshModule_;
    mesh::ISceneView* view_;
    vtkSmartPointer<vtkPolyData> polyData_;
    std::string meshName_;
    core::EventBus* bus_;
    std::shared_ptr<mesh::Mesh> before_;
    std::shared_ptr<mesh::Mesh> after_;
};

// The largest connected region (by area) of a surface, or the surface itself when it has
// one region or none.
vtkSmartPointer<vtkPolyData> largestRegion(vtkPolyData* surface);

} // namespace crop

} // namespace fendral::tools
