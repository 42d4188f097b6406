/*
 * Applies and reverts edits of the crop line by keeping the marker map, the scene's props and the
 * curve in step. A marker edit inserts or erases a map entry, renumbers the ids behind it and
 * then, unless batched, rebuilds the curve from the actor centres and renders. The loop injection
 * runs batched inserts and a batched close, then rebuilds once at the end. A segment adjustment
 * touches curve samples alone and takes effect only while the curve still has the revision it was
 * recorded at. The commands hold raw pointers and a reference to the loop flag, so those objects
 * must outlive them.
 */
#include "tools/crop/CropMarkerCommands.h"

#include "mesh/ISceneView.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"

#include <vtkActor.h>
#include <vtkPoints.h>

#include <iterator>

namespace fendral::tools {

namespace crop {

namespace {

vtkActor* markerActor(const mesh::MarkerHandler& markers, std::int32_t id)
{
    const mesh::Marker* marker = markers.getMarker(id);
    return marker && marker->mesh ? marker->mesh->actor.GetPointer() : nullptr;
}

// Moves every marker with an id of `from` or more by `step` (+1 or -1), keeping the order.
void shiftMarkerIds(mesh::MarkerHandler& markers, std::int32_t from, int step)
{
    // Keys cannot change inside the map, so a second one is filled. From 2 with step +1, ids 0, 1,
    // 2, 3 become 0, 1, 3, 4 and id 2 is free. With step -1 the id just below `from` must already
    // be free, or two markers would land on one key.
    mesh::MarkerHandler::MarkerMap shifted;
    for (auto& [id, marker] : markers.markers) {
        shifted[id >= from ? id + step : id] = std::move(marker);
    }
    markers.markers = std::move(shifted);
}

void render(mesh::ISceneView* view)
{
    if (view) {
        view->render();
    }
}

} // namespace

std::vector<core::Vec3> markerCentres(const mesh::MarkerHandler& markers)
{
    std::vector<core::Vec3> centres;
    for (const auto& [id, marker] : markers.markers) {
        // Markers without a mesh or actor are skipped, so an index into the result need not be the
        // marker's position in the map.
        if (marker && marker->mesh && marker->mesh->actor) {
            const double* c = marker->mesh->actor->GetCenter();
            centres.push_back({c[0], c[1], c[2]});
        }
    }
    return centres;
}

void refreshCropCurve(const mesh::MarkerHandler& markers, mesh::ISceneView* view, CropSpline* spline)
{
    if (!spline) {
        return;
    }
    const std::vector<core::Vec3> centres = markerCentres(markers);
    // Below two centres the actor just leaves the scene; the spline keeps its control points and
    // revision.
    if (centres.size() > 1) {
        auto points = vtkSmartPointer<vtkPoints>::New();
        for (const core::Vec3& c : centres) {
            points->InsertNextPoint(c.data());
        }
        spline->setControlPoints(points);
        if (view && !view->hasProp(spline->curveActor())) {
            view->addProp(spline->curveActor());
        }
    } else if (view) {
        view->removeProp(spline->curveActor());
    }
}

InsertMarkerCommand::InsertMarkerCommand(mesh::MarkerHandler* markers, mesh::ISceneView* view, CropSpline* spline,
                                         int position, const core::Vec3& point, double radius, bool batched)
    : markers_(markers)
    , view_(view)
    , spline_(spline)
    , position_(position)
    , point_(point)
    , radius_(radius)
    , batched_(batched)
{ }

void InsertMarkerCommand::execute()
{
    if (!markers_) {
        return;
    }
    const int count = static_cast<int>(markers_->markers.size());
    // A position outside the map means append. Otherwise the position counts entries, not ids:
    // with ids 0, 2, 5, position 1 gives id 2.
    if (position_ < 0 || position_ >= count) {
        markerId_ = markers_->nextMarkerId();
    } else {
        markerId_ = std::next(markers_->markers.begin(), position_)->first;
    }
    insert();
}

void InsertMarkerCommand::insert()
{
    // On a free id nothing has to move, as when appending.
    if (markers_->markers.count(markerId_) > 0) {
        shiftMarkerIds(*markers_, markerId_, +1);
    }
    markers_->markers[markerId_] =
        std::make_shared<mesh::Marker>(point_[0], point_[1], point_[2], radius_, mesh::Marker::kSphere);
    if (vtkActor* actor = markerActor(*markers_, markerId_); view_ && actor) {
        view_->addProp(actor);
    }
    if (!batched_) {
        refreshCropCurve(*markers_, view_, spline_);
        render(view_);
    }
}

void InsertMarkerCommand::undo()
{
    // Without a marker under this id the shift below would renumber markers this command never
    // moved.
    if (!markers_ || markerId_ < 0 || !markers_->getMarker(markerId_)) {
        return;
    }
    // The actor must leave the view before removeMarker(), because afterwards the id no longer
    // leads to it.
    if (vtkActor* actor = markerActor(*markers_, markerId_); view_ && actor) {
        view_->removeProp(actor);
    }
    markers_->removeMarker(markerId_);
    // Closes the gap: after id 1 is taken out of 0, 1, 2, 3, ids 2 and 3 become 1 and 2.
    shiftMarkerIds(*markers_, markerId_ + 1, -1);
    if (!batched_) {
        refreshCropCurve(*markers_, view_, spline_);
        render(view_);
    }
}

void InsertMarkerCommand::redo()
{
    // Reuses the id found by execute() rather than resolving the position again, so the marker
    // returns under the same id.
    if (markers_ && markerId_ >= 0) {
        insert();
    }
}

CloseCropLoopCommand::CloseCropLoopCommand(bool& loopClosed, mesh::MarkerHandler* markers, mesh::ISceneView* view,
                                           CropSpline* spline, bool batched)
    : loopClosed_(loopClosed)
    , markers_(markers)
    , view_(view)
    , spline_(spline)
    , batched_(batched)
{ }

void CloseCropLoopCommand::execute()
{
    if (!markers_ || !spline_) {
        return;
    }
    setClosed(true);
    spline_->hideClosingPreview();
    done_ = true;
}

void CloseCropLoopCommand::undo()
{
    if (done_) {
        setClosed(false);
    }
}

void CloseCropLoopCommand::setClosed(bool closed)
{
    // Both the flag and the spline change before the refresh, since resampling reads the closed
    // state.
    loopClosed_ = closed;
    spline_->setClosed(closed);
    if (!batched_) {
        refreshCropCurve(*markers_, view_, spline_);
        render(view_);
    }
}

AdjustCropSegmentCommand::AdjustCropSegmentCommand(CropSpline* spline, SegmentAdjustment adjustment)
    : spline_(spline)
    , adjustment_(std::move(adjustment))
{ }

// Right after a drag the samples already sit at these positions, so this moves the curve mainly on
// redo.
void AdjustCropSegmentCommand::execute()
{
    if (spline_ && adjustment_.valid) {
        spline_->applySamplePositions(adjustment_.revision, adjustment_.ids, adjustment_.after);
    }
}

void AdjustCropSegmentCommand::undo()
{
    if (spline_ && adjustment_.valid) {
        spline_->applySamplePositions(adjustment_.revision, adjustment_.ids, adjustment_.before);
    }
}

InjectCropLoopCommand::InjectCropLoopCommand(mesh::MarkerHandler* markers, mesh::ISceneView* view, CropSpline* spline,
                                             bool& loopClosed, std::vector<core::Vec3> loop, double markerRadius)
    : markers_(markers)
    , view_(view)
    , spline_(spline)
    , loopClosed_(loopClosed)
    , loop_(std::move(loop))
    , markerRadius_(markerRadius)
{ }

InjectCropLoopCommand::~InjectCropLoopCommand() = default;

void InjectCropLoopCommand::redraw()
{
    if (!markers_) {
        return;
    }
    refreshCropCurve(*markers_, view_, spline_);
    render(view_);
}

void InjectCropLoopCommand::execute()
{
    // Leftovers from an earlier run would otherwise be undone along with the new markers.
    subCommands_.clear();
    succeeded_ = false;
    if (!markers_ || loop_.size() <= 2) {
        return;
    }
    // Redrawing the curve and the view per marker of a generated loop relaxes the curve onto the
    // surface and renders the whole scan each time.
    for (const core::Vec3& point : loop_) {
        // A position equal to the marker count makes the insert append, which keeps the loop's
        // order.
        const int position = static_cast<int>(markers_->markers.size());
        auto insert =
            std::make_unique<InsertMarkerCommand>(markers_, view_, spline_, position, point, markerRadius_, true);
        insert->execute();
        subCommands_.push_back(std::move(insert));
    }
    auto close = std::make_unique<CloseCropLoopCommand>(loopClosed_, markers_, view_, spline_, true);
    close->execute();
    subCommands_.push_back(std::move(close));
    succeeded_ = true;
    redraw();
}

void InjectCropLoopCommand::undo()
{
    // Backwards: the loop opens first, then the markers go from last to first.
    for (auto it = subCommands_.rbegin(); it != subCommands_.rend(); ++it) {
        (*it)->undo();
    }
    redraw();
}

void InjectCropLoopCommand::redo()
{
    for (auto& command : subCommands_) {
        command->redo();
    }
    redraw();
}

} // namespace crop

} // namespace fendral::tools
