#pragma once

#include "core/commands/ICommand.h"
#include "mesh/KeptBytes.h"
#include "mesh/commands/AlignmentSnapshots.h"

#include <vtkSmartPointer.h>

#include <array>
#include <map>

class vtkMatrix4x4;
class vtkPolyData;

namespace fendral::mesh {
class HeadMarkerHandler;
class IHeadAlignmentHandler;
class IMeshModule;
class Mesh;
} // namespace fendral::mesh

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::mesh {

// Fits the working mesh and its head markers to the landmark head frame that the head
// alignment handler computes. Undo restores the exact state before, including a mesh
// user transform that existed then. An alignment that could not be made (missing
// landmarks, or an exception from the handler) changes nothing, leaves the command out of
// the history, and its undo and redo do nothing. GUI thread only.
class ApplyHeadAlignmentCommand : public core::ICommand {
public:
    ApplyHeadAlignmentCommand(IHeadAlignmentHandler* alignment, IMeshModule* module, HeadMarkerHandler* markers,
                              fendral::mesh::ISceneView* scene, BodyPreview* bodyPreview);

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return applied_; }
    std::size_t historyBytes() const override
    {
        return keptBytes({meshBefore_.Get(), meshAfter_.Get(), previewBefore_.Get(), previewAfter_.Get()});
    }
    std::string name() const override { return "APPLY_HEAD_ALIGNMENT"; }
    // {"type": "APPLY_HEAD_ALIGNMENT"} plus, after an alignment, "finalTransformMatrix":
    // the 16 elements of the matrix row by row.
    QJsonObject toJson() const override;

private:
    bool collaboratorsSet() const { return alignment_ && module_ && markers_; }
    using MarkerPositions = std::map<std::int32_t, std::array<double, 3>>;
    MarkerPositions takePositions() const;
    void restoreShapes(const HeadMarkerShapes& shapes, const MarkerPositions& positions);
    void restoreUserTransform(Mesh* mesh);
    void rollBack();
    void render();

    IHeadAlignmentHandler* alignment_;
    IMeshModule* module_;
    HeadMarkerHandler* markers_;
    fendral::mesh::ISceneView* scene_;
    BodyPreview* bodyPreview_;
    vtkSmartPointer<vtkPolyData> meshBefore_;
    vtkSmartPointer<vtkPolyData> meshAfter_;
    HeadMarkerShapes shapesBefore_;
    HeadMarkerShapes shapesAfter_;
    // The landmark positions the alignment is computed from; they move with the shapes.
    MarkerPositions positionsBefore_;
    MarkerPositions positionsAfter_;
    vtkSmartPointer<vtkMatrix4x4> userMatrixBefore_;
    vtkSmartPointer<vtkMatrix4x4> alignmentMatrix_;
    bool applied_ = false;
    vtkSmartPointer<vtkPolyData> previewBefore_;
    vtkSmartPointer<vtkPolyData> previewAfter_;
};

} // namespace fendral::mesh
