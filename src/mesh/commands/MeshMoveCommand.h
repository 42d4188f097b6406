#pragma once

#include "core/commands/ICommand.h"
#include "mesh/KeptBytes.h"
#include "mesh/commands/AlignmentSnapshots.h"

#include <vtkSmartPointer.h>

class vtkPolyData;
class vtkTransform;

namespace fendral::mesh {
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::mesh {

// Moves the working mesh of a head scan, its head markers and the body preview by one
// rigid transform, baked into their polydata. While the user drags, the motion lives in
// the actors' user transforms; execute bakes those when present (so the result is what
// the user saw) and otherwise the transform built from the command's parameters (replay).
// Afterwards no actor carries a user transform. Undo and redo put back whole snapshots.
// Keeps two copies of the mesh. GUI thread only.
class MeshMoveCommand : public core::ICommand {
public:
    MeshMoveCommand(IMeshModule* module, fendral::mesh::ISceneView* scene, BodyPreview* bodyPreview);

    void execute() override;
    void undo() override;
    void redo() override;
    std::size_t historyBytes() const override
    {
        return keptBytes({meshBefore_.Get(), meshAfter_.Get(), previewBefore_.Get(), previewAfter_.Get()});
    }
    // False when there was no working mesh to move: nothing changed.
    bool succeeded() const override { return moved_; }

protected:
    // The motion given by the command's parameters.
    virtual vtkSmartPointer<vtkTransform> parameterTransform() const = 0;

private:
    void restore(vtkPolyData* mesh, const HeadMarkerSnapshot& markers, vtkPolyData* preview);
    void render();

    IMeshModule* module_;
    fendral::mesh::ISceneView* scene_;
    BodyPreview* bodyPreview_;
    vtkSmartPointer<vtkPolyData> meshBefore_;
    vtkSmartPointer<vtkPolyData> meshAfter_;
    HeadMarkerSnapshot markersBefore_;
    HeadMarkerSnapshot markersAfter_;
    vtkSmartPointer<vtkPolyData> previewBefore_;
    vtkSmartPointer<vtkPolyData> previewAfter_;
    bool moved_ = false;
};

} // namespace fendral::mesh
