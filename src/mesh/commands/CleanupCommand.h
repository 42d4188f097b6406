#pragma once

#include "core/commands/ICommand.h"
#include "mesh/KeptBytes.h"

#include <vtkSmartPointer.h>

#include <functional>
#include <memory>

class vtkPolyData;

namespace fendral::mesh {
class IMeshModule;
class Mesh;
} // namespace fendral::mesh

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::mesh {

// Puts the surface cleaned by a clean-up tool into the working mesh "default" (the
// surface object itself becomes the mesh's polydata) and centres the view on it. Undo
// and redo store whole mesh copies; the copy for redo is taken at each undo. Without a
// surface or a working mesh nothing happens and the command stays out of the history.
// GUI thread only.
class CleanupCommand : public core::ICommand {
public:
    // onChange (may be empty) is called after every change of the working mesh.
    CleanupCommand(IMeshModule* module, fendral::mesh::ISceneView* scene, vtkSmartPointer<vtkPolyData> cleanedSurface,
                   std::function<void()> onChange);

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return meshBefore_ != nullptr; }
    std::size_t historyBytes() const override;

private:
    void applySurface(vtkPolyData* surface);
    void restoreMesh(const Mesh& mesh);
    void focusView();
    void finishChange();

    IMeshModule* module_;
    fendral::mesh::ISceneView* scene_;
    vtkSmartPointer<vtkPolyData> cleanedSurface_;
    std::function<void()> onChange_;
    std::shared_ptr<Mesh> meshBefore_;
    std::shared_ptr<Mesh> meshAfter_;
};

} // namespace fendral::mesh
