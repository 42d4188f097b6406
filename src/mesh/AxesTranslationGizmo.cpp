/*
 * Places six arrow actors around a target actor and keeps them in step with it. attach stores
 * renderer and target and calls rebuild, which sizes and places the arrows from the target's
 * current bounds; moveBy only shifts the existing ones. Every path that replaces or drops arrows
 * goes through removeArrows, which needs the renderer that shows them, so it has to run before
 * renderer_ changes.
 */
#include "mesh/AxesTranslationGizmo.h"

#include <vtkActor.h>
#include <vtkArrowSource.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>

namespace fendral::mesh {

namespace {

const double kAxisColours[3][3] = {{0.95, 0.28, 0.28}, {0.3, 0.85, 0.35}, {0.3, 0.5, 0.98}};

vtkSmartPointer<vtkActor> actorFor(vtkPolyDataAlgorithm* source, const double colour[3])
{
    // GetOutput does not run the pipeline, so Update comes first. The deep copy then leaves the
    // actor with plain data and no link back to the source filters.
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
    // Must come before renderer_ is replaced, or the old arrows would stay in the old renderer.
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
    // These bounds include the actor's transform, so a target moved only by its user transform is
    // still framed correctly.
    target_->GetBounds(bounds);
    double largestHalfExtent = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        centre_[axis] = 0.5 * (bounds[2 * axis] + bounds[2 * axis + 1]);
        largestHalfExtent = std::max(largestHalfExtent, 0.5 * (bounds[2 * axis + 1] - bounds[2 * axis]));
    }
    // A largest half-extent of 100 gives arrows 70 long and a clearance of 12; one of 10 gives 7,
    // raised to 15, and a clearance of 1.2.
    arrowLength_ = std::max(15.0, 0.7 * largestHalfExtent);
    // Each arrow stands just outside the target's box, so the surface never hides it.
    const double clearance = 0.12 * largestHalfExtent;

    for (int k = 0; k < 6; ++k) {
        // k = 0 to 5 gives +x, -x, +y, -y, +z, -z; k = 3 is axis 1 with sign -1, turned by -90
        // degrees about z from +x to -y.
        const int axis = k / 2;
        const double sign = k % 2 == 0 ? 1.0 : -1.0;
        auto arrow = vtkSmartPointer<vtkArrowSource>::New();
        arrow->SetTipLength(0.35);
        arrow->SetTipRadius(0.11);
        arrow->SetShaftRadius(0.045);
        arrow->SetTipResolution(24);
        arrow->SetShaftResolution(24);
        // The source points along +x; scaled, then turned to its own direction.
        auto turn = vtkSmartPointer<vtkTransform>::New();
        turn->PostMultiply();
        turn->Scale(arrowLength_, arrowLength_, arrowLength_);
        if (axis == 0 && sign < 0)
            turn->RotateZ(180.0);
        else if (axis == 1)
            turn->RotateZ(90.0 * sign);
        else if (axis == 2)
            turn->RotateY(-90.0 * sign);
        auto shaped = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
        shaped->SetInputConnection(arrow->GetOutputPort());
        shaped->SetTransform(turn);

        arrows_[static_cast<std::size_t>(k)] = actorFor(shaped, kAxisColours[axis]);
        vtkActor* actor = arrows_[static_cast<std::size_t>(k)];
        actor->PickableOn();
        actor->GetProperty()->SetOpacity(0.95);
        actor->GetProperty()->SetAmbient(0.18);
        double position[3] = {centre_[0], centre_[1], centre_[2]};
        // The arrow's base sits at its local origin, so this puts the base beyond the box face;
        // with a half-extent of 50 and a clearance of 12 it stands 62 from the centre.
        position[axis] += sign * (0.5 * (bounds[2 * axis + 1] - bounds[2 * axis]) + clearance);
        actor->SetPosition(position);
        renderer_->AddActor(actor);
    }
}

void AxesTranslationGizmo::moveBy(int axis, double step)
{
    if (axis < 0 || axis > 2) {
        return;
    }
    // The centre moves with the arrows, so centre() stays true without a rebuild.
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
        // renderer_ is a weak pointer and reads null once the renderer is gone; the arrows are
        // then just released.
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
    // rebuild makes all six arrows and removeArrows clears all six, so the first one speaks for
    // the rest.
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
