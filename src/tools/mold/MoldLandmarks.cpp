// The mould handler's reference landmarks: picked in order, shown as spheres, grabbed and
// dragged, each pick and move undoable on its own.

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/mold/MoldToolIds.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/ViewCoordinates.h"
#include "tools/mold/MoldHandler.h"
#include "tools/mold/MoldLandmarkCommands.h"
#include "tools/trimlines/MoldTrimLineStrategies.h"
#include "ui/UiEvents.h"

#include <QString>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::tools::mold {

namespace {

// Matches picks and moves alike, since both commands report this category. A null entry counts as
// no match.
bool isLandmarkCommand(const std::shared_ptr<core::ICommand>& command)
{
    return command && command->category() == "mold_landmark";
}

// Drops the depth, so the distance between two results is purely an on-screen distance.
core::Vec3 toDisplay(vtkRenderer* renderer, const core::Vec3& p)
{
    const core::Vec3 d = mesh::worldToDisplay(renderer, p.data());
    return {d[0], d[1], 0.0};
}

} // namespace

// The index counts from 0 while the text counts from 1: index 2 of a strategy with 5 references
// reads as point 3 of 5. An index without a key gets a numbered fallback label instead of failing.
std::string MoldHandler::landmarkPrompt(int index) const
{
    const std::vector<std::string> keys = strategy_ ? strategy_->referenceKeys() : std::vector<std::string>{};
    const QString label = index >= 0 && index < static_cast<int>(keys.size())
                              ? core::Lang::s(keys[static_cast<std::size_t>(index)].c_str())
                              : core::Lang::s("ort_mold_ref_fallback_label").arg(index + 1);
    return core::Lang::s("ort_mold_ref_pick_prompt")
        .arg(label)
        .arg(index + 1)
        .arg(strategy_ ? strategy_->referenceCount() : 0)
        .toStdString();
}

void MoldHandler::startLandmarkPicking()
{
    if (!strategy_) {
        publishTrimLineReady(false, core::Lang::s("ort_mold_no_auto_trimline").toStdString());
        return;
    }
    // Activation comes before picking starts, so the handler is already the active tool when the
    // first prompt goes out.
    if (!active_) {
        activate();
    }
    if (deps_.bus) {
        deps_.bus->publish(core::ActiveToolChangedEvent{core::ToolMold});
    }
    // A complete set starts over, while a partial one is continued: with 3 of 5 landmarks present
    // they stay, and the prompt asks for index 3, the fourth.
    if (static_cast<int>(landmarks_.size()) >= strategy_->referenceCount()) {
        landmarks_.clear();
        removeLandmarkSpheres();
    }
    pickingLandmarks_ = true;
    const std::string prompt = landmarkPrompt(static_cast<int>(landmarks_.size()));
    publishTrimLineReady(true, prompt);
    hint(prompt, 3000);
}

// Adds nothing itself: the command calls back into addLandmark when it runs, which is what lets a
// single pick be undone.
void MoldHandler::pickLandmarkAt(const core::Vec3& point)
{
    execute(std::make_unique<PickLandmarkCommand>(self_, point));
}

// Carries out a pick on behalf of PickLandmarkCommand. Calling it directly would leave the
// landmark without a history entry.
void MoldHandler::addLandmark(const core::Vec3& p)
{
    landmarks_.push_back(p);
    createLandmarkSphere(p);
    // The new count is also the index of the next landmark. With 3 references, the second pick
    // gives count 2 and prompts for index 2, and the third pick ends picking. Without a strategy
    // the target is 0, so picking ends at once.
    const int count = static_cast<int>(landmarks_.size());
    if (count < (strategy_ ? strategy_->referenceCount() : 0)) {
        pickingLandmarks_ = true;
        const std::string prompt = landmarkPrompt(count);
        publishTrimLineReady(true, prompt);
        hint(prompt, 3000);
    } else {
        pickingLandmarks_ = false;
        publishTrimLineReady(true, core::Lang::s("ort_mold_all_points_picked").toStdString());
    }
}

// The inverse of addLandmark. The position and its sphere are dropped together, because other
// methods pair the two lists by index.
void MoldHandler::removeLastLandmark()
{
    if (landmarks_.empty()) {
        return;
    }
    landmarks_.pop_back();
    // There may be no sphere to remove, since none is made without a scene view.
    if (!landmarkSpheres_.empty()) {
        if (deps_.sceneView) {
            deps_.sceneView->removeProp(landmarkSpheres_.back());
        }
        landmarkSpheres_.pop_back();
    }
    if (active_ && deps_.bus) {
        deps_.bus->publish(core::ActiveToolChangedEvent{core::ToolMold});
    }
    // Undoing a pick always leaves the set one short, so picking resumes even if the set had been
    // complete, and the prompt asks for the landmark just removed.
    pickingLandmarks_ = true;
    const std::string prompt = landmarkPrompt(static_cast<int>(landmarks_.size()));
    publishTrimLineReady(true, prompt);
    hint(prompt, 2500);
    render();
}

void MoldHandler::setLandmarkPosition(int index, const core::Vec3& p)
{
    // A move replayed for a landmark that no longer exists is ignored here.
    if (index < 0 || index >= static_cast<int>(landmarks_.size())) {
        return;
    }
    landmarks_[static_cast<std::size_t>(index)] = p;
    if (index < static_cast<int>(landmarkSpheres_.size())) {
        // The sphere's geometry is centred on the origin, so setting the actor's position is
        // enough to place it.
        landmarkSpheres_[static_cast<std::size_t>(index)]->SetPosition(p[0], p[1], p[2]);
    }
    render();
}

void MoldHandler::createLandmarkSphere(const core::Vec3& p)
{
    if (!deps_.sceneView) {
        return;
    }
    // The sphere's diameter is 2 % of the working mesh's bounding box diagonal: a diagonal of 500
    // gives base 10 and radius 5. With no mesh, or one of practically no extent, base stays 4 and
    // the radius is 2.
    double base = 4.0;
    if (vtkPolyData* working = workingPolyData()) {
        const double diagonal = working->GetLength();
        if (0.02 * diagonal > 1e-6) {
            base = 0.02 * diagonal;
        }
    }
    // Kept in a member because the grab tolerance and the hidden test both use it. One value
    // serves all landmarks, namely that of the sphere made last.
    landmarkRadius_ = base / 2.0;
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetCenter(0.0, 0.0, 0.0);
    source->SetRadius(landmarkRadius_);
    source->SetThetaResolution(24);
    source->SetPhiResolution(24);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(source->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->SetPosition(p[0], p[1], p[2]);
    actor->GetProperty()->SetColor(1.0, 0.85, 0.15);
    // VTK pickers skip the sphere; grabbing goes through landmarkAtScreen, which works from the
    // stored positions.
    actor->PickableOff();
    deps_.sceneView->addProp(actor);
    landmarkSpheres_.push_back(actor);
    render();
}

void MoldHandler::removeLandmarkSpheres()
{
    if (deps_.sceneView) {
        for (const auto& sphere : landmarkSpheres_) {
            deps_.sceneView->removeProp(sphere);
        }
    }
    landmarkSpheres_.clear();
}

// Returns the index of the landmark nearest to the display position within its tolerance, or -1.
// It does not consider whether the surface covers the landmark; landmarkHiddenAt does that.
int MoldHandler::landmarkAtScreen(double x, double y, vtkRenderer* renderer) const
{
    if (!renderer || landmarks_.empty()) {
        return -1;
    }
    // A unit vector pointing sideways in the view. Moving a centre along it by the radius and
    // projecting both points gives the sphere's size on screen, whereas an offset along the
    // viewing direction would project to almost nothing. The x axis stands in when there is no
    // camera or its two directions are parallel.
    core::Vec3 offset{1.0, 0.0, 0.0};
    if (vtkCamera* camera = renderer->GetActiveCamera()) {
        core::Vec3 projection{};
        core::Vec3 up{};
        camera->GetDirectionOfProjection(projection.data());
        camera->GetViewUp(up.data());
        const core::Vec3 across = core::cross(projection, up);
        if (core::length(across) > 1e-12) {
            offset = core::normalized(across);
        }
    }
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < landmarks_.size(); ++i) {
        const core::Vec3 centre = toDisplay(renderer, landmarks_[i]);
        const core::Vec3 rim = toDisplay(renderer, landmarks_[i] + offset * landmarkRadius_);
        // The on-screen radius plus 6, but at least 16, so small or distant spheres can still be
        // grabbed: a radius of 12 gives 18, and one of 5 gives 16 rather than 11.
        const double tolerance = std::max(core::distance(centre, rim) + 6.0, 16.0);
        const double d = std::hypot(centre[0] - x, centre[1] - y);
        // Where tolerances overlap the nearest centre wins; on an exact tie the earlier landmark
        // is kept.
        if (d <= tolerance && d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

bool MoldHandler::landmarkHiddenAt(int index, double x, double y, vtkRenderer* renderer) const
{
    vtkCamera* camera = renderer ? renderer->GetActiveCamera() : nullptr;
    if (!camera || !deps_.meshModule || index < 0 || index >= static_cast<int>(landmarks_.size())) {
        // Whenever the test cannot be made, the landmark counts as visible and stays grabbable.
        return false;
    }
    const mesh::MeshPickResult surface = deps_.meshModule->pickOnMesh(workingMesh(), x, y, renderer);
    if (!surface.hit) {
        return false;
    }
    core::Vec3 eye{};
    camera->GetPosition(eye.data());
    const core::Vec3 hit{surface.position[0], surface.position[1], surface.position[2]};
    // The margin of one sphere diameter is needed because landmarks lie on the surface themselves.
    // With radius 5 and the surface hit 490 from the eye, a landmark at 498 is visible (500 is not
    // below 498), while one at 505 is hidden.
    return core::distance(eye, hit) + 2.0 * landmarkRadius_ <
           core::distance(eye, landmarks_[static_cast<std::size_t>(index)]);
}

// Landmarks take precedence over loop markers. Returns true when the position hit one of them, and
// false when nothing there can be grabbed.
bool MoldHandler::tryGrab(double x, double y, vtkRenderer* renderer)
{
    if (!landmarks_.empty()) {
        const int index = landmarkAtScreen(x, y, renderer);
        // A landmark behind the surface (the other side of the leg) is not grabbed through it.
        if (index >= 0 && !landmarkHiddenAt(index, x, y, renderer)) {
            draggedLandmark_ = index;
            // The position before the drag is kept, as dragging overwrites the stored one.
            dragStart_ = landmarks_[static_cast<std::size_t>(index)];
            if (deps_.setGrabbedMarker) {
                deps_.setGrabbedMarker(-100);
            }
            return true;
        }
    }
    // Loop markers cannot be grabbed while landmarks are being picked.
    if (pickingLandmarks_ || !deps_.meshModule) {
        return false;
    }
    const mesh::IndexedPickResult pick = deps_.meshModule->pickMarker(x, y, renderer);
    if (!pick.hit) {
        return false;
    }
    highlightLoopMarker(pick.index);
    return true;
}

void MoldHandler::highlightLoopMarker(std::int32_t id)
{
    mesh::MarkerHandler* handler = markers();
    mesh::Marker* marker = handler ? handler->getMarker(id) : nullptr;
    if (!marker || !marker->mesh || !marker->mesh->actor) {
        return;
    }
    vtkProperty* property = marker->mesh->actor->GetProperty();
    // The marker's own look has to be read before the highlight overwrites it. There is one slot
    // for it, so only one marker can be highlighted at a time.
    property->GetColor(savedMarkerColour_);
    savedMarkerOpacity_ = property->GetOpacity();
    highlightedMarker_ = id;
    property->SetColor(1.0, 0.55, 0.15);
    property->SetOpacity(1.0);
    if (deps_.setGrabbedMarker) {
        deps_.setGrabbedMarker(id);
    }
    render();
}

// Undoes only when the newest history entry is a landmark edit. Anything else on top stays
// untouched and the user gets a message, because skipping over it would undo edits out of order.
void MoldHandler::undoLandmark()
{
    core::CommandManager* history = deps_.commandManager;
    if (history && !history->undoStack().empty() && isLandmarkCommand(history->undoStack().back())) {
        // Asked before either stack is touched, so a refusal leaves the history as it was.
        if (history->rejectIfBusy("undo")) {
            return;
        }
        // This copy keeps the command alive after pop_back drops the stack's reference, until it
        // moves to the other stack.
        std::shared_ptr<core::ICommand> command = history->undoStack().back();
        history->undoStack().pop_back();
        command->undo();
        history->redoStack().push_back(std::move(command));
        return;
    }
    publishTrimLineReady(
        false,
        core::Lang::s(landmarks_.empty() ? "ort_mold_no_point_to_undo" : "ort_mold_undo_others_first").toStdString());
}

// Mirrors undoLandmark with the stacks swapped.
void MoldHandler::redoLandmark()
{
    core::CommandManager* history = deps_.commandManager;
    if (history && !history->redoStack().empty() && isLandmarkCommand(history->redoStack().back())) {
        if (history->rejectIfBusy("redo")) {
            return;
        }
        std::shared_ptr<core::ICommand> command = history->redoStack().back();
        history->redoStack().pop_back();
        command->redo();
        history->undoStack().push_back(std::move(command));
        return;
    }
    publishTrimLineReady(false, core::Lang::s("ort_mold_no_point_to_redo").toStdString());
}

// Forgets the landmarks together with their history, so the result cannot be undone.
void MoldHandler::resetLandmarks()
{
    pickingLandmarks_ = false;
    draggedLandmark_ = -1;
    landmarks_.clear();
    generatedLines_.clear();
    nextLineIndex_ = 0;
    removeLandmarkSpheres();
    if (deps_.commandManager) {
        // Both stacks are purged, or a later undo or redo would act on landmarks that are gone.
        // Other commands keep their relative order.
        for (core::CommandManager::CommandList* list :
             {&deps_.commandManager->undoStack(), &deps_.commandManager->redoStack()}) {
            list->erase(std::remove_if(list->begin(), list->end(), isLandmarkCommand), list->end());
        }
    }
}

} // namespace fendral::tools::mold
