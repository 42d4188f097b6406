#pragma once

#include "core/commands/ICommand.h"
#include "mesh/KeptBytes.h"
#include "mesh/commands/AlignmentSnapshots.h"

#include <vtkSmartPointer.h>

class vtkActor;
class vtkPolyData;
class vtkTransform;

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::mesh {

// Records a rotation of the working mesh by the alignment tool's rings. Constructed while
// the rotation is still held in the actor's user transform (the mesh before is captured
// then); executed after the tool has baked it into the mesh, when the body preview is
// moved by the same rotation. Not copyable. GUI thread only.
class RingAlignmentCommand : public core::ICommand {
public:
    RingAlignmentCommand(vtkActor* actor, fendral::mesh::ISceneView* scene, BodyPreview* bodyPreview);
    RingAlignmentCommand(const RingAlignmentCommand&) = delete;
    RingAlignmentCommand& operator=(const RingAlignmentCommand&) = delete;

    void execute() override;
    void undo() override;
    void redo() override;
    std::size_t historyBytes() const override
    {
        return keptBytes({meshBefore_.Get(), meshAfter_.Get(), previewBefore_.Get(), previewAfter_.Get()});
    }
    // False when the actor showed no polydata, so nothing was recorded.
    bool succeeded() const override { return meshAfter_ != nullptr; }

private:
    void restore(vtkPolyData* mesh, vtkPolyData* preview);
    void render();

    vtkSmartPointer<vtkActor> actor_;
    fendral::mesh::ISceneView* scene_;
    BodyPreview* bodyPreview_;
    vtkSmartPointer<vtkPolyData> meshBefore_;
    vtkSmartPointer<vtkPolyData> meshAfter_;
    vtkSmartPointer<vtkTransform> transform_;
    vtkSmartPointer<vtkPolyData> previewBefore_;
    vtkSmartPointer<vtkPolyData> previewAfter_;
};

} // namespace fendral::mesh
