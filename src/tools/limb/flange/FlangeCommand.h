#pragma once

#include "tools/limb/flange/FlangeAssembly.h"
#include "tools/surface/SnapshotMeshEditCommand.h"

#include <vtkWeakPointer.h>

#include <string>

namespace fendral::tools::flange {

// Grows the flange on the working mesh ("default") in the background and merges it into the
// shell as one undoable step; undo and redo restore whole surfaces exactly. The result is
// dropped, and nothing recorded, when the working mesh is not the surface the loop was
// selected on, changed while the flange was built, or no piece came out; failureKey() then
// names the reason.
class FlangeCommand : public tools::surface::SnapshotMeshEditCommand {
public:
    FlangeCommand(mesh::IMeshModule* meshModule, fendral::mesh::ISceneView* sceneView, core::EventBus* bus,
                  FlangeApplyInput input);

    bool prepareForeground() override;
    void computeBackground() override;
    void finishForeground() override;
    std::string busyMessage() const override;
    // Translation key of the reason nothing was applied; empty after a success.
    const std::string& failureKey() const { return failureKey_; }

private:
    bool workingMeshIs(vtkPolyData* surface, vtkMTimeType revision) const;

    FlangeApplyInput input_;
    vtkWeakPointer<vtkPolyData> preparedOn_;
    vtkMTimeType preparedRevision_ = 0;
    std::string failureKey_;
};

} // namespace fendral::tools::flange
