/*
 * Measures the bounding box, moves the points by its negated centre and returns the moved copy
 * together with that offset, so callers can relate it to the scan's original position.
 */
#include "workspace/MeshCentring.h"

#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

namespace fendral::workspace {

CentredMesh centreOnBoundingBox(vtkPolyData* source)
{
    CentredMesh result;
    if (!source)
        return result;
    double bounds[6];
    source->GetBounds(bounds);
    // With x running from 10 to 30 the x offset is -(10 + 30) / 2 = -20, giving -10 to 10.
    result.offset = {-(bounds[0] + bounds[1]) / 2.0, -(bounds[2] + bounds[3]) / 2.0, -(bounds[4] + bounds[5]) / 2.0};

    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Translate(result.offset.data());
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(source);
    filter->SetTransform(transform);
    filter->Update();
    result.polyData = vtkSmartPointer<vtkPolyData>::New();
    result.polyData->DeepCopy(filter->GetOutput());
    return result;
}

} // namespace fendral::workspace
