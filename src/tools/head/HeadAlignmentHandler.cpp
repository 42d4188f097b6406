#include "tools/head/HeadAlignmentHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "mesh/HeadAlignmentEvents.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModelStores.h"
#include "mesh/SceneEvents.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "mesh/commands/RotateMeshCommand.h"
#include "tools/head/HeadSliceGeometry.h"
#include "viewport/AlignmentRing.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPropCollection.h>
#include <vtkPropPicker.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::headanalysis {

namespace {

constexpr double kSmallestStepDeg = 0.05;
constexpr double kLargestStepDeg = 45.0;
constexpr double kDeadRadiusPx = 8.0;

void transformPolyData(vtkPolyData* polyData, const Matrix4& m)
{
    if (polyData == nullptr || polyData->GetPoints() == nullptr) {
        return;
    }
    vtkPoints* points = polyData->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const Vec3 q = transformPoint(m, {p[0], p[1], p[2]});
        points->SetPoint(i, q[0], q[1], q[2]);
    }
    points->Modified();
    polyData->Modified();
}

std::optional<Vec3> markerPosition(const mesh::HeadMarkerHandler& markers, int type)
{
    const mesh::HeadMarker* marker = mesh::headMarkerOfType(markers, type);
    if (marker == nullptr) {
        return std::nullopt;
    }
    return Vec3{marker->position[0], marker->position[1], marker->position[2]};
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
    subscriptions_.clear();
    bus_ = bus;
}

void HeadAlignmentHandler::deactivate()
{
    endRingDrag();
    active_ = false;
    pendingMarker_ = 6;
}

void HeadAlignmentHandler::transformMarkers(const Matrix4& motion, mesh::HeadMarkerHandler* markers)
{
    if (markers == nullptr) {
        return;
    }
    for (const auto& marker : markers->markers) {
        if (marker == nullptr) {
            continue;
        }
        const Vec3 moved = transformPoint(motion, {marker->position[0], marker->position[1], marker->position[2]});
        std::copy(moved.begin(), moved.end(), marker->position);
        if (marker->mesh != nullptr) {
            transformPolyData(marker->mesh->polyData, motion);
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
    const std::optional<Matrix4> frame = landmarkHeadFrame(*left, *right, *nasion);
    if (!frame) {
        return false;
    }
    transformPolyData(mesh, *frame);
    transformMarkers(*frame, markers.get());
    lastMatrix_ = frame;
    if (bus_ != nullptr) {
        const MidlineCheck check = midlineCheck(*left, *right, *nasion);
        bus_->publish(mesh::HeadAlignmentMidlineCheckEvent{check.earDistanceDifference, check.warning});
    }
    return true;
}

vtkSmartPointer<vtkMatrix4x4> HeadAlignmentHandler::lastAlignmentMatrix() const
{
    if (!lastMatrix_) {
        return nullptr;
    }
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
    Matrix4 m{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[static_cast<std::size_t>(4 * r + c)] = matrix->GetElement(r, c);
        }
    }
    if (!isRigid(m)) {
        return false;
    }
    transformPolyData(mesh, m);
    transformMarkers(m, markers.get());
    return true;
}

void HeadAlignmentHandler::createRotationRings(vtkRenderWindowInteractor* /*interactor*/, vtkRenderer* renderer)
{
    removeRotationRings();
    if (renderer == nullptr) {
        return;
    }
    ringRenderer_ = renderer;
    double bounds[6] = {-50.0, 50.0, -50.0, 50.0, -50.0, 50.0};
    if (target_ != nullptr) {
        target_->GetBounds(bounds);
    }
    const double half = 0.5 * std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
    const double radius = std::max(10.0, 0.9 * half);
    for (int axis = 0; axis < 3; ++axis) {
        rings_[static_cast<std::size_t>(axis)] =
            std::make_unique<viewport::AlignmentRing>(radius, radius * 0.015, axis);
        auto& ring = rings_[static_cast<std::size_t>(axis)];
        ring->setCenter(0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]), 0.5 * (bounds[4] + bounds[5]));
        if (ring->mesh && ring->mesh->actor) {
            renderer->AddActor(ring->mesh->actor);
        }
    }
    ringsShown_ = true;
}

void HeadAlignmentHandler::removeRotationRings()
{
    endRingDrag();
    for (auto& ring : rings_) {
        if (ring && ring->mesh && ring->mesh->actor && ringRenderer_ != nullptr) {
            ringRenderer_->RemoveActor(ring->mesh->actor);
        }
        ring.reset();
    }
    ringsShown_ = false;
}

int HeadAlignmentHandler::pickRotationRing(int x, int y, vtkRenderer* renderer)
{
    if (renderer == nullptr || !ringsShown_) {
        return -1;
    }
    auto candidates = vtkSmartPointer<vtkPropCollection>::New();
    for (const auto& ring : rings_) {
        if (ring && ring->mesh && ring->mesh->actor) {
            candidates->AddItem(ring->mesh->actor);
        }
    }
    auto picker = vtkSmartPointer<vtkPropPicker>::New();
    if (picker->PickProp(x, y, renderer, candidates) == 0) {
        return -1;
    }
    vtkProp* picked = picker->GetViewProp();
    for (std::size_t i = 0; i < rings_.size(); ++i) {
        if (rings_[i] && rings_[i]->mesh && rings_[i]->mesh->actor.Get() == picked) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void HeadAlignmentHandler::setTargetActor(vtkActor* actor)
{
    target_ = actor;
}

bool HeadAlignmentHandler::screenAngle(int x, int y, double& degrees) const
{
    if (ringRenderer_ == nullptr) {
        return false;
    }
    ringRenderer_->SetWorldPoint(dragCentre_[0], dragCentre_[1], dragCentre_[2], 1.0);
    ringRenderer_->WorldToDisplay();
    double centre[3];
    ringRenderer_->GetDisplayPoint(centre);
    const double dx = x - centre[0];
    const double dy = y - centre[1];
    if (std::hypot(dx, dy) < kDeadRadiusPx) {
        return false;
    }
    degrees = std::atan2(dy, dx) * 180.0 / kPi;
    return true;
}

void HeadAlignmentHandler::beginRingDrag(int ring, int x, int y)
{
    if (ring < 0 || ring > 2 || ringRenderer_ == nullptr || target_ == nullptr) {
        return;
    }
    double bounds[6];
    target_->GetBounds(bounds);
    dragCentre_[0] = 0.5 * (bounds[0] + bounds[1]);
    dragCentre_[1] = 0.5 * (bounds[2] + bounds[3]);
    dragCentre_[2] = 0.5 * (bounds[4] + bounds[5]);
    dragAxis_ = ring;
    rawAngle_ = 0.0;
    shownAngle_ = 0.0;
    snap_.reset(0.0);
    double direction[3] = {0.0, 0.0, 1.0};
    if (vtkCamera* camera = ringRenderer_->GetActiveCamera()) {
        double position[3];
        double focal[3];
        camera->GetPosition(position);
        camera->GetFocalPoint(focal);
        for (int i = 0; i < 3; ++i) {
            direction[i] = position[i] - focal[i];
        }
    }
    screenSign_ = direction[ring] >= 0.0 ? 1.0 : -1.0;
    double angle = 0.0;
    lastScreenAngle_ = screenAngle(x, y, angle) ? angle : 0.0;
    dragging_ = true;
}

void HeadAlignmentHandler::dragRing(int x, int y)
{
    if (!dragging_) {
        return;
    }
    double angle = 0.0;
    if (!screenAngle(x, y, angle)) {
        return;
    }
    double step = angle - lastScreenAngle_;
    while (step > 180.0) {
        step -= 360.0;
    }
    while (step < -180.0) {
        step += 360.0;
    }
    if (std::abs(step) < kSmallestStepDeg) {
        return;
    }
    step = std::clamp(step, -kLargestStepDeg, kLargestStepDeg);
    lastScreenAngle_ = angle;
    rawAngle_ += screenSign_ * step;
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
    transform->Translate(dragCentre_[0], dragCentre_[1], dragCentre_[2]);
    transform->RotateWXYZ(shownAngle_, axis);
    transform->Translate(-dragCentre_[0], -dragCentre_[1], -dragCentre_[2]);
    target_->SetUserTransform(transform);
}

void HeadAlignmentHandler::endRingDrag()
{
    if (!dragging_) {
        return;
    }
    const int axis = dragAxis_;
    const double angle = shownAngle_;
    dragging_ = false;
    dragAxis_ = -1;
    rawAngle_ = 0.0;
    shownAngle_ = 0.0;
    if (target_ != nullptr) {
        target_->SetUserTransform(nullptr);
    }
    if (std::abs(angle) < 1e-9 || commands_ == nullptr || module_ == nullptr) {
        return;
    }
    commands_->executeCommand(std::make_unique<mesh::RotateMeshCommand>(
        module_, scene_, bodyPreview_, axis, angle, dragCentre_[0], dragCentre_[1], dragCentre_[2]));
    if (bus_ != nullptr) {
        bus_->publish(mesh::AlignmentOperationCompletedEvent{});
    }
}

} // namespace fendral::tools::headanalysis
