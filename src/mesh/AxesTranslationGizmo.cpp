#include "mesh/AxesTranslationGizmo.h"

#include <vtkActor.h>
#include <vtkConeSource.h>
#include <vtkLineSource.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>

namespace fendral::mesh {

namespace {

const double kAxisColours[3][3] = {{0.95, 0.28, 0.28}, {0.3, 0.85, 0.35}, {0.3, 0.5, 0.98}};

vtkSmartPointer<vtkActor> actorFor(vtkPolyDataAlgorithm* source, const double colour[3])
{
    source->Update();
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->DeepCopy(source->GetOutput());
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(surface);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
    return actor;
}

} // namespace

AxesTranslationGizmo::AxesTranslationGizmo() = default;

AxesTranslationGizmo::~AxesTranslationGizmo()
{
    removeArrows();
}

void AxesTranslationGizmo::attach(vtkRenderer* renderer, vtkActor* target)
{
    removeArrows();
    renderer_ = renderer;
    target_ = target;
    rebuild();
}

void AxesTranslationGizmo::rebuild()
{
    if (!renderer_ || !target_) {
        return;
    }
    removeArrows();
    double bounds[6];
    target_->GetBounds(bounds);
    double largestHalfExtent = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        centre_[axis] = 0.5 * (bounds[2 * axis] + bounds[2 * axis + 1]);
        largestHalfExtent = std::max(largestHalfExtent, 0.5 * (bounds[2 * axis + 1] - bounds[2 * axis]));
    }
    arrowLength_ = std::max(15.0, 0.7 * largestHalfExtent);
    const double tipLength = 0.2 * arrowLength_;

    for (int axis = 0; axis < 3; ++axis) {
        double direction[3] = {0.0, 0.0, 0.0};
        direction[axis] = 1.0;
        double shaftEnd[3];
        double tipCentre[3];
        for (int i = 0; i < 3; ++i) {
            shaftEnd[i] = centre_[i] + direction[i] * (arrowLength_ - tipLength);
            tipCentre[i] = centre_[i] + direction[i] * (arrowLength_ - 0.5 * tipLength);
        }
        auto shaft = vtkSmartPointer<vtkLineSource>::New();
        shaft->SetPoint1(centre_);
        shaft->SetPoint2(shaftEnd);
        auto tip = vtkSmartPointer<vtkConeSource>::New();
        tip->SetCenter(tipCentre);
        tip->SetDirection(direction);
        tip->SetHeight(tipLength);
        tip->SetRadius(0.3 * tipLength);
        tip->SetResolution(24);

        arrows_[2 * axis] = actorFor(shaft, kAxisColours[axis]);
        arrows_[2 * axis]->GetProperty()->SetLineWidth(3.0);
        arrows_[2 * axis + 1] = actorFor(tip, kAxisColours[axis]);
        renderer_->AddActor(arrows_[2 * axis]);
        renderer_->AddActor(arrows_[2 * axis + 1]);
    }
}

void AxesTranslationGizmo::moveBy(int axis, double step)
{
    if (axis < 0 || axis > 2) {
        return;
    }
    centre_[axis] += step;
    double offset[3] = {0.0, 0.0, 0.0};
    offset[axis] = step;
    for (const auto& arrow : arrows_) {
        if (arrow) {
            arrow->AddPosition(offset);
        }
    }
}

void AxesTranslationGizmo::removeArrows()
{
    for (auto& arrow : arrows_) {
        if (arrow && renderer_ && renderer_->HasViewProp(arrow)) {
            renderer_->RemoveActor(arrow);
        }
        arrow = nullptr;
    }
}

void AxesTranslationGizmo::detach()
{
    removeArrows();
    renderer_ = nullptr;
    selectedAxis = -1;
}

bool AxesTranslationGizmo::isShown() const
{
    return renderer_ && arrows_[0];
}

vtkRenderer* AxesTranslationGizmo::renderer() const
{
    return renderer_;
}

vtkActor* AxesTranslationGizmo::targetActor() const
{
    return target_;
}

} // namespace fendral::mesh
