/*
 * Lets the user draw a marker loop on the working mesh and keeps finished loops as regions. Clicks
 * become marker and closing commands that also update the spline; finish() freezes the closed
 * curve into a region, and edit() turns a region back into markers. The loop in progress lives in
 * the mesh module's marker handler, spline_ and loopClosed_, while editingIndex_ names the region
 * it will replace, or is -1 for a new one. With undoableList set, finish(), remove() and
 * clearAsStep() change the list through a command that ends in applyList(); otherwise they change
 * it directly. collectLoops() hands out copies of the result.
 */
#include "tools/region/MarkerLoopRegions.h"

#include "core/commands/CommandManager.h"
#include "core/commands/ICommand.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/ViewCoordinates.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/crop/CropMarkerCommands.h"
#include "tools/crop/CropSpline.h"
#include "tools/region/RegionMarkerLoop.h"
#include "ui/UiEvents.h"

#include <vtkActor.h>
#include <vtkMapper.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <string>
#include <utility>

namespace fendral::tools {

namespace {

constexpr double regionOutlineColour[3] = {0.1, 0.7, 1.0};
constexpr double regionOutlineWidth = 3.0;
constexpr double regionOutlineOffset = -66000.0;
constexpr double grabbedMarkerColour[3] = {1.0, 0.55, 0.15};
constexpr int regionHintShortMs = 3000;
constexpr int regionHintLongMs = 3500;
// A press this close to the first marker on screen closes an open loop, however far apart
// the markers are on the surface.
constexpr double loopClosePixels = 12.0;
// A grabbed marker follows the pointer only once it has left this radius round the press, so
// a click on a marker does not nudge it.
constexpr double markerClickSlopPixels = 4.0;

// Stays squared to avoid a root, so callers must square their radius before comparing.
double squaredPixels(double ax, double ay, double bx, double by)
{
    return (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
}

vtkSmartPointer<vtkPolyData> copyOfPolyData(vtkPolyData* source)
{
    vtkSmartPointer<vtkPolyData> copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(source);
    return copy;
}

vtkSmartPointer<vtkActor> regionOutlineActor(vtkPolyData* outline)
{
    vtkSmartPointer<vtkPolyDataMapper> mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(outline);
    // This switch is static and applies to every mapper in the process. The line offset on the
    // next line takes effect only in this mode; being negative, it draws the outline in front of
    // the surface it lies on.
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    mapper->SetRelativeCoincidentTopologyLineOffsetParameters(regionOutlineOffset, regionOutlineOffset);
    vtkSmartPointer<vtkActor> actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    // VTK pickers skip the outline, so it cannot catch a click meant for a marker or the mesh
    // beneath it.
    actor->PickableOff();
    actor->GetProperty()->SetColor(regionOutlineColour[0], regionOutlineColour[1], regionOutlineColour[2]);
    actor->GetProperty()->SetLineWidth(regionOutlineWidth);
    return actor;
}

// Averages each coordinate: (0,0,0), (3,0,0) and (0,3,0) give (1,1,0). The result need not lie on
// the surface. An empty list gives the origin instead of a division by zero; callers here rule
// that case out beforehand.
MarkerLoopRegions::Point meanOf(const std::vector<MarkerLoopRegions::Point>& points)
{
    MarkerLoopRegions::Point mean{0.0, 0.0, 0.0};
    for (const MarkerLoopRegions::Point& p : points) {
        for (int k = 0; k < 3; ++k) {
            mean[k] += p[k];
        }
    }
    if (!points.empty()) {
        for (double& value : mean) {
            value /= static_cast<double>(points.size());
        }
    }
    return mean;
}

core::Vec3 asVec(const MarkerLoopRegions::Point& p)
{
    return {p[0], p[1], p[2]};
}

// One change of the finished regions: the list before and after it.
class RegionListCommand : public core::ICommand {
public:
    RegionListCommand(std::weak_ptr<MarkerLoopRegions*> regions, std::vector<MarkerLoopRegions::Region> before,
                      std::vector<MarkerLoopRegions::Region> after)
        : regions_(std::move(regions))
        , before_(std::move(before))
        , after_(std::move(after))
    { }

    void execute() override { apply(after_); }
    void undo() override { apply(before_); }
    std::string name() const override { return "MarkerLoopRegionListCommand"; }

private:
    void apply(const std::vector<MarkerLoopRegions::Region>& list)
    {
        if (const std::shared_ptr<MarkerLoopRegions*> regions = regions_.lock()) {
            (*regions)->applyList(list);
        }
    }

    std::weak_ptr<MarkerLoopRegions*> regions_;
    std::vector<MarkerLoopRegions::Region> before_;
    std::vector<MarkerLoopRegions::Region> after_;
};

} // namespace

// Null without a mesh module; callers treat that as having no markers.
mesh::MarkerHandler* MarkerLoopRegions::markers() const
{
    return deps_.meshModule ? deps_.meshModule->markerHandler() : nullptr;
}

std::vector<MarkerLoopRegions::Point> MarkerLoopRegions::markerCentres() const
{
    std::vector<Point> centres;
    if (mesh::MarkerHandler* handler = markers()) {
        for (const core::Vec3& c : loopMarkerCentres(*handler)) {
            centres.push_back({c[0], c[1], c[2]});
        }
    }
    return centres;
}

MarkerLoopRegions::MarkerLoopRegions(MarkerLoopRegionsDeps deps, MarkerLoopRegionsOwner owner)
    : deps_(std::move(deps))
    , owner_(std::move(owner))
    , spline_(std::make_unique<crop::CropSpline>(crop::CropSplineDeps{deps_.bus, deps_.view, deps_.meshModule}))
{ }

// Defined here because unique_ptr needs the complete CropSpline type to delete it.
MarkerLoopRegions::~MarkerLoopRegions() = default;

void MarkerLoopRegions::render()
{
    if (deps_.view) {
        deps_.view->render();
    }
}

void MarkerLoopRegions::hint(const char* key, int durationMs)
{
    // A null or empty key shows nothing, so an owner can leave out a hint it does not want.
    if (deps_.bus && key && *key) {
        deps_.bus->publish(ui::OverlayHintRequestedEvent{core::Lang::s(key).toStdString(), durationMs});
    }
}

void MarkerLoopRegions::publishList()
{
    if (owner_.listChanged) {
        owner_.listChanged(static_cast<int>(regions_.size()), editingIndex_);
    }
}

void MarkerLoopRegions::publishLoopState()
{
    if (owner_.loopStateChanged) {
        owner_.loopStateChanged(loopClosed_, editingIndex_ >= 0);
    }
}

// Reports which marker the pointer holds; -1 stands for none.
void MarkerLoopRegions::setRouterGrabbedMarker(std::int32_t id)
{
    if (deps_.setGrabbedMarker) {
        deps_.setGrabbedMarker(id);
    }
}

void MarkerLoopRegions::removeRegionActor(const Region& region)
{
    if (deps_.view && region.outlineActor) {
        deps_.view->removeProp(region.outlineActor);
    }
}

// Leaves the markers, the loop and the finished regions as they are; only the mode and the
// reported grab end.
void MarkerLoopRegions::exitMode()
{
    mode_ = false;
    setRouterGrabbedMarker(-1);
    if (deps_.bus) {
        deps_.bus->publish(core::ActiveToolChangedEvent{core::ToolNone});
    }
}

bool MarkerLoopRegions::pressNearFirstMarker(double x, double y, vtkRenderer* renderer) const
{
    mesh::MarkerHandler* handler = markers();
    if (loopClosed_ || !handler || !renderer) {
        return false;
    }
    const std::vector<core::Vec3> centres = loopMarkerCentres(*handler);
    // Fewer than three markers cannot enclose an area, so the loop cannot be closed yet.
    if (centres.size() < 3) {
        return false;
    }
    const core::Vec3 display = mesh::worldToDisplay(renderer, centres.front().data());
    // With a radius of 12 the limit is 144: a press 10 pixels across and 6 down from the marker
    // gives 136 and closes the loop, while 10 and 7 give 149 and do not.
    return squaredPixels(display[0], display[1], x, y) <= loopClosePixels * loopClosePixels;
}

// Takes the lowest key in the marker map as the first marker of the loop.
bool MarkerLoopRegions::isFirstMarker(std::int32_t id) const
{
    mesh::MarkerHandler* handler = markers();
    return handler && !handler->markers.empty() && handler->markers.begin()->first == id;
}

// Only grabs a marker under the pointer; unlike onClicked it neither closes the loop nor adds a
// point.
void MarkerLoopRegions::onGrabProbe(double x, double y, vtkRenderer* renderer)
{
    if (!mode_ || !deps_.meshModule) {
        return;
    }
    const mesh::IndexedPickResult picked = deps_.meshModule->pickMarker(x, y, renderer);
    if (picked.hit) {
        // The press position and the flag are set before the grab, because dragMarker measures the
        // pointer's travel from them.
        grabPress_ = {x, y};
        grabLeftPress_ = false;
        grabMarker(picked.index);
    }
}

void MarkerLoopRegions::onClicked(double x, double y, vtkRenderer* renderer)
{
    if (!mode_ || !deps_.meshModule) {
        return;
    }
    // Closing is tried before picking. Otherwise a click on or beside the first marker would grab
    // that marker or place a new one next to it.
    if (pressNearFirstMarker(x, y, renderer)) {
        closeLoop();
        return;
    }
    const mesh::IndexedPickResult marker = deps_.meshModule->pickMarker(x, y, renderer);
    if (marker.hit) {
        grabPress_ = {x, y};
        grabLeftPress_ = false;
        grabMarker(marker.index);
        return;
    }
    // Reached only when no marker was hit, so a point is not added on top of an existing marker.
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    const mesh::MeshPickResult surface = deps_.meshModule->pickOnMesh(working, x, y, renderer);
    if (surface.hit) {
        addPoint({surface.position[0], surface.position[1], surface.position[2]}, kMarkerSize);
    }
}

void MarkerLoopRegions::addPoint(const Point& p, double markerSize)
{
    mesh::MarkerHandler* handler = markers();
    if (!spline_ || !handler || !deps_.commandManager) {
        return;
    }
    const std::vector<core::Vec3> centres = loopMarkerCentres(*handler);
    // Puts the curve in step with the flag before the new point is inserted.
    if (!loopClosed_) {
        spline_->setClosed(false);
    }
    // The position decides between closing the loop and inserting a marker, and for an insertion
    // also gives the place in the loop's order.
    const LoopPressAction action = loopPressAction(centres, loopClosed_, asVec(p));
    if (action.kind == LoopPressAction::Close) {
        deps_.commandManager->executeCommand(
            std::make_unique<crop::CloseCropLoopCommand>(loopClosed_, handler, deps_.view, spline_.get()));
        publishLoopState();
        // Read again after the command, which changes the flag when it runs; a refused command
        // therefore shows no hint.
        if (loopClosed_) {
            hint(owner_.closedHint, regionHintLongMs);
        }
        return;
    }
    deps_.commandManager->executeCommand(std::make_unique<crop::InsertMarkerCommand>(
        handler, deps_.view, spline_.get(), action.index, asVec(p), markerSize));
}

// Does nothing outside the mode, on a closed loop or with fewer than three markers, so callers
// need not check these first.
void MarkerLoopRegions::closeLoop()
{
    mesh::MarkerHandler* handler = markers();
    if (!mode_ || loopClosed_ || !spline_ || !handler || !deps_.commandManager ||
        loopMarkerCentres(*handler).size() < 3) {
        return;
    }
    deps_.commandManager->executeCommand(
        std::make_unique<crop::CloseCropLoopCommand>(loopClosed_, handler, deps_.view, spline_.get()));
    publishLoopState();
    if (loopClosed_) {
        hint(owner_.closedHint, regionHintLongMs);
    }
}

void MarkerLoopRegions::updateClosingPreview(double x, double y, vtkRenderer* renderer)
{
    mesh::MarkerHandler* handler = markers();
    if (loopClosed_ || !spline_) {
        return;
    }
    const std::vector<core::Vec3> centres = handler ? loopMarkerCentres(*handler) : std::vector<core::Vec3>{};
    mesh::MeshPickResult picked;
    // The mesh is picked only once the loop could be closed; with fewer markers the result stays
    // without a hit and the preview is hidden.
    if (centres.size() >= 3 && deps_.meshModule) {
        picked = deps_.meshModule->pickOnMesh(findWorkingMesh(deps_.meshModule), x, y, renderer);
    }
    const core::Vec3 hit{picked.position[0], picked.position[1], picked.position[2]};
    // Reach is judged from the picked point on the mesh, not in screen pixels as
    // pressNearFirstMarker does.
    if (picked.hit && withinClosingReach(centres, hit, kLoopHintReach)) {
        spline_->showClosingPreview(centres.back(), centres.front());
    } else {
        spline_->hideClosingPreview();
    }
}

void MarkerLoopRegions::grabMarker(std::int32_t id)
{
    mesh::MarkerHandler* handler = markers();
    mesh::Marker* marker = handler ? handler->getMarker(id) : nullptr;
    vtkActor* actor = marker && marker->mesh ? marker->mesh->actor.Get() : nullptr;
    // Without an actor there is nothing to highlight or move, so no grab begins and grabbedMarker_
    // keeps its value.
    if (!actor || !actor->GetProperty()) {
        return;
    }
    vtkProperty* property = actor->GetProperty();
    // The colour and opacity are saved before the highlight is set; the other way round,
    // releaseMarker would restore the highlight colour.
    property->GetColor(grabbedColour_);
    grabbedOpacity_ = property->GetOpacity();
    grabbedMarker_ = id;
    property->SetColor(grabbedMarkerColour[0], grabbedMarkerColour[1], grabbedMarkerColour[2]);
    property->SetOpacity(1.0);
    setRouterGrabbedMarker(id);
    render();
}

void MarkerLoopRegions::dragMarker(std::int32_t id, double x, double y)
{
    mesh::MarkerHandler* handler = markers();
    mesh::Marker* marker = handler ? handler->getMarker(id) : nullptr;
    vtkActor* actor = marker && marker->mesh ? marker->mesh->actor.Get() : nullptr;
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    // A non-null actor also proves that the marker handler exists, which the code further down
    // relies on.
    if (!actor || !meshes) {
        return;
    }
    if (!grabLeftPress_) {
        // With a radius of 4 the limit is 16: a move of 3 and 2 pixels gives 13 and is ignored,
        // while 3 and 3 give 18 and start the drag. From then on the flag stays set, so the marker
        // also follows the pointer back inside the radius.
        if (squaredPixels(x, y, grabPress_[0], grabPress_[1]) <= markerClickSlopPixels * markerClickSlopPixels) {
            return;
        }
        grabLeftPress_ = true;
    }
    const mesh::MeshPickResult picked = meshes->pickPointOnMesh(meshes->getMesh("default"), x, y, deps_.renderer);
    if (picked.hit) {
        const double* centre = actor->GetCenter();
        const double* position = actor->GetPosition();
        // Shifts the actor by the gap between the picked point and its current centre, because the
        // centre need not equal the actor's position. With position 0, centre 5 and a pick at 7,
        // the new position is 2 and the centre lands on 7.
        actor->SetPosition(position[0] + picked.position[0] - centre[0], position[1] + picked.position[1] - centre[1],
                           position[2] + picked.position[2] - centre[2]);
    }
    // Read after the move, so the curve is rebuilt through the marker's new place; a curve needs
    // at least two points.
    const std::vector<core::Vec3> centres = loopMarkerCentres(*handler);
    if (spline_ && centres.size() > 1) {
        vtkSmartPointer<vtkPoints> points = vtkSmartPointer<vtkPoints>::New();
        fillPoints(points, centres);
        spline_->setControlPoints(points);
    }
    render();
}

void MarkerLoopRegions::releaseMarker(std::int32_t id)
{
    // Ignores a release for a marker that is not the held one, since the saved colour and opacity
    // belong to the held marker alone.
    if (id == -1 || id != grabbedMarker_) {
        return;
    }
    mesh::MarkerHandler* handler = markers();
    mesh::Marker* marker = handler ? handler->getMarker(id) : nullptr;
    if (vtkActor* actor = marker && marker->mesh ? marker->mesh->actor.Get() : nullptr) {
        actor->GetProperty()->SetColor(grabbedColour_);
        actor->GetProperty()->SetOpacity(grabbedOpacity_);
    }
    grabbedMarker_ = -1;
    // A click on the first marker of an open loop closes it, as a click next to it does.
    if (!grabLeftPress_ && isFirstMarker(id)) {
        // closeLoop checks the marker count itself, so clicking the first of two markers changes
        // nothing.
        closeLoop();
    }
    render();
}

// Turns the closed loop into a region, replacing the one being edited or appending a new one, and
// then empties the loop. An open loop stays untouched and gives a hint instead.
void MarkerLoopRegions::finish()
{
    if (!mode_) {
        return;
    }
    if (!loopClosed_) {
        hint("hel_region_hint_close_first", regionHintShortMs);
        return;
    }
    vtkPolyData* curve = spline_ ? spline_->sampledPolyline() : nullptr;
    const std::vector<Point> centres = markerCentres();
    // A curve of two points or fewer encloses nothing, and without centres there would be no seed.
    if (!curve || curve->GetNumberOfPoints() <= 2 || centres.empty()) {
        return;
    }
    Region region;
    // The outline must be a copy, because resetLoop resets the spline for the next loop.
    region.outline = copyOfPolyData(curve);
    region.seed = meanOf(centres);
    // Kept so that edit() can set the same markers again.
    region.markerPositions = centres;
    region.outlineActor = regionOutlineActor(region.outline);
    if (owner_.undoableList) {
        // Worked out before the command runs, because applyList sets editingIndex_ back to -1 and
        // the hint still needs the answer.
        const bool replacing = editingIndex_ >= 0 && editingIndex_ < static_cast<int>(regions_.size());
        std::vector<Region> after = regions_;
        if (replacing) {
            after[static_cast<std::size_t>(editingIndex_)] = std::move(region);
        } else {
            after.push_back(std::move(region));
        }
        if (runListStep(std::move(after))) {
            // Only after the command ran, so a refused step keeps the user's loop. It is needed
            // here because applyList resets the loop only when a region was being edited.
            resetLoop();
            hint(replacing ? owner_.updatedHint : owner_.addedHint, regionHintShortMs);
        }
        return;
    }
    if (deps_.view) {
        deps_.view->addProp(region.outlineActor);
    }
    const char* doneHint = owner_.addedHint;
    if (editingIndex_ >= 0 && editingIndex_ < static_cast<int>(regions_.size())) {
        removeRegionActor(regions_[static_cast<std::size_t>(editingIndex_)]);
        regions_[static_cast<std::size_t>(editingIndex_)] = std::move(region);
        doneHint = owner_.updatedHint;
    } else {
        regions_.push_back(std::move(region));
    }
    // Cleared before resetLoop, which publishes the loop state and would otherwise still report an
    // edit.
    editingIndex_ = -1;
    resetLoop();
    publishList();
    hint(doneHint, regionHintShortMs);
    if (owner_.regionsEdited) {
        owner_.regionsEdited();
    }
    render();
}

void MarkerLoopRegions::edit(int index)
{
    if (!mode_) {
        hint(owner_.enableModeHint, regionHintShortMs);
        return;
    }
    if (index < 0 || index >= static_cast<int>(regions_.size()) || index == editingIndex_) {
        return;
    }
    // A closed loop is kept by finishing it, while an open one is dropped by resetLoop below.
    // Finishing replaces an entry in place or appends one, so index still names the same region:
    // with three regions, finishing an edit of 0 leaves 2 where it was. The region is read only
    // afterwards, since the list may have been replaced.
    if (loopClosed_) {
        finish();
    }
    const Region region = regions_[static_cast<std::size_t>(index)];
    if (region.markerPositions.size() <= 2) {
        return;
    }
    // The markers and the live curve stand in for the outline during the edit. The region itself
    // stays in the list, so its index remains valid.
    removeRegionActor(region);
    resetLoop();
    mesh::MarkerHandler* handler = markers();
    if (handler && deps_.commandManager) {
        // Each marker goes in at its old position in the order, and the loop is closed only after
        // the last one, which restores the saved sequence.
        for (std::size_t i = 0; i < region.markerPositions.size(); ++i) {
            deps_.commandManager->executeCommandSilently(
                std::make_unique<crop::InsertMarkerCommand>(handler, deps_.view, spline_.get(), static_cast<int>(i),
                                                            asVec(region.markerPositions[i]), kMarkerSize));
        }
        deps_.commandManager->executeCommandSilently(
            std::make_unique<crop::CloseCropLoopCommand>(loopClosed_, handler, deps_.view, spline_.get()));
        // The markers that waiting redo entries would act on have just been replaced, so those
        // entries are dropped.
        deps_.commandManager->redoStack().clear();
    }
    // Set before the two publish calls, so that listeners learn which region is being edited.
    editingIndex_ = index;
    publishLoopState();
    publishList();
    hint("hel_region_hint_editing", regionHintLongMs);
    render();
}

void MarkerLoopRegions::remove(int index)
{
    if (index < 0 || index >= static_cast<int>(regions_.size())) {
        return;
    }
    // The command works on a changed copy of the list; applyList then ends a running edit and
    // updates the view and the listeners.
    if (owner_.undoableList) {
        std::vector<Region> after = regions_;
        after.erase(after.begin() + index);
        runListStep(std::move(after));
        return;
    }
    removeRegionActor(regions_[static_cast<std::size_t>(index)]);
    regions_.erase(regions_.begin() + index);
    // Removing the edited region also ends its edit. Removing an earlier one moves the edited
    // region down: when 3 is edited and 1 is removed, editingIndex_ becomes 2.
    if (index == editingIndex_) {
        editingIndex_ = -1;
        resetLoop();
    } else if (index < editingIndex_) {
        --editingIndex_;
    }
    publishList();
    if (owner_.regionsEdited) {
        owner_.regionsEdited();
    }
    render();
}

// Empties the list and the loop without a history step. Unlike remove(), it neither calls
// regionsEdited nor renders.
void MarkerLoopRegions::clear()
{
    for (const Region& region : regions_) {
        removeRegionActor(region);
    }
    regions_.clear();
    editingIndex_ = -1;
    resetLoop();
    publishList();
}

void MarkerLoopRegions::clearAsStep()
{
    // With no regions there is no list change to record, but a loop in progress still has to go,
    // so the direct way is taken.
    if (!owner_.undoableList || regions_.empty()) {
        clear();
        return;
    }
    // A loop drawn for a new region is not reset by applyList, so it is done here, and only if the
    // step ran.
    if (runListStep({})) {
        resetLoop();
    }
}

// Records the current list as the state to return to. False means that there is no command manager
// or that it refused the command; the callers then keep the loop.
bool MarkerLoopRegions::runListStep(std::vector<Region> after)
{
    if (!deps_.commandManager) {
        return false;
    }
    return deps_.commandManager->executeCommand(
        std::make_unique<RegionListCommand>(std::weak_ptr<MarkerLoopRegions*>(self_), regions_, std::move(after)));
}

// Installs a whole list for both execute and undo. It works on its own copy, so the command keeps
// its list for the next undo or redo.
void MarkerLoopRegions::applyList(std::vector<Region> list)
{
    // An edit ends first, because its index refers to the list that is about to be replaced.
    if (editingIndex_ >= 0) {
        editingIndex_ = -1;
        resetLoop();
    }
    for (const Region& region : regions_) {
        removeRegionActor(region);
    }
    regions_ = std::move(list);
    // Every outline is added again, including those found in both lists and one that edit() had
    // taken out of the view.
    if (deps_.view) {
        for (const Region& region : regions_) {
            if (region.outlineActor) {
                deps_.view->addProp(region.outlineActor);
            }
        }
    }
    publishList();
    if (owner_.regionsEdited) {
        owner_.regionsEdited();
    }
    render();
}

// Takes the loop back to open and empty. It leaves editingIndex_ alone, so callers that end an
// edit must reset it themselves.
void MarkerLoopRegions::resetLoop()
{
    loopClosed_ = false;
    grabbedMarker_ = -1;
    if (spline_) {
        spline_->setClosed(false);
        spline_->hideClosingPreview();
    }
    if (mesh::MarkerHandler* handler = markers()) {
        // Counted before the removal, because the event below reports how many markers there were.
        const std::size_t count = handler->markers.size();
        // The actors leave the view while the markers still give access to them; the markers
        // themselves are removed afterwards.
        for (const auto& [id, marker] : handler->markers) {
            if (marker && marker->mesh && marker->mesh->actor) {
                marker->mesh->actor->SetVisibility(false);
                if (deps_.view) {
                    deps_.view->removeProp(marker->mesh->actor);
                }
            }
        }
        // Removal goes by id up to a limit fixed beforehand, because removing entries while
        // iterating over the map could invalidate the iterator. Ids 0, 2 and 5 lead to six calls,
        // gaps included; an empty map gives -1 and no call.
        const std::int32_t largest = handler->markers.empty() ? -1 : handler->markers.rbegin()->first;
        for (std::int32_t id = 0; id <= largest; ++id) {
            handler->removeMarker(id);
        }
        if (count > 0) {
            if (deps_.bus) {
                deps_.bus->publish(mesh::MarkersBeingDeletedEvent{static_cast<std::int32_t>(count)});
            }
        }
    }
    if (spline_) {
        spline_->reset();
        if (deps_.view) {
            deps_.view->removeProp(spline_->curveActor());
        }
    }
    setRouterGrabbedMarker(-1);
    publishLoopState();
}

std::vector<shellfeatures::RegionLoop> MarkerLoopRegions::collectLoops() const
{
    std::vector<shellfeatures::RegionLoop> loops;
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        // The edited region is skipped because the loop in progress replaces it below. While that
        // loop is open, the region contributes nothing.
        if (static_cast<int>(i) == editingIndex_ || !regions_[i].outline) {
            continue;
        }
        loops.push_back({copyOfPolyData(regions_[i].outline), regions_[i].seed});
    }
    vtkPolyData* curve = spline_ ? spline_->sampledPolyline() : nullptr;
    const std::vector<Point> centres = markerCentres();
    // A closed loop counts even before finish() has been called. The caller gets copies, so later
    // edits do not change what was handed out.
    if (loopClosed_ && curve && curve->GetNumberOfPoints() > 2 && !centres.empty()) {
        loops.push_back({copyOfPolyData(curve), meanOf(centres)});
    }
    return loops;
}

bool MarkerLoopRegions::selectionEmpty() const
{
    // A single marker already counts as a selection, so this can be false while collectLoops()
    // still returns nothing.
    if (!regions_.empty() || loopClosed_) {
        return false;
    }
    const mesh::MarkerHandler* handler = markers();
    return !handler || handler->markers.empty();
}

} // namespace fendral::tools
