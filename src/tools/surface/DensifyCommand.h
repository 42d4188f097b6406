#pragma once

#include "geometry/surface/MeshDensityService.h"
#include "tools/surface/SnapshotMeshEditCommand.h"

#include <memory>
#include <string>

namespace fendral::tools::surface {

// Refines (or resamples) the working mesh in the background: to the service's vertex count
// when one is given, else by linear subdivision when levels are given, else toward the
// service's edge length. Refinement reports its progress and stops when cancelled. A result
// with the cell count of the input, or none (cancelled), is dropped and the command is then
// not recorded. A target above the service's maxTargetPointCount (asked for, or derived in
// floating point from the surface area and the edge length) is refused before any work:
// nothing changes and failureKey (when given) becomes "sys_cmd_densify_too_dense". Undo and
// redo publish MeshDensityCheckedEvent for the surface they restore.
class DensifyCommand : public SnapshotMeshEditCommand {
public:
    DensifyCommand(mesh::IMeshModule* meshModule, fendral::mesh::ISceneView* sceneView,
                   std::unique_ptr<geometry::surface::MeshDensityService> service, int subdivisionLevels,
                   core::EventBus* bus, std::shared_ptr<std::string> failureKey = nullptr);
    ~DensifyCommand() override;

    std::string name() const override { return "DENSIFY"; }
    bool prepareForeground() override;
    void computeBackground() override;
    void finishForeground() override;
    std::string busyMessage() const override;
    bool cancellable() const override { return true; }

private:
    void afterRestore(mesh::Mesh& mesh) override;
    void refuse();

    std::unique_ptr<geometry::surface::MeshDensityService> service;
    int subdivisionLevels = 0;
    geometry::surface::MeshDensityStats beforeStats;
    std::shared_ptr<std::string> failureKey;
};

} // namespace fendral::tools::surface
