#include "reports/compare/CloudSmoothing.h"

#include <vtkPolyData.h>
#include <vtkWindowedSincPolyDataFilter.h>

namespace fendral::reports::compare {

vtkSmartPointer<vtkPolyData> smoothLikeTheStoredMeasurement(vtkPolyData* mesh, int iterations, double passBand)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return nullptr;
    auto filter = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
    filter->SetInputData(mesh);
    filter->SetNumberOfIterations(iterations);
    filter->SetPassBand(passBand);
    filter->BoundarySmoothingOff();
    filter->FeatureEdgeSmoothingOn();
    filter->NonManifoldSmoothingOn();
    filter->NormalizeCoordinatesOn();
    filter->Update();
    auto smoothed = vtkSmartPointer<vtkPolyData>::New();
    smoothed->DeepCopy(filter->GetOutput());
    return smoothed;
}

} // namespace fendral::reports::compare
