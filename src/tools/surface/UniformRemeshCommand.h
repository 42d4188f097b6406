#pragma once

#include "geometry/surface/IsotropicRemesher.h"
#include "tools/surface/SnapshotMeshEditCommand.h"

namespace fendral::tools::surface {

// Remeshes the working mesh uniformly in the background (isotropicRemesh). A refusal of the
// remesher, or a result with the point and cell counts of its input (taken as unchanged),
// leaves the working mesh as it was, and the command then reports no success and is not
// recorded; failureKey() names a refusal.
class UniformRemeshCommand : public SnapshotMeshEditCommand {
public:
    UniformRemeshCommand(mesh::IMeshModule* meshModule, fendral::mesh::ISceneView* sceneView,
                         const geometry::surface::RemeshOptions& parameters, core::EventBus* bus);

    std::string name() const override { return "UNIFORM_REMESH"; }
    bool prepareForeground() override;
    void computeBackground() override;
    void finishForeground() override;
    std::string busyMessage() const override;
    // A stop ends the remesh with the remesher's cancelled key and the mesh as it was.
    bool cancellable() const override { return true; }
    // Translation key of the remesher's refusal; empty after a success or an unchanged result.
    const std::string& failureKey() const { return failureKey_; }

private:
    geometry::surface::RemeshOptions parameters;
    geometry::surface::RemeshStats remeshStats;
    std::int64_t inputPointCount = 0;
    std::int64_t inputCellCount = 0;
    std::string failureKey_;
};

} // namespace fendral::tools::surface
