#pragma once

#include <vtkPolyData.h>
#include <vtkReverseSense.h>
#include <vtkSmartPointer.h>

namespace fendral::test {

// A copy of the mesh with every polygon's winding reversed (normals not touched).
inline vtkSmartPointer<vtkPolyData> reversedWinding(vtkPolyData* mesh)
{
    auto reverse = vtkSmartPointer<vtkReverseSense>::New();
    reverse->SetInputData(mesh);
    reverse->ReverseCellsOn();
    reverse->Update();
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(reverse->GetOutput());
    return copy;
}

} // namespace fendral::test
