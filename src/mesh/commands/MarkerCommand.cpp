/*
 * Adds a marker sphere to the handler and the scene and keeps the crop spline running through the
 * markers present. execute fixes the id, position and radius, and redo builds the sphere again
 * from these kept values. Both then go through createMarker and showMarker, in that order, because
 * showMarker looks the actor up in the handler. Undo removes the marker and refreshes the same
 * spline.
 */
#include "mesh/commands/MarkerCommand.h"

#include "mesh/ISceneView.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/commands/ICropSpline.h"

#include <vtkActor.h>
#include <vtkPoints.h>

#include <memory>

namespace fendral::mesh {

namespace {

vtkActor* markerActor(const MarkerHandler& markers, std::int32_t id)
{
    const Marker* marker = markers.getMarker(id);
    return marker && marker->mesh ? marker->mesh->actor.GetPointer() : nullptr;
}

} // namespace

MarkerCommand::MarkerCommand(MarkerHandler* markers, fendral::mesh::ISceneView* scene, ICropSpline* cropSpline,
                             std::optional<std::array<double, 3>> position)
    : markers_(markers)
    , scene_(scene)
    , cropSpline_(cropSpline)
    , position_(position)
{ }

void MarkerCommand::execute()
{
    placeMarker(kMarkerRadius);
}

void MarkerCommand::placeMarker(double radius)
{
    if (!markers_ || !position_) {
        return;
    }
    markerId_ = markers_->nextMarkerId();
    placedPosition_ = *position_;
    radius_ = radius;
    createMarker();
    showMarker();
}

void MarkerCommand::redo()
{
    // Unlike execute this asks for no new id, so the marker returns under the one it had; a
    // command that never placed anything still has -1 and does nothing.
    if (!markers_ || markerId_ < 0) {
        return;
    }
    createMarker();
    showMarker();
}

void MarkerCommand::undo()
{
    if (!markers_ || markerId_ < 0) {
        return;
    }
    if (vtkActor* actor = markerActor(*markers_, markerId_); scene_ && actor) {
        scene_->removeProp(actor);
    }
    markers_->removeMarker(markerId_);
    // Comes after the removal, so that the spline no longer counts this marker's centre.
    refreshSpline();
    render();
}

// The mesh model keeps no marker shape setting yet, so markers are spheres.
void MarkerCommand::createMarker()
{
    markers_->markers[markerId_] =
        std::make_shared<Marker>(placedPosition_[0], placedPosition_[1], placedPosition_[2], radius_, Marker::kSphere);
}

void MarkerCommand::showMarker()
{
    if (vtkActor* actor = markerActor(*markers_, markerId_); scene_ && actor) {
        scene_->addProp(actor);
    }
    refreshSpline();
    render();
}

void MarkerCommand::refreshSpline()
{
    if (!cropSpline_ || !markers_ || !scene_) {
        return;
    }
    // The control points are collected from the actors of all markers on each refresh, so they
    // also follow markers that other code added, removed or moved.
    auto centres = vtkSmartPointer<vtkPoints>::New();
    for (const auto& [id, marker] : markers_->markers) {
        if (marker && marker->mesh && marker->mesh->actor) {
            centres->InsertNextPoint(marker->mesh->actor->GetCenter());
        }
    }
    // A curve needs two points: undoing the third marker leaves two centres and a redrawn curve,
    // undoing the second leaves one and takes the curve out of the scene.
    if (centres->GetNumberOfPoints() > 1) {
        cropSpline_->setControlPoints(centres);
        scene_->removeProp(cropSpline_->actor());
        scene_->addProp(cropSpline_->actor());
    } else {
        scene_->removeProp(cropSpline_->actor());
    }
}

void MarkerCommand::render()
{
    if (scene_) {
        scene_->render();
    }
}

} // namespace fendral::mesh
