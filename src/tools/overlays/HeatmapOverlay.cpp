/*
 * Draws a point array of the model's surface as a coloured, unlit layer on top of it. show
 * attaches the layer to a surface and a renderer, setRangeMax scales the colours and makes it
 * visible, and startFade lets a timer lower its opacity until it is hidden; hide ends it at once.
 * The VTK objects are built on the first show, so the other calls have no layer to change before
 * that.
 */
#include "tools/overlays/HeatmapOverlay.h"

#include "core/events/EventBus.h"
#include "mesh/SceneEvents.h"

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProp3D.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

namespace fendral::tools::overlays {

namespace {

// Pulls the overlay towards the camera so it wins the depth test against the model surface
// it lies exactly on.
constexpr double kCoincidentOffset = -66000.0;

} // namespace

HeatmapOverlay::HeatmapOverlay(const HeatmapStyle& style, QObject* parent)
    : QObject(parent)
    , style_(style)
    , baseOpacity_(style.baseOpacity)
    , currentOpacity_(style.baseOpacity)
{
    fadeTimer_.setInterval(kFadeIntervalMs);
    connect(&fadeTimer_, &QTimer::timeout, this, &HeatmapOverlay::fadeStep);
}

HeatmapOverlay::~HeatmapOverlay()
{
    fadeTimer_.stop();
    // The renderer holds its own reference to the actor and would go on drawing it if it were not
    // removed.
    if (renderer_ && actor_) {
        renderer_->RemoveActor(actor_);
    }
}

// Builds the objects once; the lookup table's presence marks that as done.
void HeatmapOverlay::ensurePipeline()
{
    if (lookupTable_) {
        return;
    }
    lookupTable_ = vtkSmartPointer<vtkLookupTable>::New();
    lookupTable_->SetNumberOfTableValues(kOverlayTableSize);
    lookupTable_->SetTableRange(0.0, 1.0);
    for (int i = 0; i < kOverlayTableSize; ++i) {
        const OverlayRgba colour = style_.entryColour(i);
        lookupTable_->SetTableValue(i, colour.red, colour.green, colour.blue, colour.alpha);
    }
    lookupTable_->Build();

    mapper_ = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper_->SetScalarModeToUsePointFieldData();
    mapper_->SelectColorArray(style_.arrayName);
    mapper_->SetLookupTable(lookupTable_);
    mapper_->SetColorModeToMapScalars();
    mapper_->ScalarVisibilityOn();
    // The scalar is interpolated across a triangle and then looked up, so colours follow the table
    // instead of blending between the corner colours.
    mapper_->InterpolateScalarsBeforeMappingOn();
    // Without this the table's own range of 0 to 1 would apply and setRangeMax would have no
    // effect.
    mapper_->UseLookupTableScalarRangeOff();
    mapper_->SetScalarRange(0.0, 1.0);
    // This is a static VTK setting shared by all mappers; the offset on the next line belongs to
    // this mapper alone.
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    mapper_->SetRelativeCoincidentTopologyPolygonOffsetParameters(kCoincidentOffset, kCoincidentOffset);

    actor_ = vtkSmartPointer<vtkActor>::New();
    actor_->SetMapper(mapper_);
    actor_->GetProperty()->SetOpacity(baseOpacity_);
    actor_->GetProperty()->LightingOff();
    actor_->PickableOff();
    // Stays hidden until setRangeMax is called, so attaching a surface does not show anything yet.
    actor_->VisibilityOff();
}

void HeatmapOverlay::show(vtkRenderer* renderer, vtkPolyData* polyData, vtkProp3D* modelActor)
{
    if (!renderer || !polyData) {
        return;
    }
    ensurePipeline();
    mapper_->SetInputData(polyData);
    // Starts from the smallest valid range, as the extent of the changes is not known yet.
    mapper_->SetScalarRange(0.0, kMinimumRangeMax);

    if (modelActor) {
        vtkNew<vtkMatrix4x4> placement;
        modelActor->GetMatrix(placement);
        // The layer uses the same points as the model, so it needs the model's placement to lie on
        // it.
        actor_->SetUserMatrix(placement);
    }

    // Adding the actor is skipped for the same renderer. For a different one it is first taken out
    // of the old, so it is never drawn in both.
    if (renderer_ == renderer) {
        return;
    }
    if (renderer_) {
        renderer_->RemoveActor(actor_);
    }
    renderer_ = renderer;
    renderer_->AddActor(actor_);
}

void HeatmapOverlay::setRangeMax(double value)
{
    if (!actor_ || !mapper_) {
        return;
    }
    // A new value during a fade cancels it and brings back full base opacity; a running timer
    // would keep dimming the layer.
    fadeTimer_.stop();
    mapper_->SetScalarRange(0.0, heatmapRangeMax(value));
    currentOpacity_ = baseOpacity_;
    applyOpacity();
    actor_->VisibilityOn();
}

void HeatmapOverlay::startFade()
{
    if (!actor_) {
        return;
    }
    // Every fade starts from the base opacity, so calling this during a fade starts it afresh.
    currentOpacity_ = baseOpacity_;
    applyOpacity();
    fadeTimer_.start();
}

void HeatmapOverlay::fadeStep()
{
    currentOpacity_ = fadedOpacity(currentOpacity_, baseOpacity_, kFadeIntervalMs, kFadeDurationMs);
    if (currentOpacity_ > 0.0 && actor_) {
        applyOpacity();
        requestFrame();
        return;
    }
    // Reached when the opacity is 0. The actor is hidden rather than left fully transparent, and a
    // last frame is requested to clear it from the view.
    fadeTimer_.stop();
    if (actor_) {
        actor_->VisibilityOff();
    }
    requestFrame();
}

void HeatmapOverlay::hide()
{
    fadeTimer_.stop();
    if (actor_) {
        actor_->VisibilityOff();
    }
    requestFrame();
}

vtkActor* HeatmapOverlay::overlayActor() const
{
    return actor_;
}

vtkPolyDataMapper* HeatmapOverlay::overlayMapper() const
{
    return mapper_;
}

vtkLookupTable* HeatmapOverlay::overlayLookupTable() const
{
    return lookupTable_;
}

void HeatmapOverlay::applyOpacity()
{
    // Callers check actor_ first.
    actor_->GetProperty()->SetOpacity(currentOpacity_);
}

void HeatmapOverlay::requestFrame()
{
    // Without a bus no frame is requested, and changes show up at the next render.
    if (bus) {
        bus->publish(mesh::RenderRequestedEvent{});
    }
}

} // namespace fendral::tools::overlays
