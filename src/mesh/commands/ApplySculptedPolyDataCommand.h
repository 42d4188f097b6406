#pragma once

#include "core/commands/ICommand.h"
#include "mesh/PointChanges.h"

#include <vtkSmartPointer.h>

#include <cstddef>
#include <optional>

class vtkPolyData;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
struct LastSculptState;
} // namespace fendral::mesh

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::mesh {

// Puts one sculpting result into the working mesh "default" in place (its mapper and
// actor stay the same objects) and tells the sculpt tools and the insole shell that the
// surface changed. Undo and redo clear the controller's memory of the last sculpt, except
// while the controller itself undoes it to apply the same setting again. A result that only
// moves points is written into the mesh point by point and the history keeps those points,
// before and after; any other result is copied in and the history keeps two copies of the
// surface. GUI thread only.
class ApplySculptedPolyDataCommand : public core::ICommand {
public:
    // sculptState and bus may be null (without a bus the change is not announced).
    ApplySculptedPolyDataCommand(IMeshModule* module, fendral::mesh::ISceneView* scene,
                                 vtkSmartPointer<vtkPolyData> sculptedSurface, LastSculptState* sculptState,
                                 core::EventBus* bus);

    void execute() override;
    // Undo and redo throw, leaving the mesh alone, when the surface shown no longer has the
    // points the result moved (it was replaced outside the history).
    void undo() override;
    void redo() override;
    // False when there was no working mesh (or no result) to apply.
    bool succeeded() const override { return applied_; }
    std::size_t historyBytes() const override;

private:
    vtkSmartPointer<vtkPolyData> copyWorkingSurface() const;
    void setWorkingSurface(vtkPolyData* surface);
    void forgetLastSculpt();
    void announceSurfaceChange();

    IMeshModule* module_;
    fendral::mesh::ISceneView* scene_;
    LastSculptState* sculptState_;
    core::EventBus* bus_;
    vtkSmartPointer<vtkPolyData> sculptedSurface_;
    vtkSmartPointer<vtkPolyData> surfaceBefore_;
    vtkSmartPointer<vtkPolyData> surfaceAfter_;
    std::optional<PointChanges> pointChanges_;
    bool applied_ = false;
    bool undone_ = false;
};

} // namespace fendral::mesh
