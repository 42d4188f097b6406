#pragma once

#include "core/commands/ICommand.h"
#include "mesh/KeptBytes.h"
#include "mesh/MeasuredCrossings.h"
#include "mesh/WallFigures.h"

#include <vtkSmartPointer.h>

#include <memory>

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

namespace volume {

// Makes the built shell the working mesh ("default") and marks it as a volume built with the
// given wall (the export gate measures the wall against it) and, when counted, its crossing
// pairs (the gate then need not count them again). Undo puts
// back a whole copy of the open surface (a new Mesh object under "default"), redo a copy of
// the shell; every install publishes DefaultMeshSurfaceReplacedEvent (when a bus is given)
// and renders. succeeded() is false when there was no working mesh to replace, so such a
// command stays out of the history. GUI thread only; keeps two copies of the mesh.
class ApplyVolumePolyDataCommand : public core::ICommand {
public:
    ApplyVolumePolyDataCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* scene,
                               vtkSmartPointer<vtkPolyData> newPolyData, core::EventBus* bus,
                               mesh::WallFigures builtWall = {}, mesh::MeasuredCrossings crossings = {});
    ~ApplyVolumePolyDataCommand() override;

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return before_ != nullptr; }
    std::size_t historyBytes() const override;

private:
    mesh::Mesh* working() const;
    void install(const mesh::Mesh& saved);
    void announce();

    mesh::IMeshModule* meshModule_;
    mesh::ISceneView* scene_;
    vtkSmartPointer<vtkPolyData> newPolyData_;
    core::EventBus* bus_;
    mesh::WallFigures builtWall_;
    mesh::MeasuredCrossings crossings_;
    std::shared_ptr<mesh::Mesh> before_;
    std::shared_ptr<mesh::Mesh> after_;
};

} // namespace volume

} // namespace fendral::tools
