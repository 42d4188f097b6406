#pragma once

#include "core/commands/ICommand.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral {

class EventBus;
class IMeshModule;
struct LastSculptState;

} // namespace fendral

namespace fendral {
class ISceneView;
}

namespace fendral {

// Puts one sculpting result into the working mesh "default" in place (its mapper and
// actor stay the same objects) and tells the sculpt tools and the insole shell that the
// surface changed. Undo and redo clear the controller's memory of the last sculpt, except
// while the controller itself undoes it to apply the same setting again. Keeps two copies
// of the surface. GUI thread only.
class ApplySculptedPolyDataCommand : public ICommand {
public:
    // sculptState and bus may be null (without a bus the change is not announced).
    ApplySculptedPolyDataCommand(IMeshModule* module, fendral::ISceneView* scene,
                                 vtkSmartPointer<vtkPolyData> sculptedSurface, LastSculptState* sculptState,
                                 EventBus* bus);

    void execute() override;
    void undo() override;
    void redo() override;
    // False when there was no working mesh (or no result) to apply.
    bool succeeded() const override { return surfaceBefore_ != nullptr; }

private:
    vtkSmartPointer<vtkPolyData> copyWorkingSurface() const;
    void setWorkingSurface(vtkPolyData* surface);
    void forgetLastSculpt();
    void announceSurfaceChange();

    IMeshModule* module_;
    fendral::ISceneView* scene_;
    LastSculptState* sculptState_;
    EventBus* bus_;
    vtkSmartPointer<vtkPolyData> sculptedSurface_;
    vtkSmartPointer<vtkPolyData> surfaceBefore_;
    vtkSmartPointer<vtkPolyData> surfaceAfter_;
};

} // namespace fendral
