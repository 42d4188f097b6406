#include "mesh/geom/PointNormals.h"

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

namespace fendral::mesh {

vtkSmartPointer<vtkFloatArray> consistentPointNormals(vtkPolyData* surface)
{
    if (!surface) {
        return nullptr;
    }
    auto filter = vtkSmartPointer<vtkPolyDataNormals>::New();
    filter->SetInputData(surface);
    filter->ComputePointNormalsOn();
    filter->ComputeCellNormalsOff();
    filter->SplittingOff();
    filter->ConsistencyOn();
    filter->AutoOrientNormalsOff();
    filter->Update();
    vtkSmartPointer<vtkFloatArray> normals = vtkFloatArray::SafeDownCast(filter->GetOutput()->GetPointData()->GetNormals());
    if (!normals || normals->GetNumberOfComponents() != 3 ||
        normals->GetNumberOfTuples() != surface->GetNumberOfPoints()) {
        return nullptr;
    }
    return normals;
}

} // namespace fendral::mesh
