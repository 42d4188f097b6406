#pragma once

#include "geometry/surface/SmoothingParams.h"
#include "geometry/surface/SmoothingService.h"
#include "tools/surface/SnapshotMeshEditCommand.h"

#include <memory>

namespace fendral::tools::surface {

// Smooths the working mesh in the background with the given smoother and parameters. The
// worker smooths the GUI thread's copy of the points in place, over the working mesh's own
// cell buffers (shared, not copied: smoothing keeps the cells), and that copy itself becomes
// the mesh's polydata; undo and redo exchange states without copying and restore them exactly.
// Unlike the other whole-surface edits it runs, undoes and redoes without a view too,
// rendering only when there is one.
class SmoothingCommand : public SnapshotMeshEditCommand {
public:
    SmoothingCommand(mesh::IMeshModule* meshModule, fendral::mesh::ISceneView* sceneView,
                     std::unique_ptr<geometry::surface::SmoothingService> smoother,
                     const geometry::surface::SmoothingParams& parameters, core::EventBus* bus);
    ~SmoothingCommand() override;

    std::string name() const override { return "SMOOTHING"; }

    bool prepareForeground() override;
    void computeBackground() override;
    void finishForeground() override;
    std::string busyMessage() const override;
    // A stopped smoothing leaves the working mesh as it was and records nothing.
    bool cancellable() const override { return true; }

private:
    std::unique_ptr<geometry::surface::SmoothingService> smoother;
    geometry::surface::SmoothingParams parameters;
};

} // namespace fendral::tools::surface
