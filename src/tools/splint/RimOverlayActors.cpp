/*
 * Builds the line and sphere actors for rim overlays without adding them to a renderer, which is
 * left to the caller along with removing them.
 */
#include "tools/splint/RimOverlayActors.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkSphereSource.h>

namespace fendral::tools::splint {

namespace splint = geometry::splint;

vtkSmartPointer<vtkActor> makeRimLineActor(vtkPolyData* polyline, const geometry::splint::RimVector& colour,
                                           double width)
{
    if (!polyline) {
        return nullptr;
    }
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(polyline);
    mapper->SetRelativeCoincidentTopologyLineOffsetParameters(-66000.0, -66000.0);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
    actor->GetProperty()->SetLineWidth(static_cast<float>(width));
    // Picks pass through the overlay to the surface below it.
    actor->PickableOff();
    return actor;
}

vtkSmartPointer<vtkActor> makeRimMarkerActor(const geometry::splint::RimVector& centre, double radius,
                                             const geometry::splint::RimVector& colour)
{
    // Written as a negated comparison so that a NaN radius is rejected as well.
    if (!(radius > 0.0)) {
        return nullptr;
    }
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetCenter(centre[0], centre[1], centre[2]);
    sphere->SetRadius(radius);
    sphere->SetThetaResolution(16);
    sphere->SetPhiResolution(12);
    // The mapper below gets the finished data, not the source's output port, so the sphere must be
    // computed now. The source can then go out of scope, and the actor keeps its geometry.
    sphere->Update();
    if (!sphere->GetOutput()) {
        return nullptr;
    }
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(sphere->GetOutput());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
    actor->PickableOff();
    return actor;
}

} // namespace fendral::tools::splint
