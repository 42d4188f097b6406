/*
 * Applies and reverts the three edits of a marker loop: inserting a marker, closing the loop and
 * moving a marker. Each command changes the marker handler, the marker's actor or the closed flag
 * first and then calls redrawRegionLoop, which reads the centres afresh, rebuilds the curve and
 * renders. The commands keep raw pointers to the tool's objects, so they must not run after those
 * are gone. Markers are kept by id, and inserting shifts ids, so undo has to run in reverse order
 * of execution.
 */
#include "tools/region/RegionLoopCommands.h"

#include "mesh/ISceneView.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "tools/region/RegionLoopVisual.h"
#include "tools/region/RegionMarkerLoop.h"

#include <vtkActor.h>
#include <vtkPoints.h>

#include <utility>

namespace fendral::tools {

void redrawRegionLoop(const mesh::MarkerHandler* markers, mesh::ISceneView* scene, RegionLoopVisual* visual,
                      bool reAddCurve)
{
    if (visual && markers) {
        const std::vector<core::Vec3> centres = loopMarkerCentres(*markers);
        if (centres.size() >= 2) {
            auto points = vtkSmartPointer<vtkPoints>::New();
            fillPoints(points, centres);
            visual->rebuild(points);
            if (reAddCurve && scene) {
                scene->removeProp(visual->curveActor());
                scene->addProp(visual->curveActor());
            }
        }
    }
    // Rendering happens even when the curve was not rebuilt, because the markers themselves may
    // have changed.
    if (scene) {
        scene->render();
    }
}

RegionSelectInsertMarkerCommand::RegionSelectInsertMarkerCommand(mesh::MarkerHandler* markers, mesh::ISceneView* scene,
                                                                 RegionLoopVisual* visual, int index,
                                                                 const core::Vec3& position, double radius,
                                                                 std::string category)
    : markers_(markers)
    , scene_(scene)
    , visual_(visual)
    , index_(index)
    , position_(position)
    , radius_(radius)
    , category_(std::move(category))
{ }

void RegionSelectInsertMarkerCommand::execute()
{
    if (!markers_) {
        return;
    }
    // With markers 1 to 4 and index 2, the new marker gets id 3 and the old 3 and 4 become 4 and
    // 5. A redo inserts a new marker, so the id is stored again on each run.
    insertedId_ = markers_->insertMarkerAt(index_, position_[0], position_[1], position_[2], radius_);
    const mesh::Marker* marker = markers_->getMarker(insertedId_);
    if (scene_ && marker && marker->mesh) {
        scene_->addProp(marker->mesh->actor);
    }
    redrawRegionLoop(markers_, scene_, visual_, true);
}

void RegionSelectInsertMarkerCommand::undo()
{
    // The id is -1 until execute() has run, so an undo before that erases nothing.
    if (markers_ && insertedId_ > 0) {
        const mesh::Marker* marker = markers_->getMarker(insertedId_);
        if (scene_ && marker && marker->mesh) {
            // The actor is reached through the marker, so it has to leave the scene before the
            // marker is erased.
            scene_->removeProp(marker->mesh->actor);
        }
        markers_->eraseMarkerAt(insertedId_);
    }
    redrawRegionLoop(markers_, scene_, visual_, false);
}

RegionSelectCloseLoopCommand::RegionSelectCloseLoopCommand(bool* closed, mesh::MarkerHandler* markers,
                                                           mesh::ISceneView* scene, RegionLoopVisual* visual,
                                                           std::string category)
    : closed_(closed)
    , markers_(markers)
    , scene_(scene)
    , visual_(visual)
    , category_(std::move(category))
{ }

void RegionSelectCloseLoopCommand::setClosed(bool closed)
{
    if (closed_) {
        *closed_ = closed;
    }
    // The visual must know the flag before the redraw, since rebuild() hands it to the spline that
    // shapes the curve.
    if (visual_) {
        visual_->setClosed(closed);
    }
    redrawRegionLoop(markers_, scene_, visual_, false);
}

RegionSelectMoveMarkerCommand::RegionSelectMoveMarkerCommand(mesh::MarkerHandler* markers, mesh::ISceneView* scene,
                                                             RegionLoopVisual* visual, std::int32_t id,
                                                             const core::Vec3& from, const core::Vec3& to,
                                                             std::string category)
    : markers_(markers)
    , scene_(scene)
    , visual_(visual)
    , id_(id)
    , from_(from)
    , to_(to)
    , category_(std::move(category))
{ }

void RegionSelectMoveMarkerCommand::moveTo(const core::Vec3& position)
{
    // The marker is looked up by id on every run instead of keeping its actor, because undoing and
    // redoing an insertion in between creates the marker anew.
    const mesh::Marker* marker = markers_ ? markers_->getMarker(id_) : nullptr;
    if (!marker || !marker->mesh || !marker->mesh->actor) {
        return;
    }
    // This is the actor's position, an offset from where its mesh was built, not the marker's
    // centre. The from and to values must therefore be read from the actor, as the painted marker
    // drag does.
    marker->mesh->actor->SetPosition(position[0], position[1], position[2]);
    redrawRegionLoop(markers_, scene_, visual_, false);
}

} // namespace fendral::tools
