/*
 * Moves the working mesh, the head markers and the body preview between two stored states and
 * draws once at the end. Undo rebuilds markers from positionsBefore_ and then lays any stored
 * shape over them; redo rebuilds them from shapesAfter_ alone. Each marker is a new object placed
 * through the handler, so its predecessor's actor has to leave the scene first.
 */
#include "mesh/commands/BaselineAlignmentCommand.h"

#include "mesh/ISceneView.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModelStores.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "mesh/commands/PolyDataSnapshot.h"

#include <vtkActor.h>
#include <vtkPolyData.h>

#include <utility>

namespace fendral::mesh {

BaselineAlignmentCommand::BaselineAlignmentCommand(
    IMeshModule* module, HeadMarkerHandler* markers, fendral::mesh::ISceneView* scene, BodyPreview* bodyPreview,
    vtkSmartPointer<vtkPolyData> meshBefore, vtkSmartPointer<vtkPolyData> meshAfter, HeadMarkerShapes shapesBefore,
    HeadMarkerShapes shapesAfter, MarkerPositions positionsBefore, vtkSmartPointer<vtkPolyData> previewBefore,
    vtkSmartPointer<vtkPolyData> previewAfter)
    : module_(module)
    , markers_(markers)
    , scene_(scene)
    , bodyPreview_(bodyPreview)
    , meshBefore_(std::move(meshBefore))
    , meshAfter_(std::move(meshAfter))
    , shapesBefore_(std::move(shapesBefore))
    , shapesAfter_(std::move(shapesAfter))
    , positionsBefore_(std::move(positionsBefore))
    , previewBefore_(std::move(previewBefore))
    , previewAfter_(std::move(previewAfter))
{ }

void BaselineAlignmentCommand::undo()
{
    restoreMesh(meshBefore_);
    if (markers_) {
        for (const auto& [type, position] : positionsBefore_) {
            // Must come before placeHeadMarker, which drops the old marker from the handler; after
            // that its actor could no longer be found there and would stay on screen.
            hideMarkerOfType(type);
            HeadMarker* placed = placeHeadMarker(*markers_, type, position[0], position[1], position[2]);
            if (!placed) {
                continue;
            }
            const auto shape = shapesBefore_.find(type);
            // Without a stored shape the marker keeps the form it was given when placed at its
            // position.
            if (shape != shapesBefore_.end() && shape->second) {
                restorePolyData(placed->mesh->polyData, shape->second);
            }
            if (scene_ && !scene_->hasProp(placed->mesh->actor)) {
                scene_->addProp(placed->mesh->actor);
            }
        }
    }
    restoreBodyPreview(bodyPreview_, previewBefore_);
    render();
}

void BaselineAlignmentCommand::redo()
{
    restoreMesh(meshAfter_);
    if (markers_) {
        for (const auto& [type, shape] : shapesAfter_) {
            // With no shape to restore, the marker now in place is left untouched.
            if (!shape) {
                continue;
            }
            hideMarkerOfType(type);
            // The zeros are only a placeholder: the stored points replace the marker's geometry,
            // and the actor's position and user transform are cleared below so that they add no
            // shift to those points.
            HeadMarker* placed = placeHeadMarker(*markers_, type, 0.0, 0.0, 0.0);
            if (!placed) {
                continue;
            }
            restorePolyData(placed->mesh->polyData, shape);
            vtkActor* actor = placed->mesh->actor;
            actor->SetPosition(0.0, 0.0, 0.0);
            actor->SetUserTransform(nullptr);
            actor->Modified();
            if (scene_ && !scene_->hasProp(actor)) {
                scene_->addProp(actor);
            }
        }
    }
    restoreBodyPreview(bodyPreview_, previewAfter_);
    render();
}

// Dereferences markers_, so callers check it first. The marker itself stays in the handler; only
// its actor leaves the scene.
void BaselineAlignmentCommand::hideMarkerOfType(std::int32_t type)
{
    const HeadMarker* old = headMarkerOfType(*markers_, type);
    if (scene_ && old && old->mesh && old->mesh->actor) {
        scene_->removeProp(old->mesh->actor);
    }
}

void BaselineAlignmentCommand::restoreMesh(vtkPolyData* snapshot)
{
    if (Mesh* mesh = workingMesh(module_); mesh && snapshot) {
        restorePolyData(mesh->polyData, snapshot);
    }
}

void BaselineAlignmentCommand::render()
{
    if (scene_) {
        scene_->render();
    }
}

} // namespace fendral::mesh
