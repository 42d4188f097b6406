/*
 * Puts one marker sphere into the marker handler and the scene and takes that same marker out
 * again. execute and redo share addMarker, which records the id it used, and undo works from that
 * id. The id is -1 until a marker was added, which undo and succeeded both test.
 */
#include "mesh/commands/InsolesMarkerAddForRegionCommand.h"

#include "mesh/ISceneView.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"

#include <vtkActor.h>

#include <memory>

namespace fendral::mesh {

InsolesMarkerAddForRegionCommand::InsolesMarkerAddForRegionCommand(MarkerHandler* markers,
                                                                   fendral::mesh::ISceneView* scene, double x, double y,
                                                                   double z)
    : markers_(markers)
    , scene_(scene)
    , position_{x, y, z}
{ }

void InsolesMarkerAddForRegionCommand::execute()
{
    addMarker(kMarkerRadius);
}

void InsolesMarkerAddForRegionCommand::redo()
{
    addMarker(radiusUsed_);
}

void InsolesMarkerAddForRegionCommand::addMarker(double radius)
{
    if (!markers_) {
        return;
    }
    // Taken anew on each run, so a redo may store the marker under another id than the first run
    // did; undo follows the latest.
    markerId_ = markers_->nextMarkerId();
    auto marker = std::make_shared<Marker>(position_[0], position_[1], position_[2], radius, Marker::kSphere);
    markers_->markers[markerId_] = marker;
    radiusUsed_ = radius;
    if (scene_) {
        scene_->addProp(marker->mesh->actor);
        scene_->render();
    }
}

// Takes back the marker this command added, by its own id: the newest marker may be
// another one when markers were deleted or added outside the history meanwhile.
void InsolesMarkerAddForRegionCommand::undo()
{
    if (!markers_ || markerId_ < 0) {
        return;
    }
    // The actor is reached through the handler's entry, so it leaves the scene before the marker
    // is removed.
    const Marker* marker = markers_->getMarker(markerId_);
    if (scene_ && marker && marker->mesh && marker->mesh->actor) {
        scene_->removeProp(marker->mesh->actor);
    }
    markers_->removeMarker(markerId_);
    if (scene_) {
        scene_->render();
    }
}

} // namespace fendral::mesh
