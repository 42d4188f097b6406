#pragma once

#include "tools/IsotropicRemesher.h"
#include "tools/SnapshotMeshEditCommand.h"

namespace fendral::tools {

// Remeshes the working mesh uniformly in the background (isotropicRemesh). A refusal of the
// remesher, or a result with the point and cell counts of its input (taken as unchanged),
// leaves the working mesh as it was, and the command then reports no success and is not
// recorded; failureKey() names a refusal.
class UniformRemeshCommand : public SnapshotMeshEditCommand {
public:
    UniformRemeshCommand(mesh::IMeshModule* meshModule, fendral::mesh::ISceneView* sceneView,
                         const RemeshOptions& parameters, core::EventBus* bus);

    std::string name() const override { return "UNIFORM_REMESH"; }
    bool prepareForeground() override;
    void computeBackground() override;
    void finishForeground() override;
    std::string busyMessage() const override;
    // Translation key of the remesher's refusal; empty after a success or an unchanged result.
    const std::string& failureKey() const { return failureKey_; }

private:
    RemeshOptions parameters;
    RemeshStats remeshStats;
    std::int64_t inputPointCount = 0;
    std::int64_t inputCellCount = 0;
    std::string failureKey_;
};

} // namespace fendral::tools
