/*
 * Collects three picked foot points, shows a marker for each and, on request, moves the working
 * mesh by the matrix that a strategy computes from them. Bus events drive it: a request arms one
 * point, the next pick event fills it, and placing a point arms the lowest one still missing.
 * Applying runs through a row of checks, where a failed one publishes its message and returns, and
 * then executes an undoable command. placed_ tells which entries of points_ count, and
 * pendingPoint_ is -1 while no pick is expected.
 */
#include "tools/insoles/AfoAlignmentHandler.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "tools/insoles/AfoAlignCommand.h"
#include "tools/insoles/AfoAlignEvents.h"
#include "tools/insoles/FootToolOverlay.h"
#include "tools/insoles/InsolesEvents.h"
#include "tools/shellfeatures/ShellCutJob.h"
#include "viewport/InputEvents.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace fendral::tools::insoles {

namespace insoles = geometry::insoles;

namespace {

std::string afoAlignText(const char* key)
{
    return core::Lang::s(key).toStdString();
}

// m is stored row by row, with the translation in m[3], m[7] and m[11]; its last row is not used.
// An identity matrix with m[3] = 5 moves (1, 2, 3) to (6, 2, 3).
core::Vec3 alignedPoint(const insoles::Matrix4& m, const core::Vec3& p)
{
    return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3], m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
            m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]};
}

} // namespace

AfoAlignmentHandler::AfoAlignmentHandler(FootToolDeps deps)
    : deps_(std::move(deps))
{ }

AfoAlignmentHandler::~AfoAlignmentHandler()
{
    // Unsubscribing comes first, so that no event reaches the handler while it is being destroyed.
    // The renderer holds its own references to the markers and would go on drawing them if they
    // were not removed here.
    subscriptions_.clear();
    if (vtkRenderer* main = footRenderer(deps_)) {
        for (const auto& marker : markers_) {
            if (marker) {
                main->RemoveActor(marker);
            }
        }
    }
}

// Leaving the step drops the picks, so coming back starts with no point placed and none pending.
void AfoAlignmentHandler::deactivate()
{
    active_ = false;
    pendingPoint_ = -1;
    clearMarkers();
    renderFootView(deps_);
}

void AfoAlignmentHandler::subscribeEvents()
{
    subscriptions_.clear();
    core::EventBus* bus = deps_.bus;
    if (!bus) {
        return;
    }
    const auto add = [this, bus](std::uint64_t id) { subscriptions_.add(bus, id); };
    add(bus->subscribe<AfoAlignPickPointRequestedEvent>(
        [this](AfoAlignPickPointRequestedEvent& e) { requestPick(e.point); }));
    add(bus->subscribe<viewport::AfoAlignPointPickedEvent>([this](viewport::AfoAlignPointPickedEvent& e) {
        if (pendingPoint_ < 0) {
            return;
        }
        const int index = pendingPoint_;
        // Disarmed before placing, because placePoint arms the next missing point itself. If it
        // returns early for want of a renderer, no pick stays armed.
        pendingPoint_ = -1;
        placePoint(index, e.position);
    }));
    add(bus->subscribe<AfoAlignApplyRequestedEvent>([this](AfoAlignApplyRequestedEvent&) { applyAlignment(); }));
    add(bus->subscribe<AfoAlignClearRequestedEvent>([this](AfoAlignClearRequestedEvent&) {
        clearMarkers();
        renderFootView(deps_);
        publishState(afoAlignText("ort_afo_align_cleared"));
    }));
}

void AfoAlignmentHandler::setStrategyForProduct(const std::string& productName)
{
    strategy_ = insoles::createAfoAlignmentStrategy(productName);
}

int AfoAlignmentHandler::placedCount() const
{
    return static_cast<int>(std::count(placed_.begin(), placed_.end(), true));
}

void AfoAlignmentHandler::requestPick(int point)
{
    activate();
    // An index outside 0 to 2 falls back to the first point, so a request for 7 arms point 0.
    pendingPoint_ = point >= 0 && point <= 2 ? point : 0;
    if (deps_.bus) {
        deps_.bus->publish(AfoAlignPendingEvent{pendingPoint_});
    }
}

void AfoAlignmentHandler::placePoint(int index, const core::Vec3& position)
{
    vtkRenderer* main = footRenderer(deps_);
    if (index < 0 || index > 2 || !main) {
        return;
    }
    // Picking a point again replaces its marker. The old actor has to leave the renderer before
    // the pointer to it is overwritten.
    if (markers_[index]) {
        main->RemoveActor(markers_[index]);
    }
    markers_[index] =
        footMarkerActor(position, footMarkerDiameter(footWorkingPolyData(deps_)), kFootPointColours[index]);
    main->AddActor(markers_[index]);
    points_[index] = position;
    placed_[index] = true;
    renderFootView(deps_);
    // Arms the lowest point not yet placed. If the heel (2) is picked first, point 0 is armed
    // next, then point 1, and after that the value stays -1.
    pendingPoint_ = -1;
    for (int i = 0; i < 3 && pendingPoint_ < 0; ++i) {
        if (!placed_[i]) {
            pendingPoint_ = i;
        }
    }
    if (deps_.bus) {
        deps_.bus->publish(AfoAlignMarkerPlacedEvent{index});
        deps_.bus->publish(AfoAlignPendingEvent{pendingPoint_});
    }
    publishState(std::string());
}

// Publishes nothing and leaves pendingPoint_ alone, which suits applyAlignment, where -1 has
// already been announced; clearMarkers does both on top of this. points_ keeps its old values, and
// placed_ is what marks them as void.
void AfoAlignmentHandler::removeMarkers()
{
    vtkRenderer* main = footRenderer(deps_);
    for (auto& marker : markers_) {
        if (marker && main) {
            main->RemoveActor(marker);
        }
        marker = nullptr;
    }
    placed_.fill(false);
}

void AfoAlignmentHandler::clearMarkers()
{
    removeMarkers();
    pendingPoint_ = -1;
    if (deps_.bus) {
        deps_.bus->publish(AfoAlignPendingEvent{-1});
    }
}

void AfoAlignmentHandler::applyAlignment()
{
    if (!strategy_) {
        publishState(afoAlignText("ort_afo_align_no_strategy"));
        return;
    }
    if (placedCount() < strategy_->requiredPointCount()) {
        publishState(afoAlignText("ort_afo_align_pick_all_first"));
        return;
    }
    vtkPolyData* mesh = footWorkingPolyData(deps_);
    if (!mesh) {
        publishState(afoAlignText("ort_afo_align_no_mesh"));
        return;
    }
    const std::optional<core::Vec3> centroid = footMeshCentroid(mesh, 1);
    if (!centroid) {
        publishState(afoAlignText("ort_afo_align_no_centroid"));
        return;
    }
    const insoles::FootAlignmentResult result =
        strategy_->computeAlignment({points_[0], points_[1], points_[2]}, *centroid);
    if (!result.ok) {
        publishState(result.message);
        return;
    }

    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    // DeepCopy reads the sixteen values row by row, the same layout alignedPoint assumes, so the
    // mesh and the picked points get the same motion.
    matrix->DeepCopy(result.matrix.data());
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->SetMatrix(matrix);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(mesh);
    filter->SetTransform(transform);
    filter->Update();
    auto moved = vtkSmartPointer<vtkPolyData>::New();
    moved->DeepCopy(filter->GetOutput());
    // These are the picks after the move, in the coordinates of the surface about to be installed;
    // they are shared once the command has been recorded.
    const core::Vec3 aligned[3] = {alignedPoint(result.matrix, points_[0]), alignedPoint(result.matrix, points_[1]),
                                   alignedPoint(result.matrix, points_[2])};

    // Check the history's answer before anything is cleared or announced: a refusal keeps the
    // picks so the user can apply again once the history is free.
    auto command = std::make_unique<AfoAlignCommand>(deps_.meshModule, deps_.sceneView, deps_.bodyPreview, moved,
                                                     transform, deps_.bus);
    if (!deps_.commandManager) {
        publishState(afoAlignText("ort_afo_align_history_busy"));
        return;
    }
    pendingPoint_ = -1;
    if (deps_.bus) {
        deps_.bus->publish(AfoAlignPendingEvent{-1});
    }
    // Ownership of the command passes on here. The local pointer still holds the moved surface,
    // whose bounds are needed for the camera below. On a refusal the placed points and their
    // markers stay.
    if (!shellfeatures::executeRecorded(*deps_.commandManager, std::move(command))) {
        publishState(afoAlignText("ort_afo_align_history_busy"));
        return;
    }
    removeMarkers();
    if (vtkRenderer* main = footRenderer(deps_); main && main->GetActiveCamera()) {
        double b[6];
        moved->GetBounds(b);
        const double c[3] = {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
        const double g =
            std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) + (b[5] - b[4]) * (b[5] - b[4]));
        vtkCamera* camera = main->GetActiveCamera();
        // Looks at the foot from its +Y side with Z up. For a box of 100 by 250 by 80, g is about
        // 281 and the offset about 421; the minimum of 1 keeps the camera apart from its focal
        // point when the box has no size.
        camera->SetPosition(c[0], c[1] + std::max(1.5 * g, 1.0), c[2]);
        camera->SetFocalPoint(c);
        camera->SetViewUp(0, 0, 1);
        // From 1.5 diagonals a 30 degree view shows less than the foot's bounding sphere: the
        // view keeps that side-on direction and steps back until the whole foot fits.
        main->ResetCamera(b);
    }
    renderFootView(deps_);
    if (deps_.bus) {
        deps_.bus->publish(AfoAlignAppliedEvent{});
        FootLandmarksSharedEvent shared;
        shared.valid = true;
        shared.firstMetatarsal = aligned[0];
        shared.fifthMetatarsal = aligned[1];
        shared.heel = aligned[2];
        shared.fromInsoles = false;
        deps_.bus->publish(shared);
    }
    // The markers were removed above, so this last state event reports 0 points placed along with
    // the strategy's message.
    publishState(result.message);
}

void AfoAlignmentHandler::publishState(const std::string& message)
{
    if (!deps_.bus) {
        return;
    }
    AfoAlignStateChangedEvent e;
    // Without a strategy the event asks for 3 points, and ready stays false even when all three
    // are placed.
    e.required = strategy_ ? strategy_->requiredPointCount() : 3;
    e.placed = placedCount();
    e.ready = strategy_ && e.placed >= e.required;
    e.message = message;
    deps_.bus->publish(e);
}

} // namespace fendral::tools::insoles
