/*
 * Turns a slice contour into a capped, twelve-sided tube and gives its actor a fixed red, opaque
 * look; update runs setContour and then applyStyle.
 */
#include "mesh/HeadLayer.h"

#include <vtkActor.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTubeFilter.h>

namespace fendral::mesh {

HeadLayer::HeadLayer(double height)
    : z(height)
{ }

void HeadLayer::update(vtkPolyData* contour)
{
    setContour(contour);
    applyStyle();
}

void HeadLayer::setContour(vtkPolyData* contour)
{
    // One point spans no segment, so an empty surface replaces the former ring.
    if (!contour || contour->GetNumberOfPoints() < 2) {
        mesh.setPolyData(vtkSmartPointer<vtkPolyData>::New());
        return;
    }
    vtkNew<vtkTubeFilter> tube;
    tube->SetInputData(contour);
    tube->SetRadius(tubeRadius);
    tube->SetNumberOfSides(12);
    tube->CappingOn();
    tube->SetVaryRadiusToVaryRadiusOff();
    tube->Update();
    vtkSmartPointer<vtkPolyData> ring = vtkSmartPointer<vtkPolyData>::New();
    ring->ShallowCopy(tube->GetOutput());
    mesh.setPolyData(ring);
    // Otherwise scalars on the contour could colour the ring instead of the actor's red.
    mesh.mapper->ScalarVisibilityOff();
    // This is a static VTK setting that affects all mappers, not just this ring's.
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
}

void HeadLayer::applyStyle()
{
    mesh.actor->ForceOpaqueOn();
    vtkProperty* property = mesh.actor->GetProperty();
    property->SetColor(1.0, 0.05, 0.05);
    property->SetOpacity(1.0);
    property->SetAmbient(0.55);
    property->SetDiffuse(0.45);
    property->SetSpecular(0.05);
    property->LightingOn();
    property->RenderLinesAsTubesOff();
    property->SetRepresentationToSurface();
}

} // namespace fendral::mesh
