#include "viewport/RotationAngleOverlay.h"

#include "viewport/GizmoReadoutGeometry.h"
#include "viewport/OverlayRendererBinding.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCoordinate.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <algorithm>
#include <cmath>

namespace {

vtkSmartPointer<vtkActor> makeReadoutActor(double opacity)
{
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(vtkSmartPointer<vtkPolyDataMapper>::New());
    actor->PickableOff();
    actor->VisibilityOff();
    actor->GetProperty()->LightingOff();
    actor->GetProperty()->SetOpacity(opacity);
    return actor;
}

bool sameReadout(const GizmoReadout& a, const GizmoReadout& b)
{
    return a.visible == b.visible && a.axis == b.axis && a.text == b.text && std::abs(a.value - b.value) < 1e-6;
}

void setPolyData(vtkActor* actor, vtkPolyData* polyData)
{
    static_cast<vtkPolyDataMapper*>(actor->GetMapper())->SetInputData(polyData);
}

} // namespace

RotationAngleOverlay::RotationAngleOverlay(std::unique_ptr<IRotationAngleDisplayStrategy> strategy, double radius)
    : strategy_(std::move(strategy))
    , radius_(radius)
    , label_(vtkSmartPointer<vtkTextActor>::New())
    , fill_(makeReadoutActor(0.45))
    , outline_(makeReadoutActor(0.95))
{
    label_->SetTextScaleModeToNone();
    label_->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
    label_->SetPosition(0.5, 0.5);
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
    text->SetLineSpacing(1.15);
    text->ShadowOn();
    outline_->GetProperty()->SetLineWidth(1.6f);
    binding_ = std::make_unique<OverlayRendererBinding>(std::vector<vtkProp*>{fill_, outline_, label_});
}

RotationAngleOverlay::~RotationAngleOverlay()
{
    detach();
}

void RotationAngleOverlay::attachToRenderer(vtkRenderer* sceneRenderer)
{
    const bool hadOwnRenderer = binding_->ownRenderer() != nullptr;
    if (binding_->attachAbove(sceneRenderer) && !hadOwnRenderer) {
        refresh();
    }
}

void RotationAngleOverlay::setRenderer(vtkRenderer* renderer)
{
    if (binding_->useRenderer(renderer) && renderer) {
        refresh();
    }
}

void RotationAngleOverlay::detach()
{
    binding_->detach();
}

void RotationAngleOverlay::setAnchor(const double* center, const double* axis, double radius)
{
    if (!center || !axis || radius <= 0.0) {
        return;
    }
    anchorCenter_ = {center[0], center[1], center[2]};
    anchorAxis_ = {axis[0], axis[1], axis[2]};
    if (normalizeInPlace(anchorAxis_) < 1e-9) {
        return;
    }
    radius_ = radius;
    anchored_ = true;
    label_->GetPositionCoordinate()->SetCoordinateSystemToWorld();
    label_->GetPositionCoordinate()->SetValue(anchorCenter_[0], anchorCenter_[1], anchorCenter_[2]);
}

void RotationAngleOverlay::showValue(int axis)
{
    strategy_->begin(axis);
    refresh();
}

void RotationAngleOverlay::addDelta(int axis, double degrees)
{
    strategy_->accumulate(axis, degrees);
    refresh();
}

void RotationAngleOverlay::hide()
{
    strategy_->reset();
    if (refresh()) {
        if (vtkRenderer* renderer = binding_->renderer(); renderer && renderer->GetRenderWindow()) {
            renderer->GetRenderWindow()->Render();
        }
    }
}

bool RotationAngleOverlay::refresh()
{
    const GizmoReadout readout = strategy_->display();
    if (sameReadout(readout, lastShown_)) {
        return false;
    }
    lastShown_ = readout;
    if (readout.visible && !readout.text.empty()) {
        label_->SetInput(readout.text.c_str());
        label_->VisibilityOn();
    } else {
        label_->SetInput("");
        label_->VisibilityOff();
    }
    drawSlice(readout);
    return true;
}

void RotationAngleOverlay::drawSlice(const GizmoReadout& readout)
{
    double a = std::clamp(readout.value, -360.0, 360.0);
    ReadoutCameraFrame frame;
    vtkRenderer* renderer = binding_->renderer();
    if (vtkCamera* camera = renderer ? renderer->GetActiveCamera() : nullptr) {
        double position[3];
        double focal[3];
        double up[3];
        camera->GetPosition(position);
        camera->GetFocalPoint(focal);
        camera->GetViewUp(up);
        frame = readoutCameraFrame({position[0], position[1], position[2]}, {focal[0], focal[1], focal[2]},
                                   {up[0], up[1], up[2]});
    }
    const bool axisValid = static_cast<unsigned>(readout.axis) <= 2u;
    if (!readout.visible || !axisValid || !frame.valid || std::abs(a) < 0.05) {
        fill_->VisibilityOff();
        outline_->VisibilityOff();
        return;
    }
    Vec3 axisVector{0.0, 0.0, 0.0};
    if (anchored_) {
        axisVector = anchorAxis_;
    } else {
        axisVector[static_cast<std::size_t>(readout.axis)] = 1.0;
    }
    if (dot(frame.viewDirection * -1.0, axisVector) < 0.0) {
        a = -a;
    }
    const Vec3 centre = anchored_ ? anchorCenter_ : Vec3{0.0, 0.0, 0.0};
    const double innerRadius = anchored_ ? 0.992 * radius_ : radius_ - 0.06;
    const double tickEnd = anchored_ ? 1.118 * radius_ : radius_ + 0.9;

    setPolyData(fill_, buildSliceFill(centre, frame.up, frame.side, a, innerRadius));
    setPolyData(outline_, buildSliceOutline(centre, frame.up, frame.side, a, radius_, tickEnd));
    for (vtkActor* actor : {fill_.Get(), outline_.Get()}) {
        actor->GetProperty()->SetColor(readout.color[0], readout.color[1], readout.color[2]);
        actor->VisibilityOn();
    }
}

vtkTextActor* RotationAngleOverlay::label() const
{
    return label_;
}

vtkActor* RotationAngleOverlay::fill() const
{
    return fill_;
}

vtkActor* RotationAngleOverlay::outline() const
{
    return outline_;
}

vtkRenderer* RotationAngleOverlay::renderer() const
{
    return binding_->renderer();
}

vtkRenderer* RotationAngleOverlay::ownRenderer() const
{
    return binding_->ownRenderer();
}
