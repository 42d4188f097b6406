/*
 * Runs the head alignment once and afterwards switches between stored states. execute copies the
 * mesh, marker shapes, marker positions and user matrix before the handler moves anything, and
 * takes the matching copies afterwards. undo and redo write these copies back without calling the
 * handler again, and both depend on applied_, which is set only when the whole sequence went
 * through. An exception on the way leads to rollBack instead. The scene is optional, while the
 * alignment handler, module and markers are required.
 */
#include "mesh/commands/ApplyHeadAlignmentCommand.h"

#include "mesh/DeepCopyPolyData.h"
#include "mesh/ISceneView.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModelStores.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "mesh/commands/IHeadAlignmentHandler.h"
#include "mesh/commands/PolyDataSnapshot.h"

#include <QJsonArray>

#include <vtkActor.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

#include <algorithm>
#include <exception>

namespace fendral::mesh {

ApplyHeadAlignmentCommand::ApplyHeadAlignmentCommand(IHeadAlignmentHandler* alignment, IMeshModule* module,
                                                     HeadMarkerHandler* markers, fendral::mesh::ISceneView* scene,
                                                     BodyPreview* bodyPreview)
    : alignment_(alignment)
    , module_(module)
    , markers_(markers)
    , scene_(scene)
    , bodyPreview_(bodyPreview)
{ }

void ApplyHeadAlignmentCommand::execute()
{
    applied_ = false;
    if (!collaboratorsSet()) {
        return;
    }
    // The copies have to be taken before applyHeadAlignment, which works on this same polydata and
    // these same markers.
    Mesh* mesh = workingMesh(module_);
    meshBefore_ = mesh && mesh->polyData ? deepCopyPolyData(mesh->polyData) : nullptr;
    shapesBefore_ = takeHeadMarkerShapes(*markers_);
    positionsBefore_ = takePositions();
    userMatrixBefore_ = nullptr;
    if (mesh && mesh->actor && mesh->actor->GetUserTransform()) {
        userMatrixBefore_ = vtkSmartPointer<vtkMatrix4x4>::New();
        // Copies the matrix values rather than keeping the transform, because the actor's
        // transform is removed further down and could also be changed by others who hold it.
        userMatrixBefore_->DeepCopy(mesh->actor->GetUserMatrix());
    }
    if (!mesh) {
        return;
    }
    // Cleared so that rollBack finds no preview copy from an earlier run if the handler throws
    // before the preview has moved.
    previewBefore_ = nullptr;
    previewAfter_ = nullptr;
    try {
        // The handler takes a shared pointer, but this command does not own the markers. The empty
        // deleter keeps them alive when the handle goes out of scope.
        const std::shared_ptr<HeadMarkerHandler> markerHandle(markers_, [](HeadMarkerHandler*) {});
        // A false result ends the command without rollBack and with applied_ still false, so undo
        // and redo do nothing.
        if (!alignment_->applyHeadAlignment(mesh->polyData, markerHandle)) {
            return;
        }
        alignmentMatrix_ = alignment_->lastAlignmentMatrix();
        if (alignmentMatrix_) {
            auto transform = vtkSmartPointer<vtkTransform>::New();
            transform->SetMatrix(alignmentMatrix_);
            // The preview gets the same matrix as the alignment, which keeps it in place relative
            // to the scan.
            moveBodyPreview(bodyPreview_, transform, previewBefore_, previewAfter_);
        }
        if (mesh->actor) {
            // A user transform left on the actor would be applied on top of the points when they
            // are drawn.
            mesh->actor->SetUserTransform(nullptr);
        }
        alignment_->endRingDrag();
        meshAfter_ = deepCopyPolyData(mesh->polyData);
        shapesAfter_ = takeHeadMarkerShapes(*markers_);
        positionsAfter_ = takePositions();
        applied_ = true;
    } catch (const std::exception&) {
        // Outside the history the user could not take back what the handler left half
        // done, so the state before is put back.
        rollBack();
        return;
    }
    render();
}

void ApplyHeadAlignmentCommand::undo()
{
    if (!collaboratorsSet() || !applied_) {
        return;
    }
    Mesh* mesh = workingMesh(module_);
    // If the working mesh is gone, the markers and the preview are still restored.
    if (mesh) {
        restorePolyData(mesh->polyData, meshBefore_);
    }
    restoreShapes(shapesBefore_, positionsBefore_);
    restoreUserTransform(mesh);
    restoreBodyPreview(bodyPreview_, previewBefore_);
    render();
}

void ApplyHeadAlignmentCommand::redo()
{
    if (!collaboratorsSet() || !applied_) {
        return;
    }
    Mesh* mesh = workingMesh(module_);
    if (mesh) {
        restorePolyData(mesh->polyData, meshAfter_);
    }
    restoreShapes(shapesAfter_, positionsAfter_);
    if (mesh && mesh->actor) {
        mesh->actor->SetUserTransform(nullptr);
    }
    restoreBodyPreview(bodyPreview_, previewAfter_);
    render();
}

QJsonObject ApplyHeadAlignmentCommand::toJson() const
{
    QJsonObject json{{"type", "APPLY_HEAD_ALIGNMENT"}};
    if (alignmentMatrix_) {
        QJsonArray elements;
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                // Row by row puts the translation at indices 3, 7 and 11 of the array, the last
                // column of the first three rows.
                elements.append(alignmentMatrix_->GetElement(row, column));
            }
        }
        json.insert("finalTransformMatrix", elements);
    }
    return json;
}

ApplyHeadAlignmentCommand::MarkerPositions ApplyHeadAlignmentCommand::takePositions() const
{
    MarkerPositions positions;
    for (const auto& marker : markers_->markers) {
        if (marker) {
            positions[marker->type] = {marker->position[0], marker->position[1], marker->position[2]};
        }
    }
    return positions;
}

void ApplyHeadAlignmentCommand::restoreShapes(const HeadMarkerShapes& shapes, const MarkerPositions& positions)
{
    // Positions are written in a loop of their own, so a marker without a mesh or polydata gets
    // its position back too. Types that no longer have a marker are skipped.
    for (const auto& [type, position] : positions) {
        if (HeadMarker* marker = headMarkerOfType(*markers_, type)) {
            std::copy(position.begin(), position.end(), marker->position);
        }
    }
    for (const auto& [type, shape] : shapes) {
        HeadMarker* marker = headMarkerOfType(*markers_, type);
        if (!marker || !marker->mesh || !marker->mesh->polyData) {
            continue;
        }
        restorePolyData(marker->mesh->polyData, shape);
        if (vtkActor* actor = marker->mesh->actor) {
            actor->SetUserTransform(nullptr);
            // With no user transform and a zero position, the sphere is drawn exactly at the
            // coordinates of its polydata; an offset left on the actor would be added to them.
            actor->SetPosition(0.0, 0.0, 0.0);
            actor->Modified();
        }
    }
}

void ApplyHeadAlignmentCommand::rollBack()
{
    Mesh* mesh = workingMesh(module_);
    if (mesh) {
        restorePolyData(mesh->polyData, meshBefore_);
    }
    for (const auto& [type, shape] : shapesBefore_) {
        HeadMarker* marker = headMarkerOfType(*markers_, type);
        if (marker && marker->mesh) {
            restorePolyData(marker->mesh->polyData, shape);
        }
    }
    restoreUserTransform(mesh);
    restoreBodyPreview(bodyPreview_, previewBefore_);
    // Without a matrix, toJson writes only the type for an attempt that was rolled back.
    alignmentMatrix_ = nullptr;
}

void ApplyHeadAlignmentCommand::restoreUserTransform(Mesh* mesh)
{
    if (!mesh || !mesh->actor) {
        return;
    }
    if (userMatrixBefore_) {
        auto transform = vtkSmartPointer<vtkTransform>::New();
        // Rebuilds an equivalent transform from the stored matrix; the actor gets a new object,
        // not the one it had before.
        transform->Concatenate(userMatrixBefore_);
        mesh->actor->SetUserTransform(transform);
    } else {
        mesh->actor->SetUserTransform(nullptr);
    }
}

void ApplyHeadAlignmentCommand::render()
{
    if (scene_) {
        scene_->render();
    }
}

} // namespace fendral::mesh
