#pragma once

#include "core/commands/ICommand.h"
#include "mesh/KeptBytes.h"

#include <vtkSmartPointer.h>

#include <memory>
#include <string>

class vtkPolyData;

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::tools::legedge {

// The curled surface, shared between the apply's command and the tool, so edits made after
// the apply can refresh what a redo brings back.
struct LegEdgeCurlSnapshot {
    vtkSmartPointer<vtkPolyData> polyData;
};

// One applied leg edge curl: swaps the working mesh "default" between the surface before the
// curl and the curled one (deep copies into the mesh's own polydata), then announces the
// replaced surface on the bus and renders. A missing mesh makes a swap do nothing.
// GUI thread only.
class ApplyLegEdgeCurlCommand : public core::ICommand {
public:
    ApplyLegEdgeCurlCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* scene, core::EventBus* bus,
                            vtkSmartPointer<vtkPolyData> before, std::shared_ptr<LegEdgeCurlSnapshot> after);
    ~ApplyLegEdgeCurlCommand() override;

    void execute() override;
    void undo() override;
    std::string name() const override { return "ApplyLegEdgeCurlCommand"; }
    std::size_t historyBytes() const override;

private:
    void swapIn(vtkPolyData* snapshot);

    mesh::IMeshModule* meshModule_;
    mesh::ISceneView* scene_;
    core::EventBus* bus_;
    vtkSmartPointer<vtkPolyData> before_;
    std::shared_ptr<LegEdgeCurlSnapshot> after_;
};

} // namespace fendral::tools::legedge
