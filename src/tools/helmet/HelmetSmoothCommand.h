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
} // namespace fendral::mesh

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools {

// A helmet smoothing in the undo history: execute and redo show the smoothed surface,
// undo the surface as it was when the smoothing was asked for. Each install gives the
// working mesh "default" its own deep copy, so later in-place edits of the shown surface
// never reach the kept snapshots; it costs one copy of the surface. Without a mesh
// module, scene view, working mesh or snapshot an install does nothing. GUI thread only.
class HelmetSmoothCommand : public core::ICommand {
public:
    HelmetSmoothCommand(mesh::IMeshModule* meshModule, fendral::mesh::ISceneView* sceneView,
                        vtkSmartPointer<vtkPolyData> beforePolyData, vtkSmartPointer<vtkPolyData> afterPolyData,
                        core::EventBus* bus);
    ~HelmetSmoothCommand() override;

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return true; }
    std::size_t historyBytes() const override;
    std::string name() const override { return "HELMET_SMOOTH"; }
    std::string category() const override { return {}; }
    QJsonObject toJson() const override { return {}; }

private:
    void install(vtkPolyData* surface);

    mesh::IMeshModule* meshModule_;
    fendral::mesh::ISceneView* sceneView_;
    core::EventBus* bus_;
    vtkSmartPointer<vtkPolyData> beforePolyData_;
    vtkSmartPointer<vtkPolyData> afterPolyData_;
};

} // namespace fendral::tools
