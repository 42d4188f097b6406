/*
 * Converts cursor motion into snapped translation steps along one gizmo axis. The caller gets an
 * axis from hitTest(), passes it to press(), then feeds move() until release(). The raw motion is
 * summed separately from the snapped value, and only differences between snapped values move the
 * gizmo and go out on the bus. values_ keeps the total for each axis across drags until setGizmo()
 * zeroes it.
 */
#include "viewport/AxesTranslateDrag.h"

#include "core/events/EventBus.h"
#include "mesh/AxesTranslationGizmo.h"
#include "mesh/SceneEvents.h"
#include "mesh/ViewCellPicker.h"
#include "viewport/ArrowDrags.h"
#include "viewport/TranslationDistanceOverlay.h"

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>

namespace fendral::viewport {

AxesTranslateDrag::AxesTranslateDrag() = default;

// Defined here, where TranslationDistanceOverlay is a complete type, as the unique_ptr needs for
// deletion.
AxesTranslateDrag::~AxesTranslateDrag() = default;

// The gizmo is not owned, so pass null before it is destroyed.
void AxesTranslateDrag::setGizmo(mesh::AxesTranslationGizmo* shown)
{
    gizmo_ = shown;
    highlightedAxis_ = -1;
    values_[0] = values_[1] = values_[2] = 0.0;
    if (!gizmo_ && overlay_) {
        overlay_->hide();
        overlay_->detach();
        readoutShown_ = false;
    }
}

int AxesTranslateDrag::hitTest(int x, int y) const
{
    if (!gizmo_ || !gizmo_->isShown()) {
        return -1;
    }
    auto picker = mesh::newViewCellPicker();
    picker->SetTolerance(0.006);
    picker->PickFromListOn();
    const auto& arrows = gizmo_->arrowActors();
    for (const auto& actor : arrows) {
        if (actor) {
            picker->AddPickList(actor);
        }
    }
    if (!picker->Pick(x, y, 0.0, gizmo_->renderer())) {
        return -1;
    }
    for (int i = 0; i < 6; ++i) {
        if (arrows[i] && picker->GetActor() == arrows[i]) {
            return i / 2;
        }
    }
    return -1;
}

// An axis of -1 matches no arrow and so dims them all.
void AxesTranslateDrag::highlight(int axis)
{
    if (!gizmo_ || axis == highlightedAxis_) {
        return;
    }
    highlightedAxis_ = axis;
    const auto& arrows = gizmo_->arrowActors();
    for (int i = 0; i < 6; ++i) {
        if (!arrows[i]) {
            continue;
        }
        const bool lit = i / 2 == axis;
        arrows[i]->GetProperty()->SetOpacity(lit ? 1.0 : 0.95);
        arrows[i]->GetProperty()->SetAmbient(lit ? 0.48 : 0.18);
    }
    if (gizmo_->renderer() && gizmo_->renderer()->GetRenderWindow()) {
        gizmo_->renderer()->GetRenderWindow()->Render();
    }
}

// The axis must be 0 to 2, as hitTest() returns on a hit, because it indexes values_. The snap
// restarts from the total left by earlier drags on that axis.
void AxesTranslateDrag::press(int axis, int x, int y, core::EventBus& bus)
{
    activeAxis_ = axis;
    dragging_ = true;
    last_[0] = x;
    last_[1] = y;
    startValue_ = lastSnapped_ = values_[axis];
    accumulated_ = 0.0;
    snap_.reset(startValue_);
    showReadout(axis);
    bus.publish(mesh::AxesTranslateStartedEvent{axis});
}

void AxesTranslateDrag::showReadout(int axis)
{
    // Cleared first so that move() and release() leave the overlay alone when there is no
    // renderer; it may not exist yet.
    readoutShown_ = false;
    if (!gizmo_ || !gizmo_->renderer()) {
        return;
    }
    if (!overlay_) {
        overlay_ =
            std::make_unique<TranslationDistanceOverlay>(std::make_unique<TransientTranslationDistanceStrategy>());
    }
    overlay_->attachToRenderer(gizmo_->renderer());
    double direction[3] = {0.0, 0.0, 0.0};
    direction[axis] = 1.0;
    // The last argument grows with the arrows but never falls below 4: a length of 10 gives 4, a
    // length of 20 gives 6.
    overlay_->setAnchor(gizmo_->centre(), direction, std::max(4.0, 0.3 * gizmo_->arrowLength()));
    overlay_->showValue(axis);
    overlay_->addDelta(axis, startValue_);
    readoutShown_ = true;
}

void AxesTranslateDrag::move(int x, int y, core::EventBus& bus)
{
    if (!dragging_ || !gizmo_ || (std::abs(x - last_[0]) < 0.5 && std::abs(y - last_[1]) < 0.5)) {
        return;
    }
    double direction[3] = {0.0, 0.0, 0.0};
    direction[activeAxis_] = 1.0;
    const double t = projectDragOnDirection(gizmo_->renderer(), gizmo_->centre(), direction, last_[0], last_[1], x, y);
    last_[0] = x;
    last_[1] = y;
    if (t == 0.0) {
        return;
    }
    // Snapping works on the unsnapped total, so small motions held back by the snap still add up.
    // If the snapped value goes from 4.2 to 5.0, the step published is 0.8.
    accumulated_ += t;
    const double snapped = snap_.apply(accumulated_ + startValue_);
    const double step = snapped - lastSnapped_;
    // Nothing is published while the snap holds its value. lastSnapped_ stays as it was, so no
    // motion is lost.
    if (std::abs(step) < 1e-9) {
        return;
    }
    lastSnapped_ = values_[activeAxis_] = snapped;
    if (readoutShown_) {
        overlay_->addDelta(activeAxis_, step);
    }
    gizmo_->moveBy(activeAxis_, step);
    bus.publish(mesh::AxesTranslateEvent{activeAxis_, step});
}

void AxesTranslateDrag::release(core::EventBus& bus)
{
    if (dragging_) {
        if (readoutShown_) {
            overlay_->hide();
            readoutShown_ = false;
        }
        bus.publish(mesh::AxesTranslateStoppedEvent{});
        if (gizmo_ && gizmo_->isShown() && gizmo_->targetActor()) {
            gizmo_->rebuild();
            // The rebuilt arrows wear the plain material, so no axis is lit any more.
            highlightedAxis_ = -1;
        }
    }
    // Reset even when no drag was running, so a stray release does no harm.
    dragging_ = false;
    activeAxis_ = -1;
}

} // namespace fendral::viewport
