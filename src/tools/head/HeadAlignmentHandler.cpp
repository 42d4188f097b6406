/*
 * Moves the head mesh and its markers into a common frame, either from three landmarks, by a given
 * matrix, or by hand with rotation rings. The first two rewrite the points directly and carry the
 * markers along. A ring drag goes through beginRingDrag, dragRing and endRingDrag: while it lasts
 * only the actor's user transform turns, and the final angle is handed to a RotateMeshCommand. The
 * renderer and target actor must be set before a drag can begin. Without a bus the work is still
 * done, but no events are published.
 */
#include "tools/head/HeadAlignmentHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "geometry/head/HeadSliceGeometry.h"
#include "mesh/HeadAlignmentEvents.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModelStores.h"
#include "mesh/SceneEvents.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "mesh/commands/RotateMeshCommand.h"

#include <vtkActor.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::headanalysis {

namespace head = geometry::head;

namespace {

// These limits go to screenDrag_.step on each mouse move; a move for which it returns no step
// leaves the angle as it is.
constexpr double kSmallestStepDeg = 0.05;
constexpr double kLargestStepDeg = 45.0;
constexpr double kDeadRadiusPx = 8.0;

// Returns a copy, so positions read before an alignment keep their old values when
// transformMarkers moves the markers.
std::optional<head::Vec3> markerPosition(const mesh::HeadMarkerHandler& markers, int type)
{
    const mesh::HeadMarker* marker = mesh::headMarkerOfType(markers, type);
    if (marker == nullptr) {
        return std::nullopt;
    }
    return head::Vec3{marker->position[0], marker->position[1], marker->position[2]};
}

} // namespace

HeadAlignmentHandler::HeadAlignmentHandler(std::shared_ptr<mesh::HeadMarkerHandler> markers)
    : markers_(std::move(markers))
{ }

HeadAlignmentHandler::~HeadAlignmentHandler()
{
    removeRotationRings();
}

void HeadAlignmentHandler::setEventBus(core::EventBus* bus)
{
    // Subscriptions made on the previous bus are dropped before the pointer changes.
    subscriptions_.clear();
    bus_ = bus;
}

void HeadAlignmentHandler::deactivate()
{
    endRingDrag();
    active_ = false;
    pendingMarker_ = 6;
}

// A marker has a stored position and may have a mesh of its own with separate points. Both get the
// same motion, otherwise the drawn marker would part from the position used in later calculations.
void HeadAlignmentHandler::transformMarkers(const head::Matrix4& motion, mesh::HeadMarkerHandler* markers)
{
    if (markers == nullptr) {
        return;
    }
    for (const auto& marker : markers->markers) {
        if (marker == nullptr) {
            continue;
        }
        const head::Vec3 moved =
            head::transformPoint(motion, {marker->position[0], marker->position[1], marker->position[2]});
        std::copy(moved.begin(), moved.end(), marker->position);
        if (marker->mesh != nullptr) {
            head::transformPolyDataPoints(marker->mesh->polyData, motion);
        }
    }
}

bool HeadAlignmentHandler::applyHeadAlignment(vtkPolyData* mesh, std::shared_ptr<mesh::HeadMarkerHandler> markers)
{
    if (mesh == nullptr || markers == nullptr) {
        return false;
    }
    const auto left = markerPosition(*markers, 3);
    const auto right = markerPosition(*markers, 4);
    const auto nasion = markerPosition(*markers, 5);
    if (!left || !right || !nasion) {
        return false;
    }
    const std::optional<head::Matrix4> frame = head::landmarkHeadFrame(*left, *right, *nasion);
    // The sides check publishes an event, and the order of the test means it runs only when a
    // frame could be built. Nothing has been moved up to here, so a refusal leaves mesh, markers
    // and lastMatrix_ unchanged.
    if (!frame || !checkLandmarkSides(mesh, *markers)) {
        return false;
    }
    head::transformPolyDataPoints(mesh, *frame);
    transformMarkers(*frame, markers.get());
    lastMatrix_ = frame;
    if (bus_ != nullptr) {
        const head::MidlineCheck check = head::midlineCheck(*left, *right, *nasion);
        bus_->publish(mesh::HeadAlignmentMidlineCheckEvent{check.earDistanceDifference, check.warning});
    }
    return true;
}

// Returns true when a landmark or the mesh is missing, since there is then nothing to judge; only
// an upside-down result blocks the alignment. The event is published for a good result too.
bool HeadAlignmentHandler::checkLandmarkSides(vtkPolyData* mesh, const mesh::HeadMarkerHandler& markers)
{
    const auto left = markerPosition(markers, 3);
    const auto right = markerPosition(markers, 4);
    const auto nasion = markerPosition(markers, 5);
    if (mesh == nullptr || !left || !right || !nasion) {
        return true;
    }
    const geometry::head::LandmarkSidesCheck check = geometry::head::landmarkSidesCheck(*left, *right, *nasion, mesh);
    const bool upsideDown = check.sides == geometry::head::LandmarkSides::UpsideDown;
    if (bus_ != nullptr) {
        bus_->publish(mesh::HeadLandmarkSidesCheckEvent{upsideDown, check.centreHeightMm});
    }
    return !upsideDown;
}

vtkSmartPointer<vtkMatrix4x4> HeadAlignmentHandler::lastAlignmentMatrix() const
{
    if (!lastMatrix_) {
        return nullptr;
    }
    // A new matrix is made for each call, so a caller may change it without altering the stored
    // alignment.
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    matrix->DeepCopy(lastMatrix_->data());
    return matrix;
}

bool HeadAlignmentHandler::applyMatrix(vtkPolyData* mesh, vtkMatrix4x4* matrix,
                                       std::shared_ptr<mesh::HeadMarkerHandler> markers)
{
    if (mesh == nullptr || matrix == nullptr) {
        return false;
    }
    head::Matrix4 m{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Stored row by row, so the translation lands at indexes 3, 7 and 11; for example r =
            // 1, c = 3 gives 7. lastAlignmentMatrix hands its array to VTK in the same layout.
            m[static_cast<std::size_t>(4 * r + c)] = matrix->GetElement(r, c);
        }
    }
    // Tested before any point moves, so a refused matrix changes nothing. An accepted one does not
    // replace lastMatrix_, which keeps the last landmark alignment.
    if (!head::isRigid(m)) {
        return false;
    }
    head::transformPolyDataPoints(mesh, m);
    transformMarkers(m, markers.get());
    return true;
}

void HeadAlignmentHandler::createRotationRings(vtkRenderWindowInteractor* /*interactor*/, vtkRenderer* renderer)
{
    endRingDrag();
    double bounds[6] = {-50.0, 50.0, -50.0, 50.0, -50.0, 50.0};
    if (target_ != nullptr) {
        target_->GetBounds(bounds);
    }
    // The longest side sets the size. The default box of 100 per side gives half = 50 and a radius
    // of 45, while a target with a longest side of 10 would give 4.5 and is raised to 10 so the
    // rings stay usable.
    const double half = 0.5 * std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
    const double radius = std::max(10.0, 0.9 * half);
    const double centre[3] = {0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]),
                              0.5 * (bounds[4] + bounds[5])};
    rings_.show(renderer, radius, radius * 0.015, centre);
    if (renderer != nullptr) {
        ringRenderer_ = renderer;
    }
}

void HeadAlignmentHandler::removeRotationRings()
{
    endRingDrag();
    rings_.remove();
}

int HeadAlignmentHandler::pickRotationRing(int x, int y, vtkRenderer* renderer)
{
    return rings_.pick(x, y, renderer);
}

void HeadAlignmentHandler::setTargetActor(vtkActor* actor)
{
    target_ = actor;
}

void HeadAlignmentHandler::beginRingDrag(int ring, int x, int y)
{
    if (ring < 0 || ring > 2 || ringRenderer_ == nullptr || target_ == nullptr) {
        return;
    }
    // The centre is fixed for the whole drag, so the preview and the final command turn about the
    // same point.
    const std::array<double, 3> centre = boundsCentre(target_);
    std::copy(centre.begin(), centre.end(), dragCentre_);
    dragAxis_ = ring;
    rawAngle_ = 0.0;
    shownAngle_ = 0.0;
    snap_.reset(0.0);
    screenDrag_.begin(ringRenderer_, dragCentre_, ring, x, y);
    dragging_ = true;
}

void HeadAlignmentHandler::dragRing(int x, int y)
{
    if (!dragging_) {
        return;
    }
    const std::optional<double> step = screenDrag_.step(x, y, kDeadRadiusPx, kSmallestStepDeg, kLargestStepDeg);
    if (!step) {
        return;
    }
    rawAngle_ += *step;
    // The snap works on the full raw angle and not on the last shown one, so its adjustments do
    // not add up: steps of 2 and 3 degrees pass 2 and then 5 to it, whatever was shown in between.
    shownAngle_ = snap_.apply(rawAngle_);
    updateTargetTransform();
}

void HeadAlignmentHandler::updateTargetTransform()
{
    if (target_ == nullptr || dragAxis_ < 0) {
        return;
    }
    double axis[3] = {0.0, 0.0, 0.0};
    axis[dragAxis_] = 1.0;
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // VTK applies the last call to the points first: centre to the origin, turn, then back. With
    // centre (10, 0, 0), ring 2 and 90 degrees, the point (11, 0, 0) becomes (1, 0, 0), (0, 1, 0)
    // and finally (10, 1, 0).
    transform->Translate(dragCentre_[0], dragCentre_[1], dragCentre_[2]);
    transform->RotateWXYZ(shownAngle_, axis);
    transform->Translate(-dragCentre_[0], -dragCentre_[1], -dragCentre_[2]);
    target_->SetUserTransform(transform);
}

// Commits the shown angle and does not cancel it, also when reached through deactivate, the ring
// methods or the destructor. The dragging_ test makes further calls do nothing.
void HeadAlignmentHandler::endRingDrag()
{
    if (!dragging_) {
        return;
    }
    // Axis and angle are copied because the drag state is reset before the command runs. The
    // preview transform is removed first too, or it would stay on the actor on top of the
    // command's rotation.
    const int axis = dragAxis_;
    const double angle = shownAngle_;
    dragging_ = false;
    dragAxis_ = -1;
    rawAngle_ = 0.0;
    shownAngle_ = 0.0;
    if (target_ != nullptr) {
        target_->SetUserTransform(nullptr);
    }
    // A click without a turn ends here, so it creates no command and publishes no completion
    // event.
    if (std::abs(angle) < 1e-9 || commands_ == nullptr || module_ == nullptr) {
        return;
    }
    commands_->executeCommand(std::make_unique<mesh::RotateMeshCommand>(
        module_, scene_, bodyPreview_, axis, angle, dragCentre_[0], dragCentre_[1], dragCentre_[2]));
    if (bus_ != nullptr) {
        bus_->publish(mesh::AlignmentOperationCompletedEvent{});
    }
}

void HeadAlignmentHandler::setRingOverlayRenderer(vtkRenderer* renderer)
{
    ringRenderer_ = renderer;
}

} // namespace fendral::tools::headanalysis
