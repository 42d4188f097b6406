#pragma once

#include "core/commands/ICommand.h"
#include "mesh/KeptBytes.h"

#include <vtkSmartPointer.h>

#include <functional>
#include <memory>

class vtkPolyData;

namespace fendral::mesh {
class IAnchorExtensionHandler;
class IMeshModule;
class Mesh;
} // namespace fendral::mesh

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::mesh {

// Merges the anchor block and its connection shell (world coordinates) into the working
// mesh, tagging cells "AnchorExtensionPart" 0 (scan) or 1 (block, shell), and clears the
// handler's preview. Undo puts the scan back and shows the preview again. Without a
// working mesh nothing happens and the command stays out of the history. GUI thread only.
class ApplyAnchorExtensionCommand : public core::ICommand {
public:
    ApplyAnchorExtensionCommand(IAnchorExtensionHandler* handler, IMeshModule* module, fendral::mesh::ISceneView* scene,
                                vtkSmartPointer<vtkPolyData> blockSurface, vtkSmartPointer<vtkPolyData> shellSurface);

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return mergedSurface_ != nullptr; }
    std::size_t historyBytes() const override;
    std::string name() const override { return "APPLY_ANCHOR_EXTENSION"; }

    // Called after every execute, undo and redo that put a surface into "default", once the
    // handler was updated: the creator announces the replaced surface from there.
    void setSurfaceReplaced(std::function<void()> callback) { surfaceReplaced_ = std::move(callback); }

private:
    void applySurface(vtkPolyData* surface);
    void announceReplaced();

    IAnchorExtensionHandler* handler_;
    IMeshModule* module_;
    fendral::mesh::ISceneView* scene_;
    vtkSmartPointer<vtkPolyData> blockSurface_;
    vtkSmartPointer<vtkPolyData> shellSurface_;
    std::shared_ptr<Mesh> meshBefore_;
    vtkSmartPointer<vtkPolyData> mergedSurface_;
    std::function<void()> surfaceReplaced_;
};

} // namespace fendral::mesh
