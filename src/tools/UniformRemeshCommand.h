#pragma once

#include "tools/IsotropicRemesher.h"
#include "tools/SnapshotMeshEditCommand.h"

// Remeshes the working mesh uniformly in the background (isotropicRemesh). A result with
// the point and cell counts of its input is taken as unchanged: it is dropped and the
// command is then not recorded.
class UniformRemeshCommand : public SnapshotMeshEditCommand {
public:
    UniformRemeshCommand(IMeshModule* meshModule, fendral::ISceneView* sceneView, const RemeshOptions& parameters,
                         EventBus* bus);

    std::string name() const override { return "UNIFORM_REMESH"; }
    bool prepareForeground() override;
    void computeBackground() override;
    void finishForeground() override;
    std::string busyMessage() const override;

private:
    RemeshOptions parameters;
    RemeshStats remeshStats;
    std::int64_t inputPointCount = 0;
    std::int64_t inputCellCount = 0;
};
