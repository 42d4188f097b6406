/*
 * Swaps the head marker of one type for a new sphere and can bring the replaced one back. execute
 * takes the old actor out of the scene and copies the old shape before placeHeadMarker drops that
 * marker from the handler. Undo removes the current marker of the type and, if a shape was kept,
 * places a sphere again and overwrites its points with that shape.
 */
#include "mesh/commands/PlaceHeadMarkerCommand.h"

#include "mesh/DeepCopyPolyData.h"
#include "mesh/ISceneView.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModelStores.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "mesh/commands/PolyDataSnapshot.h"

#include <vtkActor.h>
#include <vtkPolyData.h>

namespace fendral::mesh {

namespace {

// Accepts null, so the results of lookups and placements can be passed in without a check of their
// own.
vtkActor* actorOf(const HeadMarker* marker)
{
    return marker && marker->mesh ? marker->mesh->actor.GetPointer() : nullptr;
}

} // namespace

PlaceHeadMarkerCommand::PlaceHeadMarkerCommand(HeadMarkerHandler* markers, fendral::mesh::ISceneView* scene,
                                               std::int32_t markerType, double x, double y, double z)
    : markers_(markers)
    , scene_(scene)
    , markerType_(markerType)
    , position_{x, y, z}
{ }

void PlaceHeadMarkerCommand::execute()
{
    ran_ = false;
    if (!markers_ || markerType_ == kNoHeadMarkerType) {
        return;
    }
    // This pointer must not be used after placeHeadMarker below, which removes the markers of this
    // type from the list.
    const HeadMarker* existing = headMarkerOfType(*markers_, markerType_);
    if (scene_ && actorOf(existing)) {
        scene_->removeProp(actorOf(existing));
    }
    if (existing) {
        hadPrevious_ = true;
        previousType_ = markerType_;
        if (existing->mesh && existing->mesh->polyData) {
            // A deep copy, since the marker may have been moved or reshaped since it was placed,
            // and its polydata is not kept otherwise.
            previousShape_ = deepCopyPolyData(existing->mesh->polyData);
        }
    }
    const HeadMarker* placed = placeHeadMarker(*markers_, markerType_, position_[0], position_[1], position_[2]);
    if (scene_ && actorOf(placed) && !scene_->hasProp(actorOf(placed))) {
        scene_->addProp(actorOf(placed));
    }
    ran_ = true;
    render();
}

void PlaceHeadMarkerCommand::undo()
{
    if (!markers_) {
        return;
    }
    if (const HeadMarker* current = headMarkerOfType(*markers_, markerType_); scene_ && actorOf(current)) {
        scene_->removeProp(actorOf(current));
    }
    removeHeadMarkersOfType(*markers_, markerType_);
    // Without an earlier marker, or without a shape of it, undo leaves no marker of this type.
    if (hadPrevious_ && previousType_ != kNoHeadMarkerType && previousShape_) {
        double bounds[6];
        // No position of the replaced marker is stored, so its centre is taken from the box around
        // the shape: x bounds of 8.5 and 11.5 give 10.
        previousShape_->GetBounds(bounds);
        HeadMarker* restored = placeHeadMarker(*markers_, previousType_, (bounds[0] + bounds[1]) / 2.0,
                                               (bounds[2] + bounds[3]) / 2.0, (bounds[4] + bounds[5]) / 2.0);
        if (restored) {
            // The new sphere supplies the actor and colour; the kept points then replace its
            // geometry, so the exact shape returns.
            restorePolyData(restored->mesh->polyData, previousShape_);
            if (scene_ && actorOf(restored) && !scene_->hasProp(actorOf(restored))) {
                scene_->addProp(actorOf(restored));
            }
        }
    }
    render();
}

// Describes the requested placement only; the replaced marker is not part of it.
QJsonObject PlaceHeadMarkerCommand::toJson() const
{
    return QJsonObject{{"type", "PLACE_HEAD_MARKER"},
                       {"markerType", markerType_},
                       {"x", position_[0]},
                       {"y", position_[1]},
                       {"z", position_[2]}};
}

void PlaceHeadMarkerCommand::render()
{
    if (scene_) {
        scene_->render();
    }
}

} // namespace fendral::mesh
