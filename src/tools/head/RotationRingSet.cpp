/*
 * Shows three rotation rings in a renderer, tells which one lies under a pixel, and turns cursor
 * movement around a projected centre into degrees. The ring set owns its rings and remembers their
 * renderer so that it can take the actors out again. A drag is independent of the set: begin
 * stores the renderer, centre, sign and starting angle, and step measures from the last accepted
 * angle, so begin must come first.
 */
#include "tools/head/RotationRingSet.h"

#include "geometry/head/HeadSliceGeometry.h"
#include "mesh/Mesh.h"
#include "mesh/ViewCellPicker.h"
#include "mesh/ViewCoordinates.h"
#include "viewport/AlignmentRing.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::headanalysis {

namespace head = geometry::head;

RotationRingSet::RotationRingSet() = default;

// The renderer holds its own references to the actors, so without this the rings would stay in the
// scene.
RotationRingSet::~RotationRingSet()
{
    remove();
}

void RotationRingSet::show(vtkRenderer* renderer, double ringRadius, double tubeRadius, const double centre[3])
{
    // Must run before renderer_ changes, as the old actors have to leave the renderer they were
    // added to. A null renderer therefore just hides the rings.
    remove();
    if (renderer == nullptr) {
        return;
    }
    renderer_ = renderer;
    for (int axis = 0; axis < 3; ++axis) {
        auto& ring = rings_[static_cast<std::size_t>(axis)];
        ring = std::make_unique<viewport::AlignmentRing>(ringRadius, tubeRadius, axis);
        ring->setCenter(centre[0], centre[1], centre[2]);
        if (ring->mesh && ring->mesh->actor) {
            renderer->AddActor(ring->mesh->actor);
        }
    }
    shown_ = true;
}

void RotationRingSet::remove()
{
    for (auto& ring : rings_) {
        if (ring && ring->mesh && ring->mesh->actor && renderer_ != nullptr) {
            renderer_->RemoveActor(ring->mesh->actor);
        }
        ring.reset();
    }
    shown_ = false;
}

int RotationRingSet::pick(int x, int y, vtkRenderer* renderer) const
{
    if (renderer == nullptr || !shown_) {
        return -1;
    }
    vtkSmartPointer<vtkCellPicker> picker = mesh::newViewCellPicker();
    // Only the listed actors are tested, so a mesh in front of a ring does not block the pick.
    picker->PickFromListOn();
    for (const auto& ring : rings_) {
        if (ring && ring->mesh && ring->mesh->actor) {
            picker->AddPickList(ring->mesh->actor);
        }
    }
    // The ring drawn at the pixel, found without drawing the window as a hardware pick would.
    const std::array<double, 2> pixel = mesh::drawnPixelCentre(renderer, x, y);
    if (picker->Pick(pixel[0], pixel[1], 0.0, renderer) == 0) {
        return -1;
    }
    // show fills rings_ in axis order, so the index found is the axis.
    for (std::size_t i = 0; i < rings_.size(); ++i) {
        if (rings_[i] && rings_[i]->mesh && rings_[i]->mesh->actor.Get() == picker->GetViewProp()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ScreenRotationDrag::begin(vtkRenderer* renderer, const double centre[3], int axis, int x, int y)
{
    renderer_ = renderer;
    std::copy(centre, centre + 3, centre_);
    sign_ = 1.0;
    lastAngle_ = 0.0;
    if (renderer_ == nullptr) {
        return;
    }
    if (vtkCamera* camera = renderer_->GetActiveCamera()) {
        double position[3];
        double focal[3];
        camera->GetPosition(position);
        camera->GetFocalPoint(focal);
        // A counterclockwise turn on screen is positive only when the axis points towards the
        // viewer. For axis 2, a camera at z 500 looking at z 0 gives 1, one at z -500 gives -1.
        sign_ = position[axis] - focal[axis] >= 0.0 ? 1.0 : -1.0;
    }
    // A dead radius of 0 rejects no start position, not even the centre itself.
    lastAngle_ = screenAngle(x, y, 0.0).value_or(0.0);
}

std::optional<double> ScreenRotationDrag::screenAngle(int x, int y, double deadRadiusPx) const
{
    if (renderer_ == nullptr) {
        return std::nullopt;
    }
    const core::Vec3 display = mesh::worldToDisplay(renderer_, centre_);
    const double dx = x - display[0];
    const double dy = y - display[1];
    if (std::hypot(dx, dy) < deadRadiusPx) {
        return std::nullopt;
    }
    return std::atan2(dy, dx) * 180.0 / head::kPi;
}

std::optional<double> ScreenRotationDrag::step(int x, int y, double deadRadiusPx, double minStepDeg, double maxStepDeg)
{
    const std::optional<double> angle = screenAngle(x, y, deadRadiusPx);
    if (!angle) {
        return std::nullopt;
    }
    double change = *angle - lastAngle_;
    // Takes the short way across the jump at 180 degrees: from 179 to -179 the raw change is -358,
    // which becomes 2.
    change -= 360.0 * std::round(change / 360.0);
    // A rejected change leaves lastAngle_ alone, so slow movement adds up: with a minimum of 1,
    // two moves of 0.6 yield 1.2 on the second.
    if (std::abs(change) < minStepDeg) {
        return std::nullopt;
    }
    // Stores the full angle even when the result is limited: with a maximum of 10, a jump of 25
    // returns 10 and the other 15 are not carried over.
    lastAngle_ = *angle;
    return sign_ * std::clamp(change, -maxStepDeg, maxStepDeg);
}

std::array<double, 3> boundsCentre(vtkActor* actor)
{
    if (actor == nullptr) {
        return {0.0, 0.0, 0.0};
    }
    double bounds[6];
    // An actor's bounds include its transform, so this is the centre as shown, not that of the
    // untransformed mesh data.
    actor->GetBounds(bounds);
    return {0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]), 0.5 * (bounds[4] + bounds[5])};
}

vtkRenderer* RotationRingSet::renderer() const
{
    return renderer_.Get();
}

} // namespace fendral::tools::headanalysis
