/*
 * Draws a ruler along the drag direction and a label beside its middle. drawReadout derives a
 * sideways direction from the drag direction and the camera, builds the ruler with it and moves
 * the label along it, far enough for the text to clear the ruler. Without an anchor, a camera or a
 * usable sideways direction, or for a value below 0.05 either way, ruler and label are hidden
 * together.
 */
#include "viewport/TranslationDistanceOverlay.h"

#include "mesh/ViewCoordinates.h"
#include "viewport/GizmoReadoutGeometry.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCoordinate.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <cmath>

namespace fendral::viewport {

namespace {

// Depth is dropped so that the length of a difference between two results is a distance in pixels.
core::Vec3 toDisplay(vtkRenderer* renderer, const core::Vec3& world)
{
    const core::Vec3 display = mesh::worldToDisplay(renderer, world.data());
    return {display[0], display[1], 0.0};
}

} // namespace

TranslationDistanceOverlay::TranslationDistanceOverlay(std::unique_ptr<ITranslationDistanceDisplayStrategy> strategy)
    : GizmoReadoutOverlay(std::move(strategy))
    , ruler_(vtkSmartPointer<vtkActor>::New())
{
    // A world position lets VTK project the label again whenever the camera moves.
    label()->GetPositionCoordinate()->SetCoordinateSystemToWorld();

    ruler_->SetMapper(vtkSmartPointer<vtkPolyDataMapper>::New());
    ruler_->PickableOff();
    ruler_->VisibilityOff();
    ruler_->GetProperty()->LightingOff();
    ruler_->GetProperty()->SetLineWidth(2.0f);
    ruler_->GetProperty()->SetOpacity(0.95);
    bindProps({ruler_});
}

void TranslationDistanceOverlay::setAnchor(const double* origin, const double* direction, double size)
{
    if (!origin || !direction || size <= 0.0) {
        return;
    }
    origin_ = {origin[0], origin[1], origin[2]};
    direction_ = {direction[0], direction[1], direction[2]};
    if (core::normalizeInPlace(direction_) < 1e-9) {
        return;
    }
    size_ = size;
    anchored_ = true;
}

void TranslationDistanceOverlay::hideRuler()
{
    ruler_->VisibilityOff();
    label()->VisibilityOff();
    label()->SetInput("");
}

void TranslationDistanceOverlay::drawReadout(const GizmoReadout& readout)
{
    vtkRenderer* renderer = this->renderer();
    vtkCamera* camera = renderer ? renderer->GetActiveCamera() : nullptr;
    core::Vec3 across{0.0, 0.0, 0.0};
    bool frameValid = false;
    if (anchored_ && camera) {
        double position[3];
        double focal[3];
        double up[3];
        camera->GetPosition(position);
        camera->GetFocalPoint(focal);
        camera->GetViewUp(up);
        core::Vec3 toCamera =
            core::Vec3{position[0], position[1], position[2]} - core::Vec3{focal[0], focal[1], focal[2]};
        // A camera sitting on its focal point gives no view direction, so the frame stays invalid.
        if (core::normalizeInPlace(toCamera) >= 1e-9) {
            // The cross product is perpendicular to both the drag and the line to the camera, so
            // the label moves sideways on screen and not in depth.
            across = core::cross(direction_, toCamera);
            if (core::normalizeInPlace(across) > 1e-6) {
                frameValid = true;
            } else {
                // A drag straight towards or away from the viewer makes the first cross product
                // vanish; the camera's up vector then supplies the second direction.
                across = core::cross(direction_, {up[0], up[1], up[2]});
                frameValid = core::normalizeInPlace(across) > 1e-6;
            }
        }
    }
    if (!readout.visible || !frameValid || std::abs(readout.value) < 0.05) {
        hideRuler();
        return;
    }
    const double v = readout.value;
    static_cast<vtkPolyDataMapper*>(ruler_->GetMapper())
        ->SetInputData(buildRuler(origin_, direction_, across, v, size_));
    ruler_->GetProperty()->SetColor(readout.color[0], readout.color[1], readout.color[2]);
    ruler_->VisibilityOn();

    // Kept only when a unit step across covers practically no pixels; size 8 gives 4.256.
    double offset = 0.532 * size_;
    const core::Vec3 middle = origin_ + direction_ * (v / 2.0);
    // One world unit across, measured on screen, so its length is the number of pixels per unit.
    const core::Vec3 d = toDisplay(renderer, middle + across) - toDisplay(renderer, middle);
    const double l = core::length(d);
    if (l >= 1e-6) {
        const double fontSize = label()->GetTextProperty()->GetFontSize();
        const double bytes = double(readout.text.size());
        // Estimates half the text's width and height in pixels, weighted by the screen direction,
        // adds 6 pixels and converts to world units. With font size 20, 7 bytes, a horizontal
        // direction, 10 pixels per unit and size 8 this is (42 + 6) / 10 + 1.04 = 5.84. Characters
        // outside ASCII count once per byte.
        offset = (std::abs(d[0] / l) * 0.3 * fontSize * bytes + std::abs(d[1] / l) * 0.6 * fontSize + 6.0) / l +
                 0.13 * size_;
    }
    const core::Vec3 labelPosition = middle + across * offset;
    label()->GetPositionCoordinate()->SetValue(labelPosition[0], labelPosition[1], labelPosition[2]);
    label()->SetInput(readout.text.c_str());
    label()->VisibilityOn();
}

vtkActor* TranslationDistanceOverlay::ruler() const
{
    return ruler_;
}

} // namespace fendral::viewport
