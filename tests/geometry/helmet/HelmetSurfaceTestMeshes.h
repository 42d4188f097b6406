#pragma once

#include "support/ScanCorpus.h"

#include <vtkPoints.h>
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

// Two open domes of radius 80 (trim line at z = 0) side by side, 300 mm apart, in one mesh:
// a liner that closes into a solid of two pieces.
inline vtkSmartPointer<vtkPolyData> twoLinersApart()
{
    auto first = corpus::openDome(80.0, 16, 48);
    auto second = vtkSmartPointer<vtkPolyData>::New();
    second->DeepCopy(first);
    for (vtkIdType i = 0; i < second->GetNumberOfPoints(); ++i) {
        double p[3];
        second->GetPoint(i, p);
        second->GetPoints()->SetPoint(i, p[0] + 300.0, p[1], p[2]);
    }
    return corpus::twoShells(first, second);
}

} // namespace fendral::test
