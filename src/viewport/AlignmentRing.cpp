/*
 * Builds a torus mesh once in the constructor, centred on the origin and turned onto its axis, and
 * later moves it only through the actor's position.
 */
#include "viewport/AlignmentRing.h"

#include "mesh/Mesh.h"
#include "viewport/GizmoAxisColor.h"

#include <vtkActor.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricTorus.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

namespace fendral::viewport {

AlignmentRing::AlignmentRing(double ringRadius, double tubeRadius, int ringAxis)
    : torus(vtkSmartPointer<vtkParametricTorus>::New())
    , axis(ringAxis)
    , mesh(std::make_shared<mesh::Mesh>())
{
    torus->SetRingRadius(ringRadius);
    torus->SetCrossSectionRadius(tubeRadius);

    auto source = vtkSmartPointer<vtkParametricFunctionSource>::New();
    source->SetParametricFunction(torus);
    source->SetUResolution(50);
    source->SetVResolution(20);
    source->Update();

    // The torus lies in the xy plane around z; turn it onto the ring's axis.
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // A 90 degree turn about y carries z onto x, and one about x carries z onto negative y, which
    // looks the same because the torus is symmetric. Any other axis value leaves the ring around
    // z.
    if (axis == 0) {
        transform->RotateY(90.0);
    } else if (axis == 1) {
        transform->RotateX(90.0);
    }
    auto oriented = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    // SetInputData passes the finished data without linking the pipeline, hence the explicit
    // Update() calls. Changing the torus radii later does not reshape the mesh.
    oriented->SetInputData(source->GetOutput());
    oriented->SetTransform(transform);
    oriented->Update();

    mesh->polyData = oriented->GetOutput();
    mesh->mapper->SetInputData(mesh->polyData);
    const auto colour = gizmoAxisColor(axis);
    mesh->actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
}

void AlignmentRing::setCenter(double x, double y, double z)
{
    mesh->actor->SetPosition(x, y, z);
}

} // namespace fendral::viewport
