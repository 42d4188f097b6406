/*
 * Draws three tube rings around a pivot, fades or emphasises them and finds the one under a
 * display position. One index ties everything together: ring i turns about axis i, has colour i
 * and is reported as i by a pick. Showing again builds new actors instead of moving the old ones,
 * so it also ends a highlight. The last renderer is remembered as a plain pointer, which lets the
 * rings be hidden without naming one.
 */
#include "tools/fingers/FingerRotationGizmo.h"

#include "mesh/ViewCellPicker.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCellPicker.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTubeFilter.h>

#include <cmath>

namespace fendral::tools::fingers {

const std::array<std::array<double, 3>, 3> kFingerGizmoColours = {
    {{1.0, 0.25, 0.25}, {0.25, 1.0, 0.25}, {0.25, 0.55, 1.0}}};

vtkSmartPointer<vtkActor> makeGizmoRing(const core::Vec3& centre, const core::Vec3& axis, double radius,
                                        const std::array<double, 3>& colour)
{
    // The helper vector must not be nearly parallel to the axis, or the cross product shrinks
    // towards zero. For axis (1, 0, 0) it becomes (0, 1, 0), giving u = (0, 0, 1) and v = (0, -1,
    // 0). The 0.9 limit presumes a unit axis.
    const core::Vec3 h = std::abs(axis[0]) > 0.9 ? core::Vec3{0.0, 1.0, 0.0} : core::Vec3{1.0, 0.0, 0.0};
    const core::Vec3 u = core::normalized(core::cross(axis, h));
    const core::Vec3 v = core::normalized(core::cross(axis, u));
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto line = vtkSmartPointer<vtkCellArray>::New();
    // 72 segments need 73 ids: the last step, i = 72, lands on the first point again and closes
    // the circle.
    line->InsertNextCell(73);
    for (int i = 0; i <= 72; ++i) {
        const double t = i * 2.0 * M_PI / 72.0;
        const core::Vec3 p = centre + radius * (std::cos(t) * u + std::sin(t) * v);
        line->InsertCellPoint(points->InsertNextPoint(p[0], p[1], p[2]));
    }
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    poly->SetLines(line);
    auto tube = vtkSmartPointer<vtkTubeFilter>::New();
    tube->SetInputData(poly);
    // The thickness grows with the ring, so the proportions stay: a ring of radius 50 gets a tube
    // of radius 1.4.
    tube->SetRadius(0.028 * radius);
    tube->SetNumberOfSides(10);
    tube->CappingOn();
    tube->Update();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(tube->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    vtkProperty* property = actor->GetProperty();
    property->SetColor(colour[0], colour[1], colour[2]);
    property->SetOpacity(0.9);
    property->SetAmbient(0.5);
    property->SetDiffuse(0.6);
    property->SetSpecular(0.3);
    return actor;
}

FingerRotationGizmo::FingerRotationGizmo()
    : picker_(mesh::newViewCellPicker())
{
    // The tolerance is a fraction of the window's diagonal, so on a diagonal of 1000 pixels a ring
    // is hit from about 5 pixels away.
    picker_->SetTolerance(0.005);
}

FingerRotationGizmo::~FingerRotationGizmo()
{
    hide(nullptr);
}

void FingerRotationGizmo::show(vtkRenderer* renderer, const core::Vec3& centre, const std::array<core::Vec3, 3>& axes,
                               double radius)
{
    if (!renderer) {
        return;
    }
    // The renderer holds its own reference to an actor, so dropping our pointer without removing
    // the ring would leave it drawn.
    for (auto& ring : rings_) {
        if (ring) {
            renderer->RemoveActor(ring);
        }
        ring = nullptr;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        rings_[i] = makeGizmoRing(centre, axes[i], radius, kFingerGizmoColours[i]);
        renderer->AddActor(rings_[i]);
    }
    renderer_ = renderer;
    visible_ = true;
}

void FingerRotationGizmo::hide(vtkRenderer* renderer)
{
    vtkRenderer* target = renderer ? renderer : renderer_;
    if (!target) {
        return;
    }
    for (auto& ring : rings_) {
        if (ring) {
            target->RemoveActor(ring);
        }
        ring = nullptr;
    }
    visible_ = false;
    if (!renderer) {
        renderer_ = nullptr;
    }
}

void FingerRotationGizmo::highlightPart(int part)
{
    for (int i = 0; i < 3; ++i) {
        vtkActor* ring = rings_[static_cast<std::size_t>(i)];
        if (!ring) {
            continue;
        }
        vtkProperty* property = ring->GetProperty();
        if (i == part) {
            property->SetOpacity(1.0);
            property->SetSpecular(0.8);
        } else {
            const auto& c = kFingerGizmoColours[static_cast<std::size_t>(i)];
            property->SetColor(c[0], c[1], c[2]);
            // Part -1 matches no ring and so returns all three to 0.9; with a part chosen, the
            // other two fade to 0.35.
            property->SetOpacity(part == -1 ? 0.9 : 0.35);
            property->SetSpecular(0.3);
        }
    }
}

int FingerRotationGizmo::pickPart(int x, int y, vtkRenderer* renderer)
{
    if (!renderer || !visible_) {
        return -1;
    }
    // show replaces the actors, so the list is rebuilt for each pick. Picking from the list alone
    // also finds a ring that lies behind the finger's surface.
    picker_->InitializePickList();
    for (const auto& ring : rings_) {
        if (ring) {
            picker_->AddPickList(ring);
        }
    }
    picker_->PickFromListOn();
    picker_->Pick(x, y, 0.0, renderer);
    vtkActor* picked = picker_->GetActor();
    for (int i = 0; i < 3; ++i) {
        if (picked && picked == rings_[static_cast<std::size_t>(i)].Get()) {
            return i;
        }
    }
    return -1;
}

vtkActor* FingerRotationGizmo::ring(int axis) const
{
    return rings_[static_cast<std::size_t>(axis)];
}

} // namespace fendral::tools::fingers
