/*
 * Turns run points and flange meshes into VTK actors for the view. A run edge is built in one go
 * from its points as a tube in a single colour. A mesh takes two steps: its points are painted
 * with a colour array, and the actor made from it then colours itself from the point scalars, so
 * painting comes before rendering.
 */
#include "tools/limb/flange/FlangePreviewActors.h"

#include <vtkActor.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricSpline.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkTubeFilter.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>

namespace fendral::tools::flange {

vtkSmartPointer<vtkActor> makeRunEdgeActor(const std::vector<Vec3>& points, const Colour& colour, double tubeRadius)
{
    if (points.size() < 2) {
        return nullptr;
    }
    auto controlPoints = vtkSmartPointer<vtkPoints>::New();
    for (const Vec3& p : points) {
        controlPoints->InsertNextPoint(p.data());
    }
    auto spline = vtkSmartPointer<vtkParametricSpline>::New();
    spline->SetPoints(controlPoints);
    // The spline stays open, so no tube segment is drawn from the last point back to the first.
    spline->ClosedOff();
    auto source = vtkSmartPointer<vtkParametricFunctionSource>::New();
    source->SetParametricFunction(spline);
    // Four samples per point with a floor of 64: 10 points give 64, 100 points give 400. The floor
    // keeps short runs looking curved.
    source->SetUResolution(std::max(4 * static_cast<int>(points.size()), 64));
    auto tube = vtkSmartPointer<vtkTubeFilter>::New();
    tube->SetInputConnection(source->GetOutputPort());
    tube->SetRadius(tubeRadius);
    tube->SetNumberOfSides(12);
    tube->CappingOn();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(tube->GetOutputPort());
    // With scalar colouring off, the actor's property colour below applies to the whole tube.
    mapper->ScalarVisibilityOff();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(colour[0] / 255.0, colour[1] / 255.0, colour[2] / 255.0);
    actor->GetProperty()->SetOpacity(1.0);
    actor->GetProperty()->SetSpecular(0.35);
    actor->GetProperty()->SetSpecularPower(16.0);
    return actor;
}

void paintSolidColor(vtkPolyData* polyData, const Colour& colour)
{
    if (!polyData || polyData->GetNumberOfPoints() == 0) {
        return;
    }
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("Colors");
    colours->SetNumberOfComponents(3);
    colours->SetNumberOfTuples(polyData->GetNumberOfPoints());
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i) {
        colours->SetTypedTuple(i, colour.data());
    }
    // Replaces whatever point scalars the mesh had. The array becomes the active one, which the
    // preview mapper reads.
    polyData->GetPointData()->SetScalars(colours);
}

vtkSmartPointer<vtkActor> makeFlangePreviewActor(vtkPolyData* polyData)
{
    if (!polyData || polyData->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(polyData);
    useConsistentPointNormals(*normals);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(normals->GetOutputPort());
    mapper->ScalarVisibilityOn();
    // Unsigned char scalars are taken directly as RGB in the mapper's default colour mode, so no
    // lookup table is involved.
    mapper->SetScalarModeToUsePointData();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetOpacity(0.75);
    actor->GetProperty()->SetSpecular(0.25);
    actor->GetProperty()->SetSpecularPower(18.0);
    return actor;
}

} // namespace fendral::tools::flange
