#pragma once

#include "tools/surface/SnapshotMeshEditCommand.h"

#include <functional>

namespace fendral::tools::surface {

// Closes the working mesh in the background with the export strategy's watertight repair,
// reporting the repair's percentages through the runner's progress callback. A result of
// three cells or fewer counts as a failed repair: it is dropped and the command is then not
// recorded.
class MakeWatertightCommand : public SnapshotMeshEditCommand {
public:
    // The repair: (input, progress in percent) -> new surface, or null on failure. Runs on a
    // worker thread on the command's own copy of the working mesh.
    using WatertightRepair =
        std::function<vtkSmartPointer<vtkPolyData>(vtkPolyData* input, const std::function<void(int)>& progress)>;

    MakeWatertightCommand(mesh::IMeshModule* meshModule, fendral::mesh::ISceneView* sceneView,
                          WatertightRepair makeWatertight, core::EventBus* bus);
    ~MakeWatertightCommand() override;

    std::string name() const override { return "MakeWatertightCommand"; }
    bool prepareForeground() override;
    void computeBackground() override;
    void finishForeground() override;
    std::string busyMessage() const override;

private:
    WatertightRepair makeWatertight;
};

} // namespace fendral::tools::surface
