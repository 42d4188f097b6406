/*
 * Shows a rotation angle as a filled pie slice with an outline, plus a text label. drawReadout
 * sets the label from the readout and hands the same readout to drawSlice, which rebuilds both
 * meshes from the active camera's frame. Until setAnchor has taken a centre and axis, the slice
 * lies at the world origin and the label in the middle of the viewport; after that both sit at the
 * anchor centre. Label and slice are switched separately, so the text can be visible while the
 * slice is hidden.
 */
#include "viewport/RotationAngleOverlay.h"

#include "viewport/GizmoReadoutGeometry.h"
#include "viewport/OverlayRendererBinding.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCoordinate.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <algorithm>
#include <cmath>

namespace fendral::viewport {

namespace {

// Lighting is off so the readout colour shows unshaded at any angle, and picking is off so picks
// pass through to what lies behind. The actor stays hidden until drawSlice has given it geometry.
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

// The static cast relies on makeReadoutActor having set a vtkPolyDataMapper.
void setPolyData(vtkActor* actor, vtkPolyData* polyData)
{
    static_cast<vtkPolyDataMapper*>(actor->GetMapper())->SetInputData(polyData);
}

} // namespace

RotationAngleOverlay::RotationAngleOverlay(std::unique_ptr<IRotationAngleDisplayStrategy> strategy, double radius)
    : GizmoReadoutOverlay(std::move(strategy))
    , radius_(radius)
    , fill_(makeReadoutActor(0.45))
    , outline_(makeReadoutActor(0.95))
{
    label()->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
    label()->SetPosition(0.5, 0.5);
    label()->GetTextProperty()->SetLineSpacing(1.15);
    outline_->GetProperty()->SetLineWidth(1.6f);
    bindProps({fill_, outline_});
}

void RotationAngleOverlay::setRenderer(vtkRenderer* renderer)
{
    if (binding().useRenderer(renderer) && renderer) {
        refresh();
    }
}

void RotationAngleOverlay::setAnchor(const double* center, const double* axis, double radius)
{
    if (!center || !axis || radius <= 0.0) {
        return;
    }
    anchorCenter_ = {center[0], center[1], center[2]};
    anchorAxis_ = {axis[0], axis[1], axis[2]};
    if (core::normalizeInPlace(anchorAxis_) < 1e-9) {
        return;
    }
    radius_ = radius;
    anchored_ = true;
    label()->GetPositionCoordinate()->SetCoordinateSystemToWorld();
    label()->GetPositionCoordinate()->SetValue(anchorCenter_[0], anchorCenter_[1], anchorCenter_[2]);
}

void RotationAngleOverlay::drawReadout(const GizmoReadout& readout)
{
    if (readout.visible && !readout.text.empty()) {
        label()->SetInput(readout.text.c_str());
        label()->VisibilityOn();
    } else {
        label()->SetInput("");
        label()->VisibilityOff();
    }
    drawSlice(readout);
}

void RotationAngleOverlay::drawSlice(const GizmoReadout& readout)
{
    // The slice covers at most one full turn: 400 is drawn as 360, while the label text is left
    // alone.
    double a = std::clamp(readout.value, -360.0, 360.0);
    ReadoutCameraFrame frame;
    vtkRenderer* renderer = this->renderer();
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
    // The cast makes a negative axis a huge number, so one comparison rejects both -1 and 3 before
    // the value is used as an index below.
    const bool axisValid = static_cast<unsigned>(readout.axis) <= 2u;
    if (!readout.visible || !axisValid || !frame.valid || std::abs(a) < 0.05) {
        fill_->VisibilityOff();
        outline_->VisibilityOff();
        return;
    }
    core::Vec3 axisVector{0.0, 0.0, 0.0};
    if (anchored_) {
        axisVector = anchorAxis_;
    } else {
        axisVector[static_cast<std::size_t>(readout.axis)] = 1.0;
    }
    // When the axis points the same way as the view direction, the viewer sees the turn from
    // behind, so its sense is reversed: 30 is drawn as -30.
    if (core::dot(frame.viewDirection * -1.0, axisVector) < 0.0) {
        a = -a;
    }
    const core::Vec3 centre = anchored_ ? anchorCenter_ : core::Vec3{0.0, 0.0, 0.0};
    // Anchored sizes scale with the radius: 10 gives a fill of 9.92 and ticks out to 11.18.
    // Without an anchor the offsets are fixed: 7.6 gives 7.54 and 8.5.
    const double innerRadius = anchored_ ? 0.992 * radius_ : radius_ - 0.06;
    const double tickEnd = anchored_ ? 1.118 * radius_ : radius_ + 0.9;

    setPolyData(fill_, buildSliceFill(centre, frame.up, frame.side, a, innerRadius));
    setPolyData(outline_, buildSliceOutline(centre, frame.up, frame.side, a, radius_, tickEnd));
    for (vtkActor* actor : {fill_.Get(), outline_.Get()}) {
        actor->GetProperty()->SetColor(readout.color[0], readout.color[1], readout.color[2]);
        actor->VisibilityOn();
    }
}

vtkActor* RotationAngleOverlay::fill() const
{
    return fill_;
}

vtkActor* RotationAngleOverlay::outline() const
{
    return outline_;
}

} // namespace fendral::viewport
