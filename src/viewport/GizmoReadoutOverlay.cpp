/*
 * Passes gizmo drags to the strategy and redraws the figure when the resulting read-out differs
 * from the last one drawn. showValue(), addDelta() and hide() first change the strategy and then
 * go through refresh(), which compares with lastShown_ and calls the subclass's drawReadout().
 * bindProps() has to run before attaching, detaching or asking for a renderer, since these use
 * binding_ without a check.
 */
#include "viewport/GizmoReadoutOverlay.h"

#include "viewport/OverlayRendererBinding.h"

#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <cmath>

namespace fendral::viewport {

namespace {

// Colour is left out of the comparison, so a strategy that changes only the colour causes no
// redraw. The tolerance applies against the last drawn value, so tiny steps add up until they
// show.
bool sameReadout(const GizmoReadout& a, const GizmoReadout& b)
{
    return a.visible == b.visible && a.axis == b.axis && a.text == b.text && std::abs(a.value - b.value) < 1e-6;
}

} // namespace

GizmoReadoutOverlay::GizmoReadoutOverlay(std::unique_ptr<IGizmoReadoutStrategy> strategy)
    : strategy_(std::move(strategy))
    , label_(vtkSmartPointer<vtkTextActor>::New())
{
    // Without text scaling the font size set below holds whatever the size of the viewport.
    label_->SetTextScaleModeToNone();
    label_->SetInput("");
    label_->VisibilityOff();
    label_->PickableOff();
    vtkTextProperty* text = label_->GetTextProperty();
    text->SetFontFamilyToArial();
    text->SetFontSize(16);
    text->BoldOn();
    text->SetColor(1.0, 1.0, 1.0);
    text->SetJustificationToCentered();
    text->SetVerticalJustificationToCentered();
    text->ShadowOn();
}

// The binding takes the props out of their renderer as it goes.
GizmoReadoutOverlay::~GizmoReadoutOverlay() = default;

void GizmoReadoutOverlay::bindProps(std::vector<vtkProp*> props)
{
    props.push_back(label_);
    binding_ = std::make_unique<OverlayRendererBinding>(std::move(props));
}

void GizmoReadoutOverlay::attachToRenderer(vtkRenderer* sceneRenderer)
{
    // Read before attachAbove(), which can change the answer; the refresh is meant for the attach
    // that first brings an own renderer.
    const bool hadOwnRenderer = binding_->ownRenderer() != nullptr;
    if (binding_->attachAbove(sceneRenderer) && !hadOwnRenderer) {
        refresh();
    }
}

void GizmoReadoutOverlay::detach()
{
    binding_->detach();
}

void GizmoReadoutOverlay::showValue(int axis)
{
    strategy_->begin(axis);
    refresh();
}

void GizmoReadoutOverlay::addDelta(int axis, double delta)
{
    strategy_->accumulate(axis, delta);
    refresh();
}

void GizmoReadoutOverlay::hide()
{
    strategy_->reset();
    // Renders at once so the read-out leaves the screen, but only if something was taken away;
    // hiding twice costs no second frame.
    if (refresh()) {
        if (vtkRenderer* renderer = binding_->renderer(); renderer && renderer->GetRenderWindow()) {
            renderer->GetRenderWindow()->Render();
        }
    }
}

bool GizmoReadoutOverlay::refresh()
{
    const GizmoReadout readout = strategy_->display();
    if (sameReadout(readout, lastShown_)) {
        return false;
    }
    // Stored before drawing, so a refresh() reached from within drawReadout() finds the same
    // values and stops.
    lastShown_ = readout;
    drawReadout(readout);
    return true;
}

vtkTextActor* GizmoReadoutOverlay::label() const
{
    return label_;
}

vtkRenderer* GizmoReadoutOverlay::renderer() const
{
    return binding_->renderer();
}

vtkRenderer* GizmoReadoutOverlay::ownRenderer() const
{
    return binding_->ownRenderer();
}

} // namespace fendral::viewport
