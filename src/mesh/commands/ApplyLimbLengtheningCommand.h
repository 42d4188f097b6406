#pragma once

#include "core/commands/ICommand.h"
#include "mesh/KeptBytes.h"

#include <vtkSmartPointer.h>

#include <functional>
#include <memory>

class vtkPolyData;

namespace fendral::mesh {
class ILimbLengtheningHandler;
class IMeshModule;
class Mesh;
} // namespace fendral::mesh

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::mesh {

// Puts the lengthened surface the limb lengthening tool previewed into the working mesh
// "default" in place, showing its RGB point colours when it has them. Undo restores the
// surface of the moment of execute, however often it is undone and redone. A lengthening
// that did not apply (no working mesh, no surface) stays out of the history, and redo
// never applies what execute did not. GUI thread only.
class ApplyLimbLengtheningCommand : public core::ICommand {
public:
    ApplyLimbLengtheningCommand(ILimbLengtheningHandler* handler, IMeshModule* module, fendral::mesh::ISceneView* scene,
                                vtkSmartPointer<vtkPolyData> lengthenedSurface);

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return applied_; }
    std::size_t historyBytes() const override;
    std::string name() const override { return "APPLY_LIMB_LENGTHENING"; }

    // Called after every execute, undo and redo that put a surface into "default", once the
    // handler was refreshed: the creator announces the replaced surface from there.
    void setSurfaceReplaced(std::function<void()> callback) { surfaceReplaced_ = std::move(callback); }

private:
    void applySurface(vtkPolyData* surface);
    void refreshHandler();
    void announceReplaced();

    ILimbLengtheningHandler* handler_;
    IMeshModule* module_;
    fendral::mesh::ISceneView* scene_;
    vtkSmartPointer<vtkPolyData> lengthenedSurface_;
    std::shared_ptr<Mesh> meshBefore_;
    std::function<void()> surfaceReplaced_;
    bool applied_ = false;
};

} // namespace fendral::mesh
