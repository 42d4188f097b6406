/*
 * Runs a surface through vtkPolyDataNormals for its winding alone and returns a detached copy with
 * the computed point normals removed.
 */
#include "mesh/OrientOutward.h"

#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

namespace fendral::mesh {

vtkSmartPointer<vtkPolyData> orientedOutward(vtkPolyData* surface)
{
    if (!surface) {
        return nullptr;
    }
    auto oriented = vtkSmartPointer<vtkPolyDataNormals>::New();
    oriented->SetInputData(surface);
    oriented->ConsistencyOn();
    oriented->AutoOrientNormalsOn();
    // Splitting would duplicate points along sharp edges and so change the point count and
    // numbering.
    oriented->SplittingOff();
    oriented->ComputeCellNormalsOff();
    oriented->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(oriented->GetOutput());
    result->GetPointData()->SetNormals(nullptr);
    return result;
}

} // namespace fendral::mesh
